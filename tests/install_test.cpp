// The installed program: `cmake --install` puts it in bin/ under the prefix,
// and from there it works on the donnee/ directory of whatever directory it
// is started in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <unistd.h>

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
    if (avant_.empty()) unsetenv("DRIVE_PROGRAM");
    else setenv("DRIVE_PROGRAM", avant_.c_str(), 1);
  }

 private:
  std::string avant_;
};

TEST(Installation, ProgramGoesToBinAndRunsOnTheWorkingDirectorysData) {
  // The program under test sits at the top of its build tree.
  const fs::path construction = fs::path(e2e::programme()).parent_path();
  if (!fs::exists(construction / "cmake_install.cmake")) GTEST_SKIP() << "no install rules beside the program";
  if (std::system("cmake --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "cmake is not on PATH";

  char modele[] = "/tmp/drive-install-XXXXXX";
  ASSERT_NE(mkdtemp(modele), nullptr);
  const fs::path prefixe = modele;
  const std::string commande = "cmake --install '" + construction.string() + "' --prefix '" + prefixe.string() +
                               "' > /dev/null";
  ASSERT_EQ(std::system(commande.c_str()), 0) << commande;
  const fs::path installe = prefixe / "bin" / "drive";
  ASSERT_TRUE(fs::is_regular_file(installe));
  EXPECT_EQ(access(installe.c_str(), X_OK), 0);

  e2e::Resultat r;
  {
    const ProgrammeInstalle programme(installe.string());
    // Ten of article 101 (0.95 each) credit 0.95 to customer 1's kitty.
    r = e2e::lancer(e2e::donnees("\t 101\t  1.00\t 1.50\t 0.95\n", "1 12.50 0\n2 3.40 0\n"),
                    "2\n1\n0\n100\n100\n3\n101\n10\n9\n0\n");
  }
  std::error_code ec;
  fs::remove_all(prefixe, ec);

  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_TRUE(r.sortie.ends_with(e2e::textes::kPaye + e2e::textes::kAuRevoir)) << r.sortie;
  EXPECT_EQ(r.fichiers["donnee/client.txt"], "1 13.45 0\n2 3.40 0\n");
}

}  // namespace
