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
#include "app/interface/causes.hpp"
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
const std::string kMdp = "drive 0";

// Four articles laid out otherwise than the writer lays them out, one of
// them across two lines, and the same four as the writer writes them.
const std::string kQuatreArticles = "101 1 1.5 0.95\n102\n 1.5 1.6 1.29\n103 0.5 0.8 2.49\n  104 2 2.1 3.99\n";
const std::string kQuatreArticlesEcrits =
    "\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n\t 103\t  0.50\t 0.80\t 2.49\n"
    "\t 104\t  2.00\t 2.10\t 3.99\n";
const std::string kQuatreClients = "1 12.5 0\n2 3 1\n3\t0 0\n4 7.25 0\n";
const std::string kQuatreClientsEcrits = "1 12.50 0\n2 3.00 1\n3 0.00 0\n4 7.25 0\n";

std::string illisible(int numero, const char* fichier) {
  return "Attention : enregistrement " + std::to_string(numero) + " illisible dans " + fichier +
         " ; la suite du fichier est conservée.\n";
}

// `n` well-formed records, numbered from 1, in each file's reading format.
std::string articles(int n, int premier = 1) {
  std::string s;
  for (int i = premier; i < premier + n; ++i) s += std::to_string(i) + " 1 2 0.5\n";
  return s;
}
std::string articlesEcrits(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "\t " + std::to_string(i) + "\t  1.00\t 2.00\t 0.50\n";
  return s;
}
std::string clients(int n, int premier = 1) {
  std::string s;
  for (int i = premier; i < premier + n; ++i) s += std::to_string(i) + " 1.5 0\n";
  return s;
}
std::string clientsEcrits(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " 1.50 0\n";
  return s;
}

struct Cas {
  const char* nom;
  std::string articles, clients;  // the files before
  std::string entree;
  std::string articlesApres, clientsApres;  // the files after
  std::string erreurs;                      // standard error, exactly
};

void verifier(const Cas& c) {
  SCOPED_TRACE(c.nom);
  const auto r = lancer(donnees(c.articles, c.clients, kMdp), c.entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.erreurs, c.erreurs);
  EXPECT_EQ(r.fichiers, donnees(c.articlesApres, c.clientsApres, kMdp));
  EXPECT_TRUE(r.autres.empty());
  EXPECT_NE(r.sortie.find("Au revoir !\n"), std::string::npos);
}

TEST(Conservation, ADamagedRecordAndWhatFollowsAreKept) {
  const std::string article5 = "105 0.25 0.30 l.75\n106 5 6 12.9\n\n  107 1 1 1  \n";
  const std::string client5 = "5 l.5 0\n6 1 0\n";
  const std::vector<Cas> cas = {
      {"manager, fifth article with a letter in its price", kQuatreArticles + article5, kQuatreClients, kManager,
       kQuatreArticlesEcrits + article5, kQuatreClientsEcrits, illisible(5, "donnee/articles.txt")},
      {"manager, fifth customer with a letter in its kitty", kQuatreArticles, kQuatreClients + client5, kManager,
       kQuatreArticlesEcrits, kQuatreClientsEcrits + client5, illisible(5, "donnee/client.txt")},
      {"manager, both files damaged", kQuatreArticles + article5, kQuatreClients + client5, kManager,
       kQuatreArticlesEcrits + article5, kQuatreClientsEcrits + client5,
       illisible(5, "donnee/articles.txt") + illisible(5, "donnee/client.txt")},
      {"customer, fifth customer with a letter in its kitty", kQuatreArticles, kQuatreClients + client5, kClient,
       kQuatreArticles, kQuatreClientsEcrits + client5, illisible(5, "donnee/client.txt")},
      // A customer visit never writes the article file, damaged or not.
      {"customer, fifth article damaged", kQuatreArticles + article5, kQuatreClients, kClient,
       kQuatreArticles + article5, kQuatreClientsEcrits, illisible(5, "donnee/articles.txt")},
      // The price 1.7 is read, so the damaged record is the sixth, from its x.
      {"manager, a letter right after the fifth price", kQuatreArticles + "105 0.25 0.30 1.7x 106 5 6 12.9\n",
       kQuatreClients, kManager, kQuatreArticlesEcrits + "\t 105\t  0.25\t 0.30\t 1.70\nx 106 5 6 12.9\n",
       kQuatreClientsEcrits, illisible(6, "donnee/articles.txt")},
      {"manager, a damaged first record keeps the whole file", "\n\n  x 1 1 1\n101 1 1 1\n", "1 5 0\n", kManager,
       "x 1 1 1\n101 1 1 1\n", "1 5.00 0\n", illisible(1, "donnee/articles.txt")},
      {"manager, a record cut short at the end", kQuatreArticles, kQuatreClients + "5 2.5", kManager,
       kQuatreArticlesEcrits, kQuatreClientsEcrits + "5 2.5", illisible(5, "donnee/client.txt")},
      // 12 is read, then the comma is no card state: the record is unreadable.
      {"customer, a decimal comma in a kitty", kQuatreArticles, "2 3 0\n1 12,5 0\n2 3 1\n", "2\n2\n0\n10\n10\n9\n0\n",
       kQuatreArticles, "2 3.00 0\n1 12,5 0\n2 3 1\n", illisible(2, "donnee/client.txt")},
      {"manager, a number too large for a reference", "101 1 1 1\n99999999999 1 1 1\n", kQuatreClients, kManager,
       "\t 101\t  1.00\t 1.00\t 1.00\n99999999999 1 1 1\n", kQuatreClientsEcrits, illisible(2, "donnee/articles.txt")},
      {"manager, nan in a weight", "101 1 1 1\n102 nan 1 1\n", kQuatreClients, kManager,
       "\t 101\t  1.00\t 1.00\t 1.00\n102 nan 1 1\n", kQuatreClientsEcrits, illisible(2, "donnee/articles.txt")},
  };
  for (const auto& c : cas) verifier(c);
}

TEST(Conservation, RecordsBeyondAFullTableAreKept) {
  const std::vector<Cas> cas = {
      {"manager, 101 articles", articles(101), kQuatreClients, kManager, articlesEcrits(100) + "101 1 2 0.5\n",
       kQuatreClientsEcrits, "Tableau plein"},
      {"manager, 101 customers", kQuatreArticles, clients(101), kManager, kQuatreArticlesEcrits,
       clientsEcrits(100) + "101 1.5 0\n", "Tableau plein"},
      {"customer, 101 customers", kQuatreArticles, clients(101), kClient, kQuatreArticles,
       clientsEcrits(100) + "101 1.5 0\n", "Tableau plein"},
      {"manager, both full, with more records and a damaged one after", articles(100) + articles(3, 500) + "bad\n",
       clients(100) + "  \n" + clients(2, 900) + "9 x", kManager, articlesEcrits(100) + articles(3, 500) + "bad\n",
       clientsEcrits(100) + clients(2, 900) + "9 x", "Tableau pleinTableau plein"},
      {"manager, exactly 100 of each", articles(100), clients(100) + "\n\n", kManager, articlesEcrits(100),
       clientsEcrits(100), ""},
      // Record 101 is damaged: the table is not full, the record unreadable.
      {"manager, 100 articles and a damaged 101st", articles(100) + "101 1 2\n", kQuatreClients, kManager,
       articlesEcrits(100) + "101 1 2\n", kQuatreClientsEcrits, illisible(101, "donnee/articles.txt")},
  };
  for (const auto& c : cas) verifier(c);
}

TEST(Conservation, AFileReadToItsEndIsSavedWithNothingAdded) {
  const std::vector<Cas> cas = {
      {"trailing white space", kQuatreArticles + " \t\n\n\v\f\r\n  ", kQuatreClients + "\n \t \n", kManager,
       kQuatreArticlesEcrits, kQuatreClientsEcrits, ""},
      {"no line feed after the last record", "101 1 1.5 0.95", "1 12.5 0", kManager, "\t 101\t  1.00\t 1.50\t 0.95\n",
       "1 12.50 0\n", ""},
      {"empty files", "", "1 0 0", kManager, "", "1 0.00 0\n", ""},
      {"white space only", "\n\n   \n", "1 0 0\n", kManager, "", "1 0.00 0\n", ""},
      {"customer, trailing white space", kQuatreArticles, kQuatreClients + "   \n\n", kClient, kQuatreArticles,
       kQuatreClientsEcrits, ""},
  };
  for (const auto& c : cas) verifier(c);
}

TEST(Conservation, ASecondLoadAndSaveChangesNothingMore) {
  const std::string avant = kQuatreArticles + "105 0.25 0.30 l.75\n";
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
  if (symlink("/proc/self/mem", "donnee/client.txt") != 0) _exit(77);
}

TEST(Conservation, AFileThatCannotBeReadIsNotReplaced) {
  struct CasIllisible {
    const char* nom;
    std::string entree;
    std::string erreurs;
  };
  const std::vector<CasIllisible> cas = {
      {"manager", kManager,
       "fopen: Input/output error\n" + e2e::textes::chargementInterrompu("donnee/client.txt") +
           "fopen: No such file or directory\n" +
           e2e::session_responsable::echecSauvegarde("donnee/client.txt", "fichier ou répertoire introuvable")},
      // Without a customer table the visit cannot even start.
      {"customer", kClient,
       "fopen: Input/output error\n" + e2e::textes::chargementInterrompu("donnee/client.txt") +
           "\033[31mERREUR : Aucun client enregistré.\033[0m\n"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    e2e::Options options;
    options.preparer = clientsIllisibles;
    const auto r = lancer(donnees(kQuatreArticles, std::nullopt, kMdp), c.entree, options);
    if (r.statut == 77) GTEST_SKIP() << "cannot create a symbolic link here";
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, c.erreurs);
    EXPECT_EQ(r.sortie.find("Sauvegarde des clients effectuée."), std::string::npos);
    // Still the symbolic link.
    ASSERT_EQ(r.autres.size(), 1u);
    EXPECT_EQ(r.autres[0], "donnee/client.txt@");
    EXPECT_EQ(r.fichiers.count("donnee/client.txt.tmp"), 0u);
  }
}

// The same, in the process itself: a file that was loaded and then became
// unreadable before the save.
TEST(Conservation, AFileThatBecameUnreadableBeforeTheSaveIsNotReplaced) {
  e2e::DossierTemporaire d;
  d.ecrire("donnee/client.txt", kQuatreClients + "5 l 0\n");
  int num[TAILLE_MAX], etat[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  testing::internal::CaptureStderr();
  EXPECT_EQ(charger_clients(num, cagnotte, etat, TAILLE_MAX), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), illisible(5, "donnee/client.txt"));
  std::remove("donnee/client.txt");
  ASSERT_EQ(symlink("/proc/self/mem", "donnee/client.txt"), 0);
  testing::internal::CaptureStderr();
  Echec echec;
  EXPECT_EQ(sauvegarde_clients(num, cagnotte, etat, 4, ATTENTE_VERROU, &echec), -1);
  // No lock can be made beside /proc/self/mem.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fopen: No such file or directory\n");
  EXPECT_STREQ(causeEchec(echec), e2e::textes::kCauseIntrouvable.c_str());
  char cible[64] = {};
  EXPECT_EQ(readlink("donnee/client.txt", cible, sizeof cible - 1), 14);
  EXPECT_STREQ(cible, "/proc/self/mem");
  EXPECT_NE(access("donnee/client.txt.tmp", F_OK), 0);
}

}  // namespace
