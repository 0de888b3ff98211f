// `drive --init`: a new shop made in the working directory, then used.
//
// Covered: from an empty directory, donnee/ with two empty table files and
// the password file (the password under a shift from 1 to 25, "%s %d", mode
// 0600, the others as a save makes them), then a manager who logs in with
// that password, adds an article and a customer, and a visit of that
// customer; what was made that cannot be said; a directory holding one of the three files, or a donnee that is
// no directory: refused, naming it, nothing changed; the password read from
// a pipe: two lines that differ, too long, two words, the end of input; in
// a set-group-id directory, the directory's group on everything made. At a
// terminal (no echo, a second try), see terminal/terminal_test.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/dossier.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DossierTemporaire;
using e2e::lancerDans;
using namespace e2e::textes;

const std::string kArticles = "donnee/articles.txt";
const std::string kClients = "donnee/client.txt";
const std::string kMdp = "donnee/mdp.txt";

std::string cree(const fs::path& dossier) {
  return "Magasin créé dans " + fs::canonical(dossier).string() +
         "/donnee :\n"
         "  articles.txt, le catalogue, vide ;\n"
         "  client.txt, le fichier des clients, vide ;\n"
         "  mdp.txt, le mot de passe du responsable.\n"
         "Pour continuer, lancez drive dans ce répertoire, choisissez l'interface 1\n"
         "(responsable) et entrez ce mot de passe ; ajoutez des articles (option 5)\n"
         "et des clients (option 8), puis quittez par l'option 12, qui les enregistre.\n";
}

const std::string kRienChange =
    "drive --init : le magasin n'est pas créé et rien n'a été changé ; pour travailler sur les fichiers qui sont "
    "là, lancez drive sans option.\n";
const std::string kPasCree = "drive --init : le magasin n'est pas créé.\n";

// Runs with a umask of 022, as most shells have it, so that the modes are
// known.
void umaskCourant() { umask(022); }

e2e::Resultat initialiser(const fs::path& dossier, const std::string& entree) {
  e2e::Options options;
  options.arguments = {"--init"};
  options.preparer = umaskCourant;
  return lancerDans(dossier, entree, options);
}

mode_t modeDe(const fs::path& chemin) {
  struct stat e {};
  return lstat(chemin.c_str(), &e) == 0 ? e.st_mode & 07777 : 0;
}

// The password file holds `mot` shifted by a shift from 1 to 25, as the
// login reads it: the letters moved, the shift after one blank.
void attendreMdp(const std::string& contenu, const std::string& mot) {
  const std::size_t blanc = contenu.find(' ');
  ASSERT_NE(blanc, std::string::npos) << contenu;
  const std::string texte = contenu.substr(0, blanc), decalageEcrit = contenu.substr(blanc + 1);
  ASSERT_TRUE(!decalageEcrit.empty() && decalageEcrit.find_first_not_of("0123456789") == std::string::npos) << contenu;
  const int decalage = std::stoi(decalageEcrit);
  EXPECT_GE(decalage, 1);
  EXPECT_LE(decalage, 25);
  std::string attendu = mot;
  for (char& c : attendu)
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + decalage) % 26);
  EXPECT_EQ(texte, attendu);
}

/* ==== From an empty directory to a visit ==== */

TEST(Initialisation, AnEmptyDirectoryBecomesAShopTheManagerThenFills) {
  const DossierTemporaire d({.donnee = false});
  const auto r = initialiser(d.chemin(), "patron\npatron\n");
  EXPECT_EQ(r.statut, 0);
  // From a pipe, no prompt: only what was made.
  EXPECT_EQ(r.sortie, cree(d.chemin()));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.lire(kArticles), "");
  EXPECT_EQ(r.lire(kClients), "");
  attendreMdp(r.lire(kMdp), "patron");
  EXPECT_EQ(modeDe(d.chemin() / "donnee"), 0755u);
  EXPECT_EQ(modeDe(d.chemin() / kArticles), 0644u);
  EXPECT_EQ(modeDe(d.chemin() / kClients), 0644u);
  EXPECT_EQ(modeDe(d.chemin() / kMdp), 0600u);
  EXPECT_TRUE(r.autres.empty());

  // The manager logs in with it, adds article 7 and customer 4, and saves.
  const auto m = lancerDans(d.chemin(), e2e::session_responsable::entree("5\n7\n1\n2\n3\n8\n4\n12\n"));
  EXPECT_EQ(m.statut, 0);
  EXPECT_TRUE(m.sortie.starts_with(e2e::session_responsable::debut())) << m.sortie;
  EXPECT_TRUE(m.sortie.ends_with(e2e::session_responsable::fin())) << m.sortie;
  EXPECT_EQ(m.erreurs, "");
  EXPECT_EQ(m.lire(kArticles), "\t 7\t  1.00\t 2.00\t 3.00\n");
  EXPECT_EQ(m.lire(kClients), "4 0.00 0\n");

  // Customer 4 buys two of article 7 (3.00 each): 0.60 on the kitty.
  const auto v = lancerDans(d.chemin(), "2\n4\n0\n100\n100\n3\n7\n2\n9\n0\n");
  EXPECT_EQ(v.statut, 0);
  EXPECT_TRUE(v.sortie.ends_with(kPaye + kAuRevoir)) << v.sortie;
  EXPECT_EQ(v.erreurs, "");
  EXPECT_EQ(v.lire(kClients), "4 0.60 0\n");
}

// An empty donnee/ is used as it is; a password of 20 characters, the
// longest, is taken, and any blank around it on its line too.
TEST(Initialisation, AnEmptyDonneeIsUsedAndTheLongestPasswordTaken) {
  const DossierTemporaire d({.donnee = true});
  const std::string mot = "abcdefghijklmnopqrst";
  const auto r = initialiser(d.chemin(), "  " + mot + " \n" + mot + "\t\r\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  attendreMdp(r.lire(kMdp), mot);
  const auto m = lancerDans(d.chemin(), "1\n" + mot + "\n12\n");
  EXPECT_TRUE(m.sortie.starts_with(e2e::session_responsable::debut())) << m.sortie;
}

// The shop is made even when what was made cannot be said: standard error
// says so, and the status is 0.
TEST(Initialisation, WhatWasMadeThatCannotBeWrittenIsSaid) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const DossierTemporaire d({.donnee = false});
  d.ecrire("entree", "patron\npatron\n");
  const std::string commande =
      "cd '" + d.chemin().string() + "' && '" + e2e::programme() + "' --init < entree > /dev/full 2> erreurs";
  EXPECT_EQ(std::system(commande.c_str()), 0) << commande;
  EXPECT_EQ(
      d.lire("erreurs"),
      "drive --init : le magasin est créé, mais ce message n'a pas pu être écrit : plus de place sur le disque.\n");
  EXPECT_EQ(d.lire(kArticles), "");
  attendreMdp(d.lire(kMdp), "patron");
}

/* ==== Refused: something is there already ==== */

struct CasPresent {
  const char* nom;
  e2e::Fichiers fichiers;
  std::string erreurs;  // before the closing line
};
void PrintTo(const CasPresent& c, std::ostream* os) { *os << c.nom; }

class DejaPresent : public testing::TestWithParam<CasPresent> {};

// Nothing is asked, nothing written, not even a lock.
TEST_P(DejaPresent, RefusedNamingItNothingChanged) {
  const CasPresent& c = GetParam();
  const DossierTemporaire d({.fichiers = c.fichiers, .donnee = false});
  const auto r = initialiser(d.chemin(), "patron\npatron\n");
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs, c.erreurs + kRienChange);
  EXPECT_EQ(r.fichiers, c.fichiers);
  EXPECT_TRUE(r.verrous.empty());
  EXPECT_TRUE(r.autres.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Initialisation, DejaPresent,
    testing::Values(
        CasPresent{"AnArticleFile",
                   {{kArticles, "\t 7\t  1.00\t 2.00\t 3.00\n"}},
                   "drive --init : " + kArticles + " existe déjà.\n"},
        CasPresent{"AnEmptyCustomerFile", {{kClients, ""}}, "drive --init : " + kClients + " existe déjà.\n"},
        CasPresent{"APasswordFile", {{kMdp, "sdwurq 3"}}, "drive --init : " + kMdp + " existe déjà.\n"},
        CasPresent{"TwoOfThem",
                   {{kArticles, ""}, {kMdp, "sdwurq 3"}},
                   "drive --init : " + kArticles + " existe déjà.\ndrive --init : " + kMdp + " existe déjà.\n"},
        CasPresent{"DonneeIsAFile",
                   {{"donnee", "1 0.00 0\n"}},
                   "drive --init : donnee existe déjà et n'est pas un répertoire.\n"}),
    [](const testing::TestParamInfo<CasPresent>& i) { return std::string(i.param.nom); });

/* ==== Refused: the password ==== */

struct CasMotDePasse {
  const char* nom;
  std::string entree;
  int statut;
  std::string erreurs;
};
void PrintTo(const CasMotDePasse& c, std::ostream* os) { *os << c.nom; }

class MotDePasseRefuse : public testing::TestWithParam<CasMotDePasse> {};

// From a pipe there is one try and no prompt; nothing is made, not even
// donnee/.
TEST_P(MotDePasseRefuse, NothingIsMade) {
  const CasMotDePasse& c = GetParam();
  const DossierTemporaire d({.donnee = false});
  const auto r = initialiser(d.chemin(), c.entree);
  EXPECT_EQ(r.statut, c.statut);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs, c.erreurs);
  EXPECT_TRUE(r.fichiers.empty());
  EXPECT_TRUE(r.verrous.empty());
  EXPECT_TRUE(r.autres.empty());
  EXPECT_FALSE(fs::exists(d.chemin() / "donnee"));
}

INSTANTIATE_TEST_SUITE_P(
    Initialisation, MotDePasseRefuse,
    testing::Values(CasMotDePasse{"TwoThatDiffer", "patron\npatrom\n", 1,
                                  "drive --init : les deux mots de passe ne sont pas identiques.\n" + kPasCree},
                    CasMotDePasse{"TheSameInAnotherCase", "patron\nPatron\n", 1,
                                  "drive --init : les deux mots de passe ne sont pas identiques.\n" + kPasCree},
                    CasMotDePasse{"TooLong", "abcdefghijklmnopqrstu\nabcdefghijklmnopqrstu\n", 1,
                                  "drive --init : mot de passe trop long : 20 caractères au plus.\n" + kPasCree},
                    CasMotDePasse{"TwoWords", "mon secret\nmon secret\n", 1,
                                  "drive --init : le mot de passe est un seul mot, sans blanc.\n" + kPasCree},
                    // The end of input ends the program as everywhere: status 0, nothing
                    // more said, nothing made.
                    CasMotDePasse{"EndOfInputBeforeTheSecond", "patron\n", 0, ""},
                    CasMotDePasse{"EndOfInputAtOnce", "", 0, ""}),
    [](const testing::TestParamInfo<CasMotDePasse>& i) { return std::string(i.param.nom); });

/* ==== A set-group-id directory ==== */

// Kiosks of one group share the shop's directory (mode 2775): what --init
// makes gets that group, and donnee/ keeps passing it on.
TEST(Initialisation, InASetGroupIdDirectoryEverythingGetsItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a directory to a group it is not in";
  const DossierTemporaire d({.donnee = false});
  const gid_t groupe = 54321;
  ASSERT_EQ(chown(d.chemin().c_str(), 0, groupe), 0);
  ASSERT_EQ(chmod(d.chemin().c_str(), 02775), 0);
  const auto r = initialiser(d.chemin(), "patron\npatron\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  for (const std::string& chemin : {std::string("donnee"), kArticles, kClients, kMdp}) {
    struct stat e {};
    ASSERT_EQ(lstat((d.chemin() / chemin).c_str(), &e), 0) << chemin;
    EXPECT_EQ(e.st_gid, groupe) << chemin;
  }
  EXPECT_EQ(modeDe(d.chemin() / "donnee"), 02755u);
  EXPECT_EQ(modeDe(d.chemin() / kArticles), 0644u);
  EXPECT_EQ(modeDe(d.chemin() / kMdp), 0600u);
}

}  // namespace
