// `drive --init`: a new shop made in the working directory, then used.
//
// Covered: from an empty directory, donnee/ with two empty table files and
// the password file (the password under a shift from 1 to 25, "%s %d", mode
// 0600, the others as a save makes them), then a manager who logs in with
// that password, adds an article and a customer, and a visit of that
// customer; what was made that cannot be said; a directory holding one of
// the three files (a link to nothing included), a donnee that is no
// directory, a link, another account's or one that holds another file, a
// deleted working directory: refused, naming it, with the way on that fits,
// nothing made anywhere; the password read from a pipe: two lines that
// differ, too long, two words (the first refused before the second is
// read), the end of input (status 1);
// every shift drawn; a failure on a later file (the last one cannot be
// written; a lock in the way, staged) takes back what was made, locks
// included, and the donnee/ it made; donnee swapped for a link to another
// shop once the first file is made (staged): nothing touched there; a file
// made in donnee/ while the password is typed (through a FIFO): kept; in a
// set-group-id directory, the directory's group on everything made. At a
// terminal (no echo, a second try), see terminal/terminal_test.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/initialisation.hpp"
#include "support/dossier.hpp"
#include "support/ouverture.hpp"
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

// The closing line of a refusal before anything is asked, with the way on
// that fits: the shop there, one without its password file, or a place
// whose own refusal said what to do.
const std::string kRienChange =
    "drive --init : le magasin n'est pas créé et rien n'a été changé ; pour travailler sur les fichiers qui sont "
    "là, lancez drive sans option.\n";
const std::string kRienChangeSansMdp =
    "drive --init : le magasin n'est pas créé et rien n'a été changé ; pour donner un mot de passe au magasin qui "
    "est là, lancez drive --mot-de-passe.\n";
const std::string kRienChangeIci = "drive --init : le magasin n'est pas créé et rien n'a été changé.\n";
const std::string kPasCree = "drive --init : le magasin n'est pas créé.\n";
const std::string kFinDeSaisie = "drive --init : fin de saisie : le magasin n'est pas créé et rien n'a été changé.\n";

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

std::vector<std::string> trie(std::vector<std::string> entrees) {
  std::sort(entrees.begin(), entrees.end());
  return entrees;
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
  std::string fin = kRienChange;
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
  EXPECT_EQ(r.erreurs, c.erreurs + c.fin);
  EXPECT_EQ(r.fichiers, c.fichiers);
  EXPECT_TRUE(r.verrous.empty());
  EXPECT_TRUE(r.autres.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Initialisation, DejaPresent,
    testing::Values(CasPresent{.nom = "AnArticleFile",
                               .fichiers = {{kArticles, "\t 7\t  1.00\t 2.00\t 3.00\n"}},
                               .erreurs = "drive --init : " + kArticles + " existe déjà.\n",
                               .fin = kRienChangeSansMdp},
                    CasPresent{.nom = "AnEmptyCustomerFile",
                               .fichiers = {{kClients, ""}},
                               .erreurs = "drive --init : " + kClients + " existe déjà.\n",
                               .fin = kRienChangeSansMdp},
                    // A shop that lost its password file is pointed to the
                    // way to give it one.
                    CasPresent{.nom = "TheTablesWithoutThePasswordFile",
                               .fichiers = {{kArticles, ""}, {kClients, "1 5.00 0\n"}},
                               .erreurs = "drive --init : " + kArticles + " existe déjà.\ndrive --init : " + kClients +
                                          " existe déjà.\n",
                               .fin = kRienChangeSansMdp},
                    CasPresent{.nom = "APasswordFile",
                               .fichiers = {{kMdp, "sdwurq 3"}},
                               .erreurs = "drive --init : " + kMdp + " existe déjà.\n"},
                    CasPresent{.nom = "TwoOfThem",
                               .fichiers = {{kArticles, ""}, {kMdp, "sdwurq 3"}},
                               .erreurs = "drive --init : " + kArticles + " existe déjà.\ndrive --init : " + kMdp +
                                          " existe déjà.\n"},
                    // Running drive there could not work: the file is the
                    // thing to move.
                    CasPresent{.nom = "DonneeIsAFile",
                               .fichiers = {{"donnee", "1 0.00 0\n"}},
                               .erreurs = "drive --init : donnee existe déjà et n'est pas un répertoire ; renommez ou "
                                          "supprimez ce fichier pour créer un magasin ici.\n",
                               .fin = kRienChangeIci}),
    [](const testing::TestParamInfo<CasPresent>& i) { return std::string(i.param.nom); });

/* ==== Refused: a donnee the shop may not be made in ==== */

struct CasDonnee {
  const char* nom;
  void (*disposer)(const fs::path& dossier);  // lays out the place, "ailleurs/" there, before the run
  std::string erreurs;                        // before the closing line
  bool racine = false;                        // needs root
  std::string fin = kRienChangeIci;
};
void PrintTo(const CasDonnee& c, std::ostream* os) { *os << c.nom; }

class DonneeRefusee : public testing::TestWithParam<CasDonnee> {};

// Refused before anything is asked, naming it; nothing is made anywhere:
// not in donnee, not where a link leads, not even a lock.
TEST_P(DonneeRefusee, NothingIsMadeAnywhere) {
  const CasDonnee& c = GetParam();
  if (c.racine && geteuid() != 0) GTEST_SKIP() << "only root may give a directory to another account";
  const DossierTemporaire d({.dossiers = {"ailleurs"}, .donnee = false});
  c.disposer(d.chemin());
  const e2e::Contenu avant = d.contenu();
  const auto r = initialiser(d.chemin(), "patron\npatron\n");
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs, c.erreurs + c.fin);
  EXPECT_EQ(r.fichiers, avant.fichiers);
  EXPECT_EQ(r.verrous, avant.verrous);
  EXPECT_EQ(trie(r.autres), trie(avant.autres));
  EXPECT_FALSE(fs::exists(d.chemin() / "ailleurs" / "articles.txt"));
}

const std::string kLien =
    "drive --init : donnee est un lien symbolique, et un magasin n'est créé que dans un vrai répertoire ; supprimez "
    "ou renommez ce lien pour en créer un ici.\n";

INSTANTIATE_TEST_SUITE_P(
    Initialisation, DonneeRefusee,
    testing::Values(
        CasDonnee{.nom = "ALinkToADirectory",
                  .disposer = [](const fs::path& d) { fs::create_directory_symlink("ailleurs", d / "donnee"); },
                  .erreurs = kLien},
        CasDonnee{.nom = "ALinkToNothing",
                  .disposer = [](const fs::path& d) { fs::create_directory_symlink("manque", d / "donnee"); },
                  .erreurs = kLien},
        CasDonnee{
            .nom = "ADirectoryThatHoldsAnotherFile",
            .disposer = [](const fs::path& d) { e2e::ecrireFichier(d / "donnee" / "notes.txt", "à garder\n"); },
            .erreurs =
                "drive --init : donnee n'est pas vide (donnee/notes.txt y est), et un magasin n'est créé que dans un "
                "répertoire vide ; videz ou renommez ce répertoire pour en créer un ici.\n"},
        // A link is there even when what it names is not: looked at as it is,
        // never followed.
        CasDonnee{.nom = "ADataFileThatIsALinkToNothing",
                  .disposer =
                      [](const fs::path& d) {
                        fs::create_directory(d / "donnee");
                        fs::create_symlink("../ailleurs/client.txt", d / kClients);
                      },
                  .erreurs = "drive --init : " + kClients + " existe déjà.\n",
                  .fin = kRienChangeSansMdp},
        // Its links would be trusted, as its owner's.
        CasDonnee{
            .nom = "AnotherAccountsEmptyDirectory",
            .disposer =
                [](const fs::path& d) {
                  fs::create_directory(d / "donnee");
                  if (chown((d / "donnee").c_str(), 65534, 65534) != 0 || chmod((d / "donnee").c_str(), 02775) != 0)
                    throw fs::filesystem_error("chown", d / "donnee", std::error_code(errno, std::generic_category()));
                },
            .erreurs =
                "drive --init : donnee appartient à un autre compte, et un magasin n'est créé que dans un "
                "répertoire à vous ; renommez ce répertoire, ou faites-le supprimer par son propriétaire, pour en "
                "créer un ici.\n",
            .racine = true}),
    [](const testing::TestParamInfo<CasDonnee>& i) { return std::string(i.param.nom); });

// A working directory deleted under the shell: nothing can be made in it,
// which is said before the password is asked, with the way on.
TEST(Initialisation, ADeletedWorkingDirectoryIsSaidBeforeThePassword) {
  const DossierTemporaire d;
  fs::create_directory(d.chemin() / "ici");
  e2e::Options options;
  options.arguments = {"--init"};
  options.preparer = [] {
    char ici[PATH_MAX];
    if (getcwd(ici, sizeof ici) != nullptr) rmdir(ici);
  };
  const auto r = lancerDans(d.chemin() / "ici", "patron\npatron\n", options);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs,
            "drive --init : le répertoire courant a été supprimé, et rien ne peut y être créé ; placez-vous dans un "
            "répertoire qui existe, puis relancez drive --init.\n" +
                kRienChangeIci);
}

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
    testing::Values(
        CasMotDePasse{.nom = "TwoThatDiffer",
                      .entree = "patron\npatrom\n",
                      .statut = 1,
                      .erreurs = "drive --init : les deux mots de passe ne sont pas identiques.\n" + kPasCree},
        CasMotDePasse{.nom = "TheSameInAnotherCase",
                      .entree = "patron\nPatron\n",
                      .statut = 1,
                      .erreurs = "drive --init : les deux mots de passe ne sont pas identiques.\n" + kPasCree},
        CasMotDePasse{.nom = "TooLong",
                      .entree = "abcdefghijklmnopqrstu\nabcdefghijklmnopqrstu\n",
                      .statut = 1,
                      .erreurs = "drive --init : mot de passe trop long : 20 caractères au plus.\n" + kPasCree},
        CasMotDePasse{.nom = "TwoWords",
                      .entree = "mon secret\nmon secret\n",
                      .statut = 1,
                      .erreurs = "drive --init : le mot de passe est un seul mot, sans blanc.\n" + kPasCree},
        // The first entry is checked before the confirmation is asked: it
        // is refused although no second line comes.
        CasMotDePasse{.nom = "TooLongRefusedBeforeTheConfirmation",
                      .entree = "abcdefghijklmnopqrstu\n",
                      .statut = 1,
                      .erreurs = "drive --init : mot de passe trop long : 20 caractères au plus.\n" + kPasCree},
        CasMotDePasse{.nom = "TwoWordsRefusedBeforeTheConfirmation",
                      .entree = "mon secret\n",
                      .statut = 1,
                      .erreurs = "drive --init : le mot de passe est un seul mot, sans blanc.\n" + kPasCree},
        // The end of input makes nothing: for --init, a refusal, said.
        CasMotDePasse{.nom = "EndOfInputBeforeTheSecond", .entree = "patron\n", .statut = 1, .erreurs = kFinDeSaisie},
        CasMotDePasse{.nom = "EndOfInputAtOnce", .entree = "", .statut = 1, .erreurs = kFinDeSaisie}),
    [](const testing::TestParamInfo<CasMotDePasse>& i) { return std::string(i.param.nom); });

/* ==== The shift ==== */

// A shift of 0 or 26 would store the password as it is typed: every number
// drawn, the smallest and the largest included, gives one from 1 to 25,
// and each of them is drawn.
TEST(Initialisation, NoDrawnShiftLeavesThePasswordAsTyped) {
  std::set<int> tires;
  for (const unsigned int depart : {0u, UINT_MAX - 999u})
    for (unsigned int i = 0; i < 1000; ++i) {
      const int decalage = decalageDe(depart + i);
      ASSERT_GE(decalage, 1) << depart + i;
      ASSERT_LE(decalage, 25) << depart + i;
      tires.insert(decalage);
    }
  EXPECT_EQ(tires.size(), 25u);
}

/* ==== A failure takes back what was made ==== */

// No file may grow past 0 bytes: the password file, the only one with
// bytes, cannot be written (SIGXFSZ ignored, the write fails).
void sansOctet() {
  umask(022);
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit zero{0, 0};
  setrlimit(RLIMIT_FSIZE, &zero);
}

struct CasEchec {
  const char* nom;
  bool donnee;  // an empty donnee/ is there before
};
void PrintTo(const CasEchec& c, std::ostream* os) { *os << c.nom; }

class EchecSurLeDernier : public testing::TestWithParam<CasEchec> {};

// The last file fails: the two made before it go, and every lock the saves
// made; a donnee/ that --init made is then empty, and goes too; one that
// was there stays, empty as it was.
TEST_P(EchecSurLeDernier, LeavesNothingItMade) {
  const CasEchec& c = GetParam();
  const DossierTemporaire d({.donnee = c.donnee});
  e2e::Options options;
  options.arguments = {"--init"};
  options.preparer = sansOctet;
  const auto r = lancerDans(d.chemin(), "patron\npatron\n", options);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs,
            "drive --init : " + kMdp + " ne peut pas être créé : taille de fichier permise dépassée.\n" + kPasCree);
  EXPECT_TRUE(r.fichiers.empty());
  EXPECT_TRUE(r.verrous.empty());
  EXPECT_TRUE(r.autres.empty());
  EXPECT_EQ(fs::is_directory(d.chemin() / "donnee"), c.donnee);
}

INSTANTIATE_TEST_SUITE_P(Initialisation, EchecSurLeDernier,
                         testing::Values(CasEchec{.nom = "InTheDonneeItMade", .donnee = false},
                                         CasEchec{.nom = "InAnEmptyDonnee", .donnee = true}),
                         [](const testing::TestParamInfo<CasEchec>& i) { return std::string(i.param.nom); });

// What initialiserMagasin() did in this process.
struct Fin {
  int statut = -1;
  std::string erreurs;
};

// Runs initialiserMagasin() in this process, in its working directory,
// with `entree` as standard input, its standard error captured.
Fin initialiserIci(const std::string& entree) {
  int tube[2];
  if (pipe(tube) != 0) throw std::runtime_error("pipe failed");
  const bool ecrit = write(tube[1], entree.data(), entree.size()) == static_cast<ssize_t>(entree.size());
  close(tube[1]);
  const int avant = dup(STDIN_FILENO);
  dup2(tube[0], STDIN_FILENO);
  close(tube[0]);
  std::clearerr(stdin);
  Fin f;
  testing::internal::CaptureStderr();
  if (ecrit) f.statut = initialiserMagasin();
  f.erreurs = testing::internal::GetCapturedStderr();
  dup2(avant, STDIN_FILENO);
  close(avant);
  std::clearerr(stdin);
  return f;
}

// Runs `faire` once, at the first walk into donnee once `fichier` is there:
// the start of the next file's save.
e2e::AvantOuverture apres(const fs::path& fichier, bool& fait, std::function<void()> faire) {
  return [&fait, fichier, faire = std::move(faire)](int, const char* nom, int) {
    if (fait || std::string_view(nom) != "donnee" || !fs::exists(fichier)) return;
    fait = true;
    faire();
  };
}

// A member of the shop's group who may write where --init runs waits for
// the first file, renames donnee away and puts a link to another shop's
// donnee/ in its place, before the second file's save walks there. That
// save refuses the other directory, and --init takes back what it made
// through the directory it made, wherever that is now: the other shop
// keeps every byte; here the link stays, and the moved directory, emptied,
// where it was moved, as --init says.
TEST(Initialisation, DonneeSwappedForALinkAfterTheFirstFileTakesNothingElsewhere) {
  const DossierTemporaire autre({.fichiers = e2e::donnees("\t 7\t  1.00\t 2.00\t 3.00\n", "4 0.60 0\n", "sdwurq 3")});
  const e2e::Contenu autreAvant = autre.contenu();
  const DossierTemporaire ici({.donnee = false, .entrer = true});
  const fs::path lieu = fs::canonical(ici.chemin());
  bool echange = false;
  const e2e::CrochetOuverture crochet(apres(lieu / kArticles, echange, [&] {
    fs::rename(lieu / "donnee", lieu / "deplace");
    fs::create_directory_symlink(autre.chemin() / "donnee", lieu / "donnee");
  }));
  const Fin f = initialiserIci("patron\npatron\n");
  ASSERT_TRUE(echange);
  EXPECT_EQ(f.statut, 1);
  EXPECT_EQ(f.erreurs, "drive --init : " + kClients +
                           " ne peut pas être créé : donnee/ n'est plus le répertoire ouvert au début de la session, "
                           "rien n'y est écrit ; remettez ce répertoire à sa place, ou quittez drive et relancez-le.\n"
                           "drive --init : donnee ne mène plus au répertoire que drive --init a créé, maintenant " +
                           (lieu / "deplace").string() +
                           ", qui n'est donc pas supprimé ; ce qui y avait été créé en est retiré.\n" + kPasCree);
  const e2e::Contenu autreApres = autre.contenu();
  EXPECT_EQ(autreApres.fichiers, autreAvant.fichiers);
  EXPECT_EQ(autreApres.verrous, autreAvant.verrous);
  EXPECT_EQ(trie(autreApres.autres), trie(autreAvant.autres));
  const e2e::Contenu reste = ici.contenu();
  EXPECT_TRUE(reste.fichiers.empty());
  EXPECT_TRUE(reste.verrous.empty());
  EXPECT_EQ(trie(reste.autres), (std::vector<std::string>{"deplace/", "donnee@"}));
}

struct CasVerrou {
  const char* nom;
  std::string avant;   // the file made just before
  std::string echoue;  // the file whose lock is in the way
};
void PrintTo(const CasVerrou& c, std::ostream* os) { *os << c.nom; }

class VerrouEnTravers : public testing::TestWithParam<CasVerrou> {};

// A directory by the name of a file's lock, made once the file before it
// is there: that file cannot be made, and those made before it go with
// their locks. The directory, which --init did not make, stays, and so
// does donnee/, which holds it.
TEST_P(VerrouEnTravers, TheFilesMadeBeforeGo) {
  const CasVerrou& c = GetParam();
  const DossierTemporaire ici({.donnee = false, .entrer = true});
  const fs::path lieu = fs::canonical(ici.chemin());
  bool fait = false;
  const e2e::CrochetOuverture crochet(
      apres(lieu / c.avant, fait, [&] { fs::create_directory(lieu / (c.echoue + ".lock")); }));
  const Fin f = initialiserIci("patron\npatron\n");
  ASSERT_TRUE(fait);
  EXPECT_EQ(f.statut, 1);
  EXPECT_EQ(f.erreurs, "drive --init : " + c.echoue + " ne peut pas être créé : le verrou " + c.echoue +
                           ".lock est un répertoire, pas un fichier ordinaire.\n" + kPasCree);
  const e2e::Contenu reste = ici.contenu();
  EXPECT_TRUE(reste.fichiers.empty());
  EXPECT_TRUE(reste.verrous.empty());
  EXPECT_EQ(reste.autres, std::vector<std::string>{c.echoue + ".lock/"});
}

INSTANTIATE_TEST_SUITE_P(Initialisation, VerrouEnTravers,
                         testing::Values(CasVerrou{.nom = "OnTheSecondFile", .avant = kArticles, .echoue = kClients},
                                         CasVerrou{.nom = "OnTheThirdFile", .avant = kClients, .echoue = kMdp}),
                         [](const testing::TestParamInfo<CasVerrou>& i) { return std::string(i.param.nom); });

/* ==== What came between the look and the creation ==== */

// A file made in donnee/ while the password is typed, after --init looked
// and found nothing: it is kept as it is, and nothing is made beside it.
// The passwords come through a FIFO: its first line, longer than the FIFO
// holds, is written whole only once --init reads it, so after its look.
TEST(Initialisation, AFileMadeWhileThePasswordIsTypedIsKept) {
  const DossierTemporaire d({.donnee = false});
  const DossierTemporaire sorties({.donnee = false});
  const std::string tube = (sorties.chemin() / "entree").string();
  const std::string erreurs = (sorties.chemin() / "erreurs").string();
  const std::string sortie = (sorties.chemin() / "sortie").string();
  const std::string ici = d.chemin().string(), prog = e2e::programme();
  ASSERT_EQ(mkfifo(tube.c_str(), 0600), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    umask(022);
    const int e = open(tube.c_str(), O_RDONLY);
    const int s = open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int r = open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || s < 0 || r < 0 || chdir(ici.c_str()) != 0) _exit(126);
    dup2(e, 0);
    dup2(s, 1);
    dup2(r, 2);
    execl(prog.c_str(), prog.c_str(), "--init", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Should --init end early, the writes fail rather than kill this process.
  const auto sigpipe = std::signal(SIGPIPE, SIG_IGN);
  const int ecrit = open(tube.c_str(), O_WRONLY | O_CLOEXEC);
  const int capacite = ecrit >= 0 ? fcntl(ecrit, F_GETPIPE_SZ) : -1;
  const std::string premiere = "patron" + std::string(capacite > 0 ? capacite : 0, ' ') + "\n", seconde = "patron\n";
  const bool lue =
      capacite > 0 && write(ecrit, premiere.data(), premiere.size()) == static_cast<ssize_t>(premiere.size());
  if (lue) d.ecrire(kClients, "4 0.60 0\n");
  const bool donnee = lue && write(ecrit, seconde.data(), seconde.size()) == static_cast<ssize_t>(seconde.size());
  if (ecrit >= 0) close(ecrit);
  std::signal(SIGPIPE, sigpipe);
  int etat = 0;
  while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(lue && donnee) << e2e::lireFichier(erreurs);
  ASSERT_TRUE(WIFEXITED(etat));
  EXPECT_EQ(WEXITSTATUS(etat), 1);
  EXPECT_EQ(e2e::lireFichier(sortie), "");
  EXPECT_EQ(e2e::lireFichier(erreurs), "drive --init : " + kClients + " est apparu entre-temps.\n" + kPasCree);
  const e2e::Contenu reste = d.contenu();
  EXPECT_EQ(reste.fichiers, (e2e::Fichiers{{kClients, "4 0.60 0\n"}}));
  EXPECT_TRUE(reste.verrous.empty());
  EXPECT_TRUE(reste.autres.empty());
}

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
