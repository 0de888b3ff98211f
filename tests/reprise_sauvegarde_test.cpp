// A failed save at option 12 does not end the manager's session: the menu
// comes back with every change kept, and once the fault is mended a second
// 12 saves both files and says goodbye. A visit whose save fails at its end
// asks whether to try again. The session is held open between the two,
// waiting at its menu or at that question, while the test mends the fault.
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
  EXPECT_EQ(r.erreurs, e2e::textes::chargementAbsent("donnee/client.txt") + "fopen: Is a directory\n" +
                           echecSauvegarde("donnee/client.txt", e2e::textes::kCauseRepertoire));
  const std::string articles = kArticles + "\t 102\t  1.00\t 2.00\t 3.00\n";
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + kQuestionsNouvelArticle + menu() + fin(true, false) +
                          fin(true, true));
  const auto contenu = d.contenu();
  // The retry saves the article file again with nothing added twice, and the
  // customer file with the new customer after the one another session added.
  EXPECT_EQ(contenu.fichiers, fichiers(articles, "1 12.50 0\n9 1.00 0\n5 0.00 0\n"));
  EXPECT_TRUE(contenu.autres.empty());
}

// A visit whose customer file cannot be saved: the deduction it asks for is
// not made, and says why; at the end the visit says its kitty is not
// recorded and asks whether to try again, held at that question while the
// test mends the fault (another session filled the file meanwhile). 1 saves
// the visit's credit of 0.60 there; 0 ends the visit, its credit lost.
TEST(RepriseSauvegarde, AVisitsFailedSaveIsSaidAndTriedAgain) {
  struct Cas {
    const char* nom;
    std::string reponse;
    std::string clients;  // the customer file afterwards
  };
  const Cas cas[] = {{.nom = "TriedAgain", .reponse = "1\n", .clients = "1 13.10 0\n9 1.00 0\n"},
                     {.nom = "GivenUp", .reponse = "0\n", .clients = "1 12.50 0\n9 1.00 0\n"}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    e2e::DossierTemporaire d({.fichiers = fichiers(kArticles, "1 12.50 0\n")});
    e2e::Groupe g;
    const std::size_t i = g.lancer(d.chemin(), "2\n1\n0\n1000\n1000\n3\n101\n2\n");
    ASSERT_TRUE(g.attendreLecture(20.0)) << g.incident();
    fs::remove(d.chemin() / "donnee/client.txt");
    fs::create_directory(d.chemin() / "donnee/client.txt");
    g.donner(i, "9\n1\n1\n");
    ASSERT_TRUE(g.attendreLecture(20.0)) << g.incident();

    fs::remove(d.chemin() / "donnee/client.txt");
    std::ofstream(d.chemin() / "donnee/client.txt") << "1 12.50 0\n9 1.00 0\n";
    g.liberer({{i, c.reponse}});
    ASSERT_TRUE(g.attendreFin(20.0)) << g.incident();

    const e2e::Issue& r = g.issue(i);
    EXPECT_EQ(r.statut, 0);
    const std::string& repertoire = e2e::textes::kCauseRepertoire;
    EXPECT_EQ(r.erreurs, echecDeduction(repertoire) + "fopen: Is a directory\n" + echecVisite(repertoire));
    // The file cannot be read at the checkout: the visit's own balance.
    EXPECT_TRUE(r.sortie.ends_with(prixTotal("6.00") + cagnotteTotale("13.10") + kQuestionCagnotte + kInviteMontant +
                                   kPaye + kQuestionReessayer + kAuRevoir))
        << r.sortie;
    const auto contenu = d.contenu();
    EXPECT_EQ(contenu.fichiers, fichiers(kArticles, c.clients));
    EXPECT_TRUE(contenu.autres.empty());
  }
}

}  // namespace
