// The installed program: `cmake --install` puts it in bin/ under the prefix,
// and from there it works on the donnee/ directory of whatever directory it
// is started in; its manual page goes to share/man/man1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "support/dossier.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;

// Puts DRIVE_PROGRAM back as it was when the test ends.
class ProgrammeInstalle {
 public:
  explicit ProgrammeInstalle(const std::string& chemin) {
    if (const char* v = std::getenv("DRIVE_PROGRAM")) avant_ = v;
    setenv("DRIVE_PROGRAM", chemin.c_str(), 1);
  }
  ~ProgrammeInstalle() {
    if (avant_.empty())
      unsetenv("DRIVE_PROGRAM");
    else
      setenv("DRIVE_PROGRAM", avant_.c_str(), 1);
  }

 private:
  std::string avant_;
};

// The build tree of the program under test, which sits at the top of it.
fs::path construction() { return fs::path(e2e::programme()).parent_path(); }

// Why the build tree cannot be installed from here; empty when it can.
std::string empechement() {
  if (!fs::exists(construction() / "cmake_install.cmake")) return "no install rules beside the program";
  if (std::system("cmake --version > /dev/null 2>&1") != 0) return "cmake is not on PATH";
  return "";
}

// Runs `cmake --install` of the build tree under `prefixe`.
testing::AssertionResult installer(const fs::path& prefixe) {
  const std::string commande =
      "cmake --install '" + construction().string() + "' --prefix '" + prefixe.string() + "' > /dev/null";
  if (std::system(commande.c_str()) != 0) return testing::AssertionFailure() << commande;
  return testing::AssertionSuccess();
}

TEST(Installation, ProgramGoesToBinAndRunsOnTheWorkingDirectorysData) {
  if (const std::string raison = empechement(); !raison.empty()) GTEST_SKIP() << raison;
  const e2e::DossierTemporaire prefixe({.donnee = false});
  ASSERT_TRUE(installer(prefixe.chemin()));
  const fs::path installe = prefixe.chemin() / "bin" / "drive";
  ASSERT_TRUE(fs::is_regular_file(installe));
  EXPECT_EQ(access(installe.c_str(), X_OK), 0);

  e2e::Resultat r;
  {
    const ProgrammeInstalle programme(installe.string());
    // Ten of article 101 (0.95 each) credit 0.95 to customer 1's kitty.
    r = e2e::lancer(e2e::donnees("\t 101\t  1.00\t 1.50\t 0.95\n", "1 12.50 0\n2 3.40 0\n"),
                    "2\n1\n0\n100\n100\n3\n101\n10\n9\n0\n");
  }

  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_TRUE(r.sortie.ends_with(e2e::textes::kPaye + e2e::textes::kAuRevoir)) << r.sortie;
  EXPECT_EQ(r.fichiers["donnee/client.txt"], "1 13.45 0\n2 3.40 0\n");
}

// The manual page goes to share/man/man1, readable by all, and man renders
// it without a warning, in French.
TEST(Installation, ManualPageGoesToManOneAndRenders) {
  if (const std::string raison = empechement(); !raison.empty()) GTEST_SKIP() << raison;
  const e2e::DossierTemporaire prefixe({.donnee = false});
  ASSERT_TRUE(installer(prefixe.chemin()));
  const fs::path page = prefixe.chemin() / "share" / "man" / "man1" / "drive.1";
  ASSERT_TRUE(fs::is_regular_file(page));
  EXPECT_NE(fs::status(page).permissions() & fs::perms::others_read, fs::perms::none);
  EXPECT_TRUE(e2e::lireFichier(page).starts_with(".TH DRIVE 1 "));

  // man-db's man, which takes --warnings (passed on to groff).
  if (std::system("man --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "man is not on PATH";
  const fs::path rendu = prefixe.chemin() / "rendu.txt";
  const fs::path avertissements = prefixe.chemin() / "avertissements.txt";
  const std::string commande = "MANWIDTH=80 man --warnings -l '" + page.string() + "' > '" + rendu.string() + "' 2> '" +
                               avertissements.string() + "'";
  ASSERT_EQ(std::system(commande.c_str()), 0) << commande;
  EXPECT_EQ(e2e::lireFichier(avertissements), "");
  const std::string texte = e2e::lireFichier(rendu);
  for (const char* attendu : {"donnee/articles.txt", "donnee/client.txt", "donnee/mdp.txt", "client.txt.lock",
                              "NO_COLOR", "-h, --help", "--version"})
    EXPECT_NE(texte.find(attendu), std::string::npos) << attendu << " missing from:\n" << texte;
  // In French, under the titles of translated manual pages, in their order,
  // and no other: a title is a line of its own at the left margin.
  std::vector<std::string> titres;
  std::istringstream lignes(texte);
  for (std::string l; std::getline(lignes, l);)
    if (!l.empty() && l[0] != ' ' && !l.starts_with("DRIVE(1)") && !l.starts_with("drive ")) titres.push_back(l);
  const std::vector<std::string> attendus = {"NOM",      "SYNOPSIS",       "DESCRIPTION", "OPTIONS",
                                             "FICHIERS", "CODE DE RETOUR", "EXEMPLES"};
  EXPECT_EQ(titres, attendus) << texte;
}

}  // namespace
