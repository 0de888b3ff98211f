// The manager login: one attempt against the Caesar-shifted password file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
using e2e::lancer;

const std::string kArticles = "\t 101\t  1.00\t 2.00\t 3.00\n";
const std::string kClients = "1 12.50 0\n";

// The data files with `mdp` as the password file (none when absent).
e2e::Fichiers avecMdp(std::optional<std::string> mdp) { return e2e::donnees(kArticles, kClients, std::move(mdp)); }

// A password file and a typed word that open the manager session.
struct Accepte {
  const char* nom;
  std::string mdp;
  std::string tape;
};

// Runs each case once, typing its word at the password prompt and then 12:
// status 0, `sortie` on standard output, `erreurs` on standard error, and
// the data files as they were.
void verifierChaque(const std::vector<Accepte>& cas, const std::string& sortie, const std::string& erreurs = "") {
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto r = lancer(avecMdp(c.mdp), "1\n" + c.tape + "\n12\n");
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, sortie);
    EXPECT_EQ(r.erreurs, erreurs);
    EXPECT_EQ(r.fichiers, avecMdp(c.mdp));
  }
}

TEST(Connexion, RightPasswordOpensTheSession) {
  const std::vector<Accepte> cas = {
      {"sample file", fichierMdp(), motDePasse()},
      {"shift 0", "patron 0", "patron"},
      {"x y z under 3", "abc 3", "xyz"},
      {"X Y Z under 3", "ABC 3", "XYZ"},
      {"mixed case under 3", "aBcSdw 3", "xYzPat"},
      {"digits kept", "sdwurq42 3", "patron42"},
      {"shift 26", "patron 26", "patron"},
      {"shift 27", "qbuspo 27", "patron"},
      {"several blanks", "sdwurq     3", "patron"},
      {"tab and line feeds", "sdwurq\t\n\n3\n", "patron"},
      {"trailing blanks and line feed", "sdwurq 3  \n", "patron"},
      {"leading line feed", "\n  sdwurq 3", "patron"},
      {"byte-order mark and \\r\\n, as a Windows editor saves it", "\xEF\xBB\xBFsdwurq 3\r\n", "patron"},
      {"text after the shift", "sdwurq 3 ignored", "patron"},
      {"20 bytes", "bcdefghijklmnopqrstu 1", "abcdefghijklmnopqrst"},
  };
  verifierChaque(cas, debut() + fin());
}

// A refused word ends the program with the framed block: no menu, nothing
// saved, status 0.
TEST(Connexion, WrongPasswordEndsTheProgram) {
  const std::string vingt = "abcdefghijklmnopqrst";
  const std::vector<Accepte> cas = {
      {"other word", fichierMdp(), "patrom"},
      {"one letter in the other case", fichierMdp(), "Patron"},
      {"all capitals", fichierMdp(), "PATRON"},
      {"the stored text itself", fichierMdp(), "sdwurq"},
      {"a prefix", fichierMdp(), "patro"},
      {"longer", fichierMdp(), "patrons"},
      {"21 bytes beginning with the 20-byte password", "bcdefghijklmnopqrstu 1", vingt + "u"},
      {"far longer, beginning with the 20-byte password", "bcdefghijklmnopqrstu 1", vingt + std::string(200, 'a')},
      {"shift applied to the typed word", "patron 1", "patron"},
  };
  verifierChaque(cas, ouverture() + motDePasseIncorrect());
}

// Said, with its cause; where no data file is there at all, with the way
// to make a shop.
TEST(Connexion, MissingPasswordFile) {
  const auto r = lancer(avecMdp(std::nullopt), "1\n" + motDePasse() + "\n12\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, ouverture() + kFichierMdpIllisible);
  EXPECT_EQ(r.erreurs, kMdpAbsent);
  EXPECT_EQ(r.fichiers, avecMdp(std::nullopt));

  const auto neuf = lancer({}, "1\n" + motDePasse() + "\n");
  EXPECT_EQ(neuf.sortie, ouverture() + kFichierMdpIllisible);
  EXPECT_EQ(neuf.erreurs, kMdpAbsentMagasinNeuf);
  EXPECT_TRUE(neuf.fichiers.empty());
}

// A file that does not hold a word of at most 20 bytes and an integer is
// answered as a file that cannot be opened, whatever is typed, and said.
TEST(Connexion, DamagedPasswordFile) {
  const std::string vingtEtUn = "abcdefghijklmnopqrstu";
  const std::vector<Accepte> cas = {
      {"empty", "", "patron"},
      {"blanks only", "  \n\t\n", "patron"},
      {"no shift", "patron", "patron"},
      {"no shift, line feed", "patron\n", "patron"},
      {"shift not a number", "patron x", "patron"},
      {"shift only a sign", "patron -", "patron"},
      {"shift above the 32-bit range", "patron 2147483648", "patron"},
      {"shift far out of range", "patron 99999999999999999999", "patron"},
      {"stored word of 21 bytes", vingtEtUn + " 0", vingtEtUn},
      {"stored word of 21 bytes, typed prefix", vingtEtUn + " 0", "abcdefghijklmnopqrst"},
  };
  verifierChaque(cas, ouverture() + kFichierMdpIllisible, kMdpEndommage);
}

TEST(Connexion, PasswordPathIsADirectory) {
  e2e::Options options;
  options.dossiers = {"donnee/mdp.txt"};
  const auto r = lancer(avecMdp(std::nullopt), "1\n" + motDePasse() + "\n12\n", options);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, ouverture() + kFichierMdpIllisible);
  EXPECT_EQ(r.erreurs, refusLecture("donnee/mdp.txt", kCauseRepertoire));
}

// The extreme shifts that a hand-edited file may hold still compare.
TEST(Connexion, ExtremeShiftsInTheFile) {
  const std::vector<Accepte> cas = {
      {"INT_MAX", "xyz 2147483647", "abc"},
      {"INT_MIN", "IJK -2147483648", "abc"},
      {"negative", "\\]^ -5", "abc"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto r = lancer(avecMdp(c.mdp), "1\n" + c.tape + "\n12\n");
    EXPECT_EQ(r.sortie, debut() + fin());
    EXPECT_EQ(r.erreurs, "");
  }
}

TEST(Connexion, EndOfInputAtThePrompt) {
  const auto r = lancer(avecMdp(fichierMdp()), "1\n  \n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, ouverture());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, avecMdp(fichierMdp()));
}

}  // namespace
