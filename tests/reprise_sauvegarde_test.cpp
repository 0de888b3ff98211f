// A failed save at option 12 does not end the manager's session: the menu
// comes back with every change kept, and once the fault is mended a second
// 12 saves both files and says goodbye. The session is held open between the
// two, waiting at its menu, while the test mends the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/parallele.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
namespace fs = std::filesystem;

const std::string kArticles = "\t 101\t  1.00\t 2.00\t 3.00\n";

TEST(RepriseSauvegarde, ASecondTwelveAfterTheFaultIsMendedSavesBoth) {
  e2e::DossierTemporaire d({.fichiers = fichiers(kArticles, "1 12.50 0\n")});
  // The customer file becomes a directory once loaded: its save cannot
  // replace it.
  fs::remove(d.chemin() / "donnee/client.txt");
  e2e::Groupe g;
  const std::size_t i = g.lancer(d.chemin(), entree("8\n5\n5\n102\n1\n2\n3\n"));
  ASSERT_TRUE(g.attendreLecture(20.0)) << g.incident();
  fs::create_directory(d.chemin() / "donnee/client.txt");
  g.donner(i, "12\n");
  ASSERT_TRUE(g.attendreLecture(20.0)) << g.incident();

  // Mended: a regular file again, which another session meanwhile filled.
  fs::remove(d.chemin() / "donnee/client.txt");
  std::ofstream(d.chemin() / "donnee/client.txt") << "1 12.50 0\n9 1.00 0\n";
  g.liberer({{i, "12\n"}});
  ASSERT_TRUE(g.attendreFin(20.0)) << g.incident();

  const e2e::Issue& r = g.issue(i);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, e2e::textes::kFopenAbsent + "fopen: Is a directory\n" +
                           echecEnregistrement("donnee/client.txt", kCauseRepertoire));
  const std::string articles = kArticles + "\t 102\t  1.00\t 2.00\t 3.00\n";
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + kQuestionsNouvelArticle + menu() + fin(true, false) +
                          fin(true, true));
  const auto contenu = d.contenu();
  // The retry saves the article file again with nothing added twice, and the
  // customer file with the new customer after the one another session added.
  EXPECT_EQ(contenu.fichiers, fichiers(articles, "1 12.50 0\n9 1.00 0\n5 0.00 0\n"));
  EXPECT_TRUE(contenu.autres.empty());
}

}  // namespace
