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
      {.nom = "sample file", .mdp = fichierMdp(), .tape = motDePasse()},
      {.nom = "shift 0", .mdp = "patron 0", .tape = "patron"},
      {.nom = "x y z under 3", .mdp = "abc 3", .tape = "xyz"},
      {.nom = "X Y Z under 3", .mdp = "ABC 3", .tape = "XYZ"},
      {.nom = "mixed case under 3", .mdp = "aBcSdw 3", .tape = "xYzPat"},
      {.nom = "digits kept", .mdp = "sdwurq42 3", .tape = "patron42"},
      {.nom = "shift 26", .mdp = "patron 26", .tape = "patron"},
      {.nom = "shift 27", .mdp = "qbuspo 27", .tape = "patron"},
      {.nom = "several blanks", .mdp = "sdwurq     3", .tape = "patron"},
      {.nom = "tab and line feeds", .mdp = "sdwurq\t\n\n3\n", .tape = "patron"},
      {.nom = "trailing blanks and line feed", .mdp = "sdwurq 3  \n", .tape = "patron"},
      {.nom = "leading line feed", .mdp = "\n  sdwurq 3", .tape = "patron"},
      {.nom = "byte-order mark and \\r\\n, as a Windows editor saves it",
       .mdp = "\xEF\xBB\xBFsdwurq 3\r\n",
       .tape = "patron"},
      {.nom = "text after the shift", .mdp = "sdwurq 3 ignored", .tape = "patron"},
      {.nom = "20 bytes", .mdp = "bcdefghijklmnopqrstu 1", .tape = "abcdefghijklmnopqrst"},
  };
  verifierChaque(cas, debut() + fin());
}

// A refused word ends the program with the framed block: no menu, nothing
// saved, status 0.
TEST(Connexion, WrongPasswordEndsTheProgram) {
  const std::string vingt = "abcdefghijklmnopqrst";
  const std::vector<Accepte> cas = {
      {.nom = "other word", .mdp = fichierMdp(), .tape = "patrom"},
      {.nom = "one letter in the other case", .mdp = fichierMdp(), .tape = "Patron"},
      {.nom = "all capitals", .mdp = fichierMdp(), .tape = "PATRON"},
      {.nom = "the stored text itself", .mdp = fichierMdp(), .tape = "sdwurq"},
      {.nom = "a prefix", .mdp = fichierMdp(), .tape = "patro"},
      {.nom = "longer", .mdp = fichierMdp(), .tape = "patrons"},
      {.nom = "21 bytes beginning with the 20-byte password", .mdp = "bcdefghijklmnopqrstu 1", .tape = vingt + "u"},
      {.nom = "far longer, beginning with the 20-byte password",
       .mdp = "bcdefghijklmnopqrstu 1",
       .tape = vingt + std::string(200, 'a')},
      {.nom = "shift applied to the typed word", .mdp = "patron 1", .tape = "patron"},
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
      {.nom = "empty", .mdp = "", .tape = "patron"},
      {.nom = "blanks only", .mdp = "  \n\t\n", .tape = "patron"},
      {.nom = "no shift", .mdp = "patron", .tape = "patron"},
      {.nom = "no shift, line feed", .mdp = "patron\n", .tape = "patron"},
      {.nom = "shift not a number", .mdp = "patron x", .tape = "patron"},
      {.nom = "shift only a sign", .mdp = "patron -", .tape = "patron"},
      {.nom = "shift above the 32-bit range", .mdp = "patron 2147483648", .tape = "patron"},
      {.nom = "shift far out of range", .mdp = "patron 99999999999999999999", .tape = "patron"},
      {.nom = "stored word of 21 bytes", .mdp = vingtEtUn + " 0", .tape = vingtEtUn},
      {.nom = "stored word of 21 bytes, typed prefix", .mdp = vingtEtUn + " 0", .tape = "abcdefghijklmnopqrst"},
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
      {.nom = "INT_MAX", .mdp = "xyz 2147483647", .tape = "abc"},
      {.nom = "INT_MIN", .mdp = "IJK -2147483648", .tape = "abc"},
      {.nom = "negative", .mdp = "\\]^ -5", .tape = "abc"},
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
