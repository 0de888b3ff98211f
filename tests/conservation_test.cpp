// Lossless loading: a table file whose reading stops early (a damaged
// record, a full table) is saved with its rows in the writer's format
// followed, byte for byte, by the part the loader did not read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/messages.hpp"
#include "app/stockage/remplacement.hpp"
#include "support/dossier.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;

// Manager: interface 1, the password, option 12 at once.
const std::string kManager = "1\ndrive\n12\n";
// Customer 1: no budget, volume and load 10, option 9, no deduction.
const std::string kClient = "2\n1\n0\n10\n10\n9\n0\n";
// The shift is 0, so the stored word is also the word to type, and the drive line in kManager
// opens the session. The customer input never needs it, but the file is present in those runs too
// and is expected back unchanged.
const std::string kMdp = "drive 0";

// Four articles laid out otherwise than the writer lays them out, one of
// them across two lines, and the same four as the writer writes them.
const std::string kQuatreArticles = "101 1 1.5 0.95\n102\n 1.5 1.6 1.29\n103 0.5 0.8 2.49\n  104 2 2.1 3.99\n";
// Spelled out by hand so that the expected bytes do not depend on the writer under test. The
// padding counts: two blanks before the first amount, one before each of the next two, and two
// decimals everywhere, so 1.5 comes back as 1.50. Record 102, split over two lines above, comes
// back on one.
const std::string kQuatreArticlesEcrits =
    "\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n\t 103\t  0.50\t 0.80\t 2.49\n"
    "\t 104\t  2.00\t 2.10\t 3.99\n";
// Four records, so that whatever a case appends is record 5. The layouts differ from the writer's
// (12.5, a bare 3, a tab), which makes a rewritten row distinguishable from bytes that were merely
// copied.
const std::string kQuatreClients = "1 12.5 0\n2 3 1\n3\t0 0\n4 7.25 0\n";
// One blank between fields and two decimals for the middle one: the tab of customer 3 is gone and
// its 0 has become 0.00.
const std::string kQuatreClientsEcrits = "1 12.50 0\n2 3.00 1\n3 0.00 0\n4 7.25 0\n";

// The number is the record's position in its file, counted from 1, not the reference it holds:
// article 105 placed after four good ones is reported as 5. The path appears in the message
// exactly as passed, and the line feed at the end lets two warnings be joined by plain
// concatenation.
std::string illisible(int numero, const char* fichier) {
  return "Attention : enregistrement " + std::to_string(numero) + " illisible dans " + fichier +
         " ; la suite du fichier est conservée.\n";
}

// `n` well-formed records, numbered from 1, in each file's reading format.
std::string articles(int n, int premier = 1) {
  // The upper bound is premier + n, excluded: articles(3, 500) gives records 500, 501 and 502. The
  // amounts 1, 2 and 0.5 are exact in binary, so printing them with two decimals involves no
  // rounding.
  std::string s;
  for (int i = premier; i < premier + n; ++i) s += std::to_string(i) + " 1 2 0.5\n";
  return s;
}
// What a save makes of articles(n). The reference is not padded to a width, so 1 and 100 both
// follow a single blank. Numbering starts at 1 only, because records with another start are used
// solely as kept text, which stays in the reading format.
std::string articlesEcrits(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "\t " + std::to_string(i) + "\t  1.00\t 2.00\t 0.50\n";
  return s;
}
// Same numbering rule as articles: n records from premier upwards. 1.5 becomes 1.50 when written,
// so a row that went through the table can be told from one kept as it was.
std::string clients(int n, int premier = 1) {
  std::string s;
  for (int i = premier; i < premier + n; ++i) s += std::to_string(i) + " 1.5 0\n";
  return s;
}
// What a save makes of clients(n), for the rows that fit in the table.
std::string clientsEcrits(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " 1.50 0\n";
  return s;
}

// One run of the program. The cases use designated initialisers, which must follow the declaration
// order, so moving a member here means reordering every case. The password file is not a member,
// since it is kMdp before and after each run.
struct Cas {
  const char* nom;
  std::string articles, clients;  // the files before
  std::string entree;
  std::string articlesApres, clientsApres;  // the files after
  std::string erreurs;                      // standard error, exactly
};

// Runs one case in its own set of files and compares what is left. Its checks are all EXPECT, so a
// failure in one does not hide the others, and the trace gives the name of the case.
void verifier(const Cas& c) {
  SCOPED_TRACE(c.nom);
  const auto r = lancer(donnees(c.articles, c.clients, kMdp), c.entree);
  EXPECT_EQ(r.statut, 0);
  // Checked apart from the status, so that a session left waiting for input is reported as such.
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.erreurs, c.erreurs);
  // The whole set is compared, not just the two tables: a temporary file left behind by a save
  // would make it differ, and so would a changed password file.
  EXPECT_EQ(r.fichiers, donnees(c.articlesApres, c.clientsApres, kMdp));
  EXPECT_TRUE(r.autres.empty());
  // Only the farewell is looked for, to show that the session reached its normal end; the rest of
  // the output is not the subject here.
  EXPECT_NE(r.sortie.find("Au revoir !\n"), std::string::npos);
}

// The kept part starts at the first non-blank character of the damaged record, not at the bad
// field: for a fifth customer reading l.5, the 5 before it is kept as well. Blanks skipped before
// that point are lost, as the damaged first record shows.
TEST(Conservation, ADamagedRecordAndWhatFollowsAreKept) {
  // The letter l stands where a digit should be in 105. Records 106 and 107 are well formed but
  // oddly laid out: they must come back untouched, 12.9 not turned into 12.90, because loading
  // does not resume after a damaged record.
  const std::string article5 = "105 0.25 0.30 l.75\n106 5 6 12.9\n\n  107 1 1 1  \n";
  // Customer 6 could be read, yet it must stay 6 1 0 rather than 6 1.00 0, since it lies after the
  // damaged record.
  const std::string client5 = "5 l.5 0\n6 1 0\n";
  // Standard error is compared exactly, so order matters: with both files damaged, the warning for
  // the articles comes before the one for the customers. A customer visit loads the articles too,
  // hence its warning about a file it leaves alone.
  const std::vector<Cas> cas = {
      {.nom = "manager, fifth article with a letter in its price",
       .articles = kQuatreArticles + article5,
       .clients = kQuatreClients,
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits + article5,
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = illisible(5, "donnee/articles.txt")},
      {.nom = "manager, fifth customer with a letter in its kitty",
       .articles = kQuatreArticles,
       .clients = kQuatreClients + client5,
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits,
       .clientsApres = kQuatreClientsEcrits + client5,
       .erreurs = illisible(5, "donnee/client.txt")},
      {.nom = "manager, both files damaged",
       .articles = kQuatreArticles + article5,
       .clients = kQuatreClients + client5,
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits + article5,
       .clientsApres = kQuatreClientsEcrits + client5,
       .erreurs = illisible(5, "donnee/articles.txt") + illisible(5, "donnee/client.txt")},
      {.nom = "customer, fifth customer with a letter in its kitty",
       .articles = kQuatreArticles,
       .clients = kQuatreClients + client5,
       .entree = kClient,
       .articlesApres = kQuatreArticles,
       .clientsApres = kQuatreClientsEcrits + client5,
       .erreurs = illisible(5, "donnee/client.txt")},
      // A customer visit never writes the article file, damaged or not.
      {.nom = "customer, fifth article damaged",
       .articles = kQuatreArticles + article5,
       .clients = kQuatreClients,
       .entree = kClient,
       .articlesApres = kQuatreArticles + article5,
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = illisible(5, "donnee/articles.txt")},
      // The price 1.7 is read, so the damaged record is the sixth, from its x.
      {.nom = "manager, a letter right after the fifth price",
       .articles = kQuatreArticles + "105 0.25 0.30 1.7x 106 5 6 12.9\n",
       .clients = kQuatreClients,
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits + "\t 105\t  0.25\t 0.30\t 1.70\nx 106 5 6 12.9\n",
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = illisible(6, "donnee/articles.txt")},
      {.nom = "manager, a damaged first record keeps the whole file",
       .articles = "\n\n  x 1 1 1\n101 1 1 1\n",
       .clients = "1 5 0\n",
       .entree = kManager,
       .articlesApres = "x 1 1 1\n101 1 1 1\n",
       .clientsApres = "1 5.00 0\n",
       .erreurs = illisible(1, "donnee/articles.txt")},
      {.nom = "manager, a record cut short at the end",
       .articles = kQuatreArticles,
       .clients = kQuatreClients + "5 2.5",
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits,
       .clientsApres = kQuatreClientsEcrits + "5 2.5",
       .erreurs = illisible(5, "donnee/client.txt")},
      // 12 is read, then the comma is no card state: the record is unreadable.
      {.nom = "customer, a decimal comma in a kitty",
       .articles = kQuatreArticles,
       .clients = "2 3 0\n1 12,5 0\n2 3 1\n",
       .entree = "2\n2\n0\n10\n10\n9\n0\n",
       .articlesApres = kQuatreArticles,
       .clientsApres = "2 3.00 0\n1 12,5 0\n2 3 1\n",
       .erreurs = illisible(2, "donnee/client.txt")},
      {.nom = "manager, a number too large for a reference",
       .articles = "101 1 1 1\n99999999999 1 1 1\n",
       .clients = kQuatreClients,
       .entree = kManager,
       .articlesApres = "\t 101\t  1.00\t 1.00\t 1.00\n99999999999 1 1 1\n",
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = illisible(2, "donnee/articles.txt")},
      {.nom = "manager, nan in a weight",
       .articles = "101 1 1 1\n102 nan 1 1\n",
       .clients = kQuatreClients,
       .entree = kManager,
       .articlesApres = "\t 101\t  1.00\t 1.00\t 1.00\n102 nan 1 1\n",
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = illisible(2, "donnee/articles.txt")},
  };
  for (const auto& c : cas) verifier(c);
}

// The table holds 100 rows. A 101st record is parsed before the table is declared full, so a
// damaged one gives the unreadable warning instead. Past a valid 101st nothing more is examined:
// the bad and 9 x lines are kept without a warning of their own. The full-table message has no
// line feed, so two of them run together.
TEST(Conservation, RecordsBeyondAFullTableAreKept) {
  const std::vector<Cas> cas = {
      {.nom = "manager, 101 articles",
       .articles = articles(101),
       .clients = kQuatreClients,
       .entree = kManager,
       .articlesApres = articlesEcrits(100) + "101 1 2 0.5\n",
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = "Tableau plein"},
      {.nom = "manager, 101 customers",
       .articles = kQuatreArticles,
       .clients = clients(101),
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits,
       .clientsApres = clientsEcrits(100) + "101 1.5 0\n",
       .erreurs = "Tableau plein"},
      {.nom = "customer, 101 customers",
       .articles = kQuatreArticles,
       .clients = clients(101),
       .entree = kClient,
       .articlesApres = kQuatreArticles,
       .clientsApres = clientsEcrits(100) + "101 1.5 0\n",
       .erreurs = "Tableau plein"},
      {.nom = "manager, both full, with more records and a damaged one after",
       .articles = articles(100) + articles(3, 500) + "bad\n",
       .clients = clients(100) + "  \n" + clients(2, 900) + "9 x",
       .entree = kManager,
       .articlesApres = articlesEcrits(100) + articles(3, 500) + "bad\n",
       .clientsApres = clientsEcrits(100) + clients(2, 900) + "9 x",
       .erreurs = "Tableau pleinTableau plein"},
      {.nom = "manager, exactly 100 of each",
       .articles = articles(100),
       .clients = clients(100) + "\n\n",
       .entree = kManager,
       .articlesApres = articlesEcrits(100),
       .clientsApres = clientsEcrits(100),
       .erreurs = ""},
      // Record 101 is damaged: the table is not full, the record unreadable.
      {.nom = "manager, 100 articles and a damaged 101st",
       .articles = articles(100) + "101 1 2\n",
       .clients = kQuatreClients,
       .entree = kManager,
       .articlesApres = articlesEcrits(100) + "101 1 2\n",
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = illisible(101, "donnee/articles.txt")},
  };
  for (const auto& c : cas) verifier(c);
}

// Remaining white space is no record: it brings no warning and is not kept as a tail. A last
// record without a line feed is complete, and gains one when written. An empty table is saved as
// an empty file.
TEST(Conservation, AFileReadToItsEndIsSavedWithNothingAdded) {
  const std::vector<Cas> cas = {
      {.nom = "trailing white space",
       .articles = kQuatreArticles + " \t\n\n\v\f\r\n  ",
       .clients = kQuatreClients + "\n \t \n",
       .entree = kManager,
       .articlesApres = kQuatreArticlesEcrits,
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = ""},
      {.nom = "no line feed after the last record",
       .articles = "101 1 1.5 0.95",
       .clients = "1 12.5 0",
       .entree = kManager,
       .articlesApres = "\t 101\t  1.00\t 1.50\t 0.95\n",
       .clientsApres = "1 12.50 0\n",
       .erreurs = ""},
      {.nom = "empty files",
       .articles = "",
       .clients = "1 0 0",
       .entree = kManager,
       .articlesApres = "",
       .clientsApres = "1 0.00 0\n",
       .erreurs = ""},
      {.nom = "white space only",
       .articles = "\n\n   \n",
       .clients = "1 0 0\n",
       .entree = kManager,
       .articlesApres = "",
       .clientsApres = "1 0.00 0\n",
       .erreurs = ""},
      {.nom = "customer, trailing white space",
       .articles = kQuatreArticles,
       .clients = kQuatreClients + "   \n\n",
       .entree = kClient,
       .articlesApres = kQuatreArticles,
       .clientsApres = kQuatreClientsEcrits,
       .erreurs = ""},
  };
  for (const auto& c : cas) verifier(c);
}

// The first run puts the rows in the writer's format, the second reads that format back. Any blank
// or line feed added where rows and kept text meet would grow the file at each save, and would
// show here as a difference.
TEST(Conservation, ASecondLoadAndSaveChangesNothingMore) {
  const std::string avant = kQuatreArticles + "105 0.25 0.30 l.75\n";
  // Both files stop at record 5. The second run starts from the complete set left by the first,
  // password file included, and so logs in the same way.
  const auto premier = lancer(donnees(avant, kQuatreClients + "5 l 0\n", kMdp), kManager);
  const auto second = lancer(premier.fichiers, kManager);
  EXPECT_EQ(second.fichiers, premier.fichiers);
  EXPECT_EQ(second.erreurs, premier.erreurs);
}

// donnee/client.txt is a regular file whose reading fails (/proc/self/mem
// at offset 0): it can be neither loaded nor kept, so it is not replaced.
// A save goes to the file a link points to, and nothing can be created
// beside that one, not even the save's lock: the save fails there.
void clientsIllisibles() {
  // Runs in the process of the session, before the program: 77 becomes its exit status, which the
  // test reads as a reason to skip. _exit leaves without running exit handlers or flushing
  // inherited buffers.
  if (symlink("/proc/self/mem", "donnee/client.txt") != 0) _exit(77);
}

TEST(Conservation, AFileThatCannotBeReadIsNotReplaced) {
  struct CasIllisible {
    const char* nom;
    std::string entree;
    std::string erreurs;
  };
  // The manager meets two failures: the input/output error on loading, then the missing lock on
  // saving. The customer visit stops after the first, so no save is tried and no save error is
  // expected.
  const std::vector<CasIllisible> cas = {
      {.nom = "manager",
       .entree = kManager,
       .erreurs = "fopen: Input/output error\n" + e2e::textes::chargementInterrompu("donnee/client.txt") +
                  "fopen: No such file or directory\n" +
                  e2e::session_responsable::echecSauvegarde("donnee/client.txt", "fichier ou répertoire introuvable")},
      // Without a customer table the visit cannot even start.
      {.nom = "customer",
       .entree = kClient,
       .erreurs = "fopen: Input/output error\n" + e2e::textes::chargementInterrompu("donnee/client.txt") +
                  "\033[31mERREUR : Aucun client enregistré.\033[0m\n"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    e2e::Options options;
    options.preparer = clientsIllisibles;
    // No customer file is supplied, because symlink fails when the name already exists.
    const auto r = lancer(donnees(kQuatreArticles, std::nullopt, kMdp), c.entree, options);
    // Must come before the other checks, which would all fail for a session that never started.
    if (r.statut == 77) GTEST_SKIP() << "cannot create a symbolic link here";
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, c.erreurs);
    // The failed save must not be announced as done.
    EXPECT_EQ(r.sortie.find("Sauvegarde des clients effectuée."), std::string::npos);
    // Still the symbolic link.
    ASSERT_EQ(r.autres.size(), 1u);
    // The @ suffix marks a symbolic link in the listing of entries that are not regular files. The
    // size is asserted first, so that the index is valid.
    EXPECT_EQ(r.autres[0], "donnee/client.txt@");
    EXPECT_EQ(r.fichiers.count("donnee/client.txt.tmp"), 0u);
  }
}

// The same, in the process itself: a file that was loaded and then became
// unreadable before the save.
TEST(Conservation, AFileThatBecameUnreadableBeforeTheSaveIsNotReplaced) {
  // The loader, the saver and the calls below use relative paths, which resolve inside this
  // directory, so it has to exist before any of them.
  e2e::DossierTemporaire d;
  // The damaged fifth record gives the load something to keep, so the save that follows has both
  // four rows and a remainder at stake.
  d.ecrire("donnee/client.txt", kQuatreClients + "5 l 0\n");
  // Parallel arrays: one index describes one customer across all three, and the size is the
  // capacity handed to the loader.
  int num[TAILLE_MAX], etat[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  testing::internal::CaptureStderr();
  // The result is the number of rows loaded: a damaged record ends the reading but is not a
  // failure, unlike the -1 of the save below.
  EXPECT_EQ(charger_clients(num, cagnotte, etat, TAILLE_MAX), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), illisible(5, "donnee/client.txt"));
  // The old file has to go first, since symlink does not replace an existing name.
  std::remove("donnee/client.txt");
  ASSERT_EQ(symlink("/proc/self/mem", "donnee/client.txt"), 0);
  testing::internal::CaptureStderr();
  Echec echec;
  // The save gets the four rows as loaded. It must report failure by -1 and fill echec, whose
  // cause is then compared with the text for a missing file.
  EXPECT_EQ(sauvegarde_clients(num, cagnotte, etat, 4, ATTENTE_VERROU, &echec), -1);
  // No lock can be made beside /proc/self/mem.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fopen: No such file or directory\n");
  EXPECT_STREQ(causeEchec(echec), e2e::textes::kCauseIntrouvable.c_str());
  // readlink writes no terminating zero: the zeroed buffer and the size less one provide it. The
  // 14 expected is the length of /proc/self/mem, so the link itself was not replaced by a file.
  char cible[64] = {};
  EXPECT_EQ(readlink("donnee/client.txt", cible, sizeof cible - 1), 14);
  EXPECT_STREQ(cible, "/proc/self/mem");
  // A nonzero result means that no temporary file is left beside the link.
  EXPECT_NE(access("donnee/client.txt.tmp", F_OK), 0);
}

}  // namespace
