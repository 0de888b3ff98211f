// A save applies the session's changes to the file as another session left
// it. Each case loads a table file (what the session loaded), gives the
// session's table as the session's operations left it, puts another
// content in the file (what other sessions saved meanwhile), saves, and
// compares the file byte for byte, through the real loader and saver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/messages.hpp"
#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"

namespace {

using e2e::DossierTemporaire;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

enum class Table { articles, clients };

struct CasFusion {
  const char* nom;
  Table table;
  std::string base;     // the file as the session loaded it
  std::string session;  // the session's table when it saves, one row a line ("%d %f %d" or "%d %f %f %f")
  std::optional<std::string> maintenant;  // the file when the session saves; nullopt: removed
  std::string attendu;                    // the file after the save
  std::vector<int> perdus = {};           // customers whose kitty change the save dropped
};
void PrintTo(const CasFusion& c, std::ostream* os) { *os << c.nom; }

// The customer table, loaded then given the session's rows.
struct Clients {
  int num[TAILLE_MAX]{}, etat[TAILLE_MAX]{};
  float cagnotte[TAILLE_MAX]{};
  int nb = 0;
  void charger() { nb = charger_clients(num, cagnotte, etat, TAILLE_MAX); }
  void poser(const std::string& lignes) {
    std::istringstream in(lignes);
    nb = 0;
    while (in >> num[nb] >> cagnotte[nb] >> etat[nb]) ++nb;
  }
  int sauver() const { return sauvegarde_clients(num, cagnotte, etat, nb); }
};

struct Articles {
  int ref[TAILLE_MAX]{};
  float poids[TAILLE_MAX]{}, volume[TAILLE_MAX]{}, prix[TAILLE_MAX]{};
  int nb = 0;
  void charger() { nb = chargementArticles(ref, poids, volume, prix, TAILLE_MAX); }
  void poser(const std::string& lignes) {
    std::istringstream in(lignes);
    nb = 0;
    while (in >> ref[nb] >> poids[nb] >> volume[nb] >> prix[nb]) ++nb;
  }
  int sauver() const { return sauvegardArticles(ref, poids, volume, prix, nb); }
};

// A line of each writer's format.
std::string client(int num, const char* cagnotte, int etat) {
  return std::to_string(num) + " " + cagnotte + " " + std::to_string(etat) + "\n";
}
std::string article(int ref, const char* poids, const char* volume, const char* prix) {
  return "\t " + std::to_string(ref) + "\t  " + poids + "\t " + volume + "\t " + prix + "\n";
}

// Customers first..last, each with a kitty of 1.00 and an active card.
std::string clientsNumerotes(int premier, int dernier) {
  std::string s;
  for (int i = premier; i <= dernier; ++i) s += client(i, "1.00", 0);
  return s;
}

class Fusion : public testing::TestWithParam<CasFusion> {};

template <class T>
std::string fusionner(const CasFusion& c, const char* chemin, const DossierTemporaire& d) {
  T t;
  d.ecrire(chemin, c.base);
  CaptureStderr();
  t.charger();
  t.poser(c.session);
  if (c.maintenant)
    d.ecrire(chemin, *c.maintenant);
  else
    std::remove(chemin);
  EXPECT_EQ(t.sauver(), 0);
  GetCapturedStderr();
  return d.lire(chemin);
}

TEST_P(Fusion, SavedFile) {
  const CasFusion& c = GetParam();
  DossierTemporaire d;
  if (c.table == Table::clients) {
    EXPECT_EQ(fusionner<Clients>(c, "donnee/client.txt", d), c.attendu);
    for (int num = -1; num <= 200; ++num) {
      const bool perdu = std::find(c.perdus.begin(), c.perdus.end(), num) != c.perdus.end();
      EXPECT_EQ(cagnotte_perdue(num), perdu) << "customer " << num;
    }
  } else {
    EXPECT_EQ(fusionner<Articles>(c, "donnee/articles.txt", d), c.attendu);
  }
}

const std::string kDeux = client(1, "10.00", 0) + client(2, "5.00", 0);

INSTANTIATE_TEST_SUITE_P(
    Regles, Fusion,
    testing::Values(
        // Alone: the bytes of the session's table, whatever it did.
        CasFusion{.nom = "AloneDeletedThenAddedAgainKeepsTheSessionsOrder",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "2 5.00 0\n1 0.00 0\n",
                  .maintenant = kDeux,
                  .attendu = client(2, "5.00", 0) + client(1, "0.00", 0)},
        CasFusion{.nom = "AloneTheUnchangedTableIsRewrittenInTheWritersLayout",
                  .table = Table::clients,
                  .base = "1 10 0\n2 5 0\n",
                  .session = "1 10 0\n2 5 0\n",
                  .maintenant = "1 10 0\n2 5 0\n",
                  .attendu = kDeux},

        // The kitty: the file's balance plus this session's net change.
        CasFusion{.nom = "KittyCreditedByBoth",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 11.11 0\n2 5.00 0\n",
                  .maintenant = client(1, "12.50", 0) + client(2, "5.00", 0),
                  .attendu = client(1, "13.61", 0) + client(2, "5.00", 0)},
        CasFusion{.nom = "KittyDebitedHereCreditedThere",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 4.00 0\n2 5.00 0\n",
                  .maintenant = client(1, "15.00", 0) + client(2, "5.00", 0),
                  .attendu = client(1, "9.00", 0) + client(2, "5.00", 0)},
        CasFusion{.nom = "KittyMovedThereOnlyIsKept",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = kDeux,
                  .maintenant = client(1, "10.00", 0) + client(2, "7.35", 0),
                  .attendu = client(1, "10.00", 0) + client(2, "7.35", 0)},
        // 84.635 is what a visit adding one unit of an article of 797.45
        // leaves of 4.89. In double precision the merge makes 219.635002,
        // saved 219.63; added in single precision it would make 219.63501,
        // saved 219.64.
        CasFusion{.nom = "KittyMergedInDoublePrecision",
                  .table = Table::clients,
                  .base = client(1, "4.89", 0),
                  .session = "1 84.635 0\n",
                  .maintenant = client(1, "139.89", 0),
                  .attendu = client(1, "219.63", 0)},
        CasFusion{.nom = "KittyToTheCentOverManyVisits",
                  .table = Table::clients,
                  .base = client(1, "0.00", 0),
                  .session = "1 0.33 0\n",
                  .maintenant = client(1, "0.67", 0),
                  .attendu = client(1, "1.00", 0)},

        // Fields: changed here, the session's value; else the file's.
        CasFusion{.nom = "CardSuspendedHereKittyCreditedThere",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 10.00 1\n2 5.00 0\n",
                  .maintenant = client(1, "12.00", 0) + client(2, "5.00", 0),
                  .attendu = client(1, "12.00", 1) + client(2, "5.00", 0)},
        CasFusion{.nom = "CardChangedByBothTheLaterSaveWins",
                  .table = Table::clients,
                  .base = client(1, "1.00", 1),
                  .session = "1 1.00 0\n",
                  .maintenant = client(1, "1.00", 7),
                  .attendu = client(1, "1.00", 0)},
        CasFusion{.nom = "ArticleFieldChangedByBothTheLaterSaveWins",
                  .table = Table::articles,
                  .base = article(7, "1.00", "2.00", "3.00"),
                  .session = "7 9 2 3\n",
                  .maintenant = article(7, "5.00", "2.00", "3.00"),
                  .attendu = article(7, "9.00", "2.00", "3.00")},
        CasFusion{.nom = "ArticleFieldsChangedApartAreBothKept",
                  .table = Table::articles,
                  .base = article(7, "1.00", "2.00", "3.00") + article(8, "1.00", "1.00", "1.00"),
                  .session = "7 9 2 3\n8 1 1 1\n",
                  .maintenant = article(7, "1.00", "2.00", "4.50") + article(8, "1.00", "6.00", "1.00"),
                  .attendu = article(7, "9.00", "2.00", "4.50") + article(8, "1.00", "6.00", "1.00")},

        // Added records.
        CasFusion{.nom = "AddedThereAndAddedHereBothStay",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 10.00 0\n2 5.00 0\n6 0.00 0\n",
                  .maintenant = kDeux + client(5, "0.00", 0),
                  .attendu = kDeux + client(5, "0.00", 0) + client(6, "0.00", 0)},
        CasFusion{.nom = "AddedByBothUnderOneKeyTheSessionsValuesReplaceTheOther",
                  .table = Table::articles,
                  .base = article(1, "1.00", "1.00", "1.00"),
                  .session = "1 1 1 1\n50 2 2 2\n51 3 3 3\n",
                  .maintenant = article(1, "1.00", "1.00", "1.00") + article(50, "9.00", "9.00", "9.00") +
                                article(52, "4.00", "4.00", "4.00"),
                  .attendu = article(1, "1.00", "1.00", "1.00") + article(50, "2.00", "2.00", "2.00") +
                             article(52, "4.00", "4.00", "4.00") + article(51, "3.00", "3.00", "3.00")},

        // Deleted records.
        CasFusion{.nom = "DeletedHereChangedThereStaysDeleted",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 10.00 0\n",
                  .maintenant = client(1, "10.00", 0) + client(2, "8.00", 1),
                  .attendu = client(1, "10.00", 0)},
        CasFusion{.nom = "DeletedThereCreditedHereStaysDeletedAndIsReported",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 10.00 0\n2 6.00 0\n",
                  .maintenant = client(1, "10.00", 0),
                  .attendu = client(1, "10.00", 0),
                  .perdus = {2}},
        CasFusion{.nom = "DeletedThereUnchangedHereIsNotReported",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = kDeux,
                  .maintenant = client(2, "5.00", 0),
                  .attendu = client(2, "5.00", 0)},
        CasFusion{.nom = "DeletedThereCardChangedHereStaysDeleted",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 10.00 0\n2 5.00 1\n",
                  .maintenant = client(1, "10.00", 0),
                  .attendu = client(1, "10.00", 0)},
        CasFusion{.nom = "DeletedOnBothSides",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 10.00 0\n",
                  .maintenant = client(1, "10.00", 0),
                  .attendu = client(1, "10.00", 0)},
        // A file that vanished is not a table emptied: it is written anew.
        CasFusion{.nom = "FileRemovedMeanwhileIsWrittenAnewFromTheSession",
                  .table = Table::clients,
                  .base = kDeux,
                  .session = "1 11.00 0\n2 5.00 0\n3 0.00 0\n",
                  .maintenant = std::nullopt,
                  .attendu = client(1, "11.00", 0) + client(2, "5.00", 0) + client(3, "0.00", 0)},

        // A key present several times: matched by rank among its records.
        CasFusion{.nom = "DuplicateKeysMatchByRank",
                  .table = Table::clients,
                  .base = client(3, "1.00", 0) + client(3, "2.00", 0),
                  .session = "3 2.00 0\n3 2.00 0\n",
                  .maintenant = client(3, "1.00", 0) + client(3, "2.50", 0),
                  .attendu = client(3, "2.00", 0) + client(3, "2.50", 0)},
        CasFusion{.nom = "DuplicateKeyAddedThereAfterTheLoadedOne",
                  .table = Table::clients,
                  .base = client(3, "1.00", 0),
                  .session = "3 1.50 0\n",
                  .maintenant = client(3, "1.00", 0) + client(3, "9.00", 1),
                  .attendu = client(3, "1.50", 0) + client(3, "9.00", 1)},

        // The unread part is the current file's, byte for byte.
        CasFusion{.nom = "TheUnreadPartIsTheFileNows",
                  .table = Table::clients,
                  .base = client(1, "1.00", 0) + "XX old\n",
                  .session = "1 3.00 0\n",
                  .maintenant = client(1, "1.00", 0) + client(2, "2.00", 0) + "YY  new garbage\n 9 9 9\n",
                  .attendu = client(1, "3.00", 0) + client(2, "2.00", 0) + "YY  new garbage\n 9 9 9\n"},
        CasFusion{.nom = "RecordsPastTheCapacityAreKeptAsTheUnreadPart",
                  .table = Table::clients,
                  .base = clientsNumerotes(1, 2),
                  .session = "1 2.00 0\n2 1.00 0\n",
                  .maintenant = clientsNumerotes(1, 101),
                  .attendu = client(1, "2.00", 0) + clientsNumerotes(2, 100) + client(101, "1.00", 0)},

        // A merged table longer than a table's capacity is written whole.
        CasFusion{.nom = "AMergedTablePastTheCapacityIsWrittenWhole",
                  .table = Table::clients,
                  .base = clientsNumerotes(1, 40),
                  .session = clientsNumerotes(1, 40) +
                             [] {
                               std::string s;
                               for (int i = 141; i <= 200; ++i) s += std::to_string(i) + " 0 0\n";
                               return s;
                             }(),
                  .maintenant = clientsNumerotes(1, 100),
                  .attendu = clientsNumerotes(1, 100) +
                             [] {
                               std::string s;
                               for (int i = 141; i <= 200; ++i) s += client(i, "0.00", 0);
                               return s;
                             }()}),
    [](const testing::TestParamInfo<CasFusion>& i) { return std::string(i.param.nom); });

// A session that saves twice counts its changes once: the second save takes
// the first for this session's own, not for another session's.
TEST(FusionRepetee, ASecondSaveDoesNotCountTheFirstAgain) {
  DossierTemporaire d;
  d.ecrire("donnee/client.txt", kDeux);
  Clients t;
  CaptureStderr();
  t.charger();
  t.cagnotte[0] = 12.0f;  // +2.00 here
  d.ecrire("donnee/client.txt", client(1, "11.00", 0) + client(2, "5.00", 0) + client(9, "0.00", 0));
  ASSERT_EQ(t.sauver(), 0);
  EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "13.00", 0) + client(2, "5.00", 0) + client(9, "0.00", 0));
  ASSERT_EQ(t.sauver(), 0);
  GetCapturedStderr();
  EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "13.00", 0) + client(2, "5.00", 0) + client(9, "0.00", 0));
}

// Each save of a session counts only what the session changed since its
// last save: the kitty moves by the change since then, and a field the
// session changed before the first save and left since takes another
// session's later value. Between the two saves, another session changes
// the file each time.
TEST(FusionRepetee, EachSaveCountsOnlyWhatChangedSinceTheLast) {
  {
    SCOPED_TRACE("customers");
    DossierTemporaire d;
    d.ecrire("donnee/client.txt", kDeux);
    Clients t;
    t.charger();
    t.cagnotte[0] = 12.0f;                                                        // +2.00 here
    d.ecrire("donnee/client.txt", client(1, "11.00", 0) + client(2, "5.00", 0));  // +1.00 there
    ASSERT_EQ(t.sauver(), 0);
    EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "13.00", 0) + client(2, "5.00", 0));
    t.cagnotte[0] = 12.5f;                                                        // +0.50 here since the save
    t.etat[1] = 1;                                                                // and a card suspended
    d.ecrire("donnee/client.txt", client(1, "13.25", 0) + client(2, "5.00", 0));  // +0.25 there
    ASSERT_EQ(t.sauver(), 0);
    EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "13.75", 0) + client(2, "5.00", 1));
  }
  {
    SCOPED_TRACE("articles");
    DossierTemporaire d;
    d.ecrire("donnee/articles.txt", article(101, "1.00", "2.00", "3.00") + article(102, "4.00", "5.00", "6.00"));
    Articles t;
    t.charger();
    t.prix[0] = 3.5f;  // here
    d.ecrire("donnee/articles.txt", article(101, "1.50", "2.00", "3.00") + article(102, "4.00", "5.00", "6.00"));
    ASSERT_EQ(t.sauver(), 0);
    EXPECT_EQ(d.lire("donnee/articles.txt"),
              article(101, "1.50", "2.00", "3.50") + article(102, "4.00", "5.00", "6.00"));
    t.volume[0] = 2.5f;  // here since the save; the price as the first save left it
    d.ecrire("donnee/articles.txt", article(101, "1.50", "2.00", "4.00") + article(102, "4.25", "5.00", "6.00"));
    ASSERT_EQ(t.sauver(), 0);
    EXPECT_EQ(d.lire("donnee/articles.txt"),
              article(101, "1.50", "2.50", "4.00") + article(102, "4.25", "5.00", "6.00"));
  }
}

// The numbers that begin the lines of a file's unread part are taken: a
// save keeps that part, so they are still taken after it, and after the
// next one also those the unread part holds by then.
TEST(FusionRepetee, TheUnreadPartsNumbersAreStillTakenAfterASave) {
  DossierTemporaire d;
  const std::string illisibles = "7 illisible 0\n8 2.00 0\n";
  d.ecrire("donnee/client.txt", client(1, "1.00", 0) + illisibles);
  d.ecrire("donnee/articles.txt", article(101, "1.00", "2.00", "3.00") + "105 x\n106 1 1 1\n");
  Clients c;
  Articles a;
  CaptureStderr();
  c.charger();
  a.charger();
  GetCapturedStderr();
  ASSERT_EQ(c.nb, 1);
  ASSERT_EQ(a.nb, 1);
  const auto verifier = [&](const std::vector<int>& clientsPris, const char* quand) {
    SCOPED_TRACE(quand);
    for (const int num : clientsPris) EXPECT_TRUE(numeroClientPris(num, c.num, c.nb)) << num;
    EXPECT_FALSE(numeroClientPris(10, c.num, c.nb));
    for (const int ref : {101, 105, 106}) EXPECT_TRUE(referencePrise(ref, a.ref, a.nb)) << ref;
    EXPECT_FALSE(referencePrise(107, a.ref, a.nb));
  };
  verifier({1, 7, 8}, "loaded");
  ASSERT_EQ(c.sauver(), 0);
  ASSERT_EQ(a.sauver(), 0);
  verifier({1, 7, 8}, "saved once");
  d.ecrire("donnee/client.txt", client(1, "1.00", 0) + illisibles + "9 0 0\n");
  ASSERT_EQ(c.sauver(), 0);
  ASSERT_EQ(a.sauver(), 0);
  verifier({1, 7, 8, 9}, "saved twice");
  EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "1.00", 0) + illisibles + "9 0 0\n");
}

// What a session loaded in one directory says nothing of another's file:
// there, every row of the session's table is one it added.
TEST(FusionRepetee, ASnapshotBelongsToTheDirectoryItWasTakenIn) {
  Clients t;
  {
    DossierTemporaire d;
    d.ecrire("donnee/client.txt", kDeux);
    CaptureStderr();
    t.charger();
    GetCapturedStderr();
  }
  DossierTemporaire autre;
  autre.ecrire("donnee/client.txt", client(7, "1.00", 0));
  ASSERT_EQ(t.sauver(), 0);
  EXPECT_EQ(autre.lire("donnee/client.txt"), client(7, "1.00", 0) + kDeux);
}

/* ==== A file that vanished ==== */

// Loads `base` from `chemin` into a table T, gives it the session's rows,
// removes the file, and saves.
template <class T>
int sauverApresDisparition(const char* chemin, const std::string& base, const std::string& session) {
  T t;
  e2e::ecrireFichier(chemin, base);
  t.charger();
  t.poser(session);
  std::remove(chemin);
  return t.sauver();
}

// A file this session loaded and that is gone at its save was not emptied
// by another session: the save writes the session's whole table anew, and
// says so, once; a customer's credit is then saved, not dropped.

TEST(FichierDisparu, IsWrittenAnewFromTheSessionsWholeTable) {
  struct Cas {
    const char* fichier;
    std::string base, session, attendu;
    int (*sauver)(const char* chemin, const std::string& base, const std::string& session);
  };
  const Cas cas[] = {
      {.fichier = "donnee/client.txt",
       .base = kDeux,
       .session = "1 11.00 0\n2 5.00 1\n3 0.00 0\n",
       .attendu = client(1, "11.00", 0) + client(2, "5.00", 1) + client(3, "0.00", 0),
       .sauver = sauverApresDisparition<Clients>},
      {.fichier = "donnee/articles.txt",
       .base = article(101, "1.00", "2.00", "3.00"),
       .session = "101 1 2 3.5\n102 4 5 6\n",
       .attendu = article(101, "1.00", "2.00", "3.50") + article(102, "4.00", "5.00", "6.00"),
       .sauver = sauverApresDisparition<Articles>},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.fichier);
    DossierTemporaire d;
    CaptureStderr();
    EXPECT_EQ(c.sauver(c.fichier, c.base, c.session), 0);
    EXPECT_EQ(GetCapturedStderr(),
              "Attention : " + std::string(c.fichier) + " avait disparu ; il est recréé à partir de cette session.\n");
    EXPECT_EQ(d.lire(c.fichier), c.attendu);
  }
  for (int num = 1; num <= 3; ++num) EXPECT_FALSE(cagnotte_perdue(num)) << "customer " << num;
}

// A file the session could not load has not vanished: what the session
// added is saved, without a word.
TEST(FichierDisparu, AFileNeverLoadedHasNotVanished) {
  DossierTemporaire d;
  Clients t;
  CaptureStderr();
  t.charger();
  GetCapturedStderr();
  ASSERT_EQ(t.nb, -1);
  t.poser("4 0.00 0\n");
  CaptureStderr();
  EXPECT_EQ(t.sauver(), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(d.lire("donnee/client.txt"), client(4, "0.00", 0));
}

/* ==== Where the snapshot belongs ==== */

// What other sessions saved meanwhile: customer 1 credited with 2.00, and
// customer 9 registered.
const std::string kAutres = client(1, "12.00", 0) + client(2, "5.00", 0) + client(9, "0.00", 0);

// This session: customer 1 credited with 0.40, customer 5 registered.
void changer(Clients& t) {
  t.cagnotte[0] = 10.40f;
  t.num[t.nb] = 5;
  t.cagnotte[t.nb] = 0.0f;
  t.etat[t.nb++] = 0;
}

// The working directory renamed between the load and the save: donnee/ is
// the same directory, and the save merges into what the others left.
TEST(Instantane, ARenamedDirectoryKeepsItsSnapshot) {
  DossierTemporaire d;
  d.ecrire("donnee/client.txt", kDeux);
  Clients t;
  t.charger();
  changer(t);
  d.ecrire("donnee/client.txt", kAutres);
  const std::filesystem::path renomme = d.chemin().string() + "-renomme";
  std::filesystem::rename(d.chemin(), renomme);
  const int resultat = t.sauver();
  std::filesystem::rename(renomme, d.chemin());
  EXPECT_EQ(resultat, 0);
  EXPECT_EQ(d.lire("donnee/client.txt"),
            client(1, "12.40", 0) + client(2, "5.00", 0) + client(9, "0.00", 0) + client(5, "0.00", 0));
}

// A save with no snapshot of its file loaded nothing of it: every row of
// the file stays, and every row of the session's table is one it added. An
// added row under a key the file holds takes that row's place, as when two
// sessions add one key; the others come after the file's rows.
TEST(Instantane, ASaveWhoseSnapshotIsMissingKeepsEveryRowOfTheFile) {
  struct Cas {
    const char* nom;
    void (*entre)();  // between the load and the save
  };
  const Cas cas[] = {
      // donnee/ replaced by another directory of that name.
      {.nom = "AnotherDonneeDirectory",
       .entre =
           [] {
             std::filesystem::rename("donnee", "ancien");
             std::filesystem::create_directory("donnee");
           }},
      // The last snapshot taken in another directory.
      {.nom = "LoadedElsewhereSince",
       .entre =
           [] {
             DossierTemporaire ailleurs;
             ailleurs.ecrire("donnee/client.txt", kDeux);
             Clients autre;
             autre.charger();
           }},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d;
    d.ecrire("donnee/client.txt", kDeux);
    Clients t;
    t.charger();
    changer(t);
    c.entre();
    d.ecrire("donnee/client.txt", kAutres);
    CaptureStderr();
    EXPECT_EQ(t.sauver(), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(d.lire("donnee/client.txt"),
              client(1, "10.40", 0) + client(2, "5.00", 0) + client(9, "0.00", 0) + client(5, "0.00", 0));
  }
}

/* ==== What a save reports ==== */

struct CasSignalement {
  const char* nom;
  Table table;
  std::string base, session, maintenant;
  std::string attendu;             // the file after the save
  std::vector<Conflit> quoi = {};  // what the save reports, in the file's order
  std::vector<int> cles = {};      // of which records
};
void PrintTo(const CasSignalement& c, std::ostream* os) { *os << c.nom; }

class Signalement : public testing::TestWithParam<CasSignalement> {};

TEST_P(Signalement, SavedFileAndReport) {
  const CasSignalement& c = GetParam();
  DossierTemporaire d;
  const CasFusion fusion{.nom = c.nom,
                         .table = c.table,
                         .base = c.base,
                         .session = c.session,
                         .maintenant = c.maintenant,
                         .attendu = c.attendu};
  const bool clients = c.table == Table::clients;
  EXPECT_EQ(clients ? fusionner<Clients>(fusion, "donnee/client.txt", d)
                    : fusionner<Articles>(fusion, "donnee/articles.txt", d),
            c.attendu);
  const Signalements& s = clients ? signalements_clients() : signalementsArticles();
  ASSERT_EQ(s.nb, static_cast<int>(c.quoi.size()));
  for (int k = 0; k < s.nb; ++k) {
    EXPECT_EQ(s.quoi[k], c.quoi[static_cast<std::size_t>(k)]) << k;
    EXPECT_EQ(s.cle[k], c.cles[static_cast<std::size_t>(k)]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rapports, Signalement,
    testing::Values(
        CasSignalement{.nom = "NothingMetNothingSaid",
                       .table = Table::articles,
                       .base = article(7, "1.00", "2.00", "3.00"),
                       .session = "7 1 2 4\n",
                       .maintenant = article(7, "1.00", "2.00", "3.00"),
                       .attendu = article(7, "1.00", "2.00", "4.00")},
        CasSignalement{.nom = "FieldsChangedApartAreNotSaid",
                       .table = Table::articles,
                       .base = article(7, "1.00", "2.00", "3.00"),
                       .session = "7 1 2 4\n",
                       .maintenant = article(7, "9.00", "2.00", "3.00"),
                       .attendu = article(7, "9.00", "2.00", "4.00")},
        CasSignalement{.nom = "OneFieldChangedByBothToOneValueIsNotSaid",
                       .table = Table::articles,
                       .base = article(7, "1.00", "2.00", "3.00"),
                       .session = "7 1 2 4\n",
                       .maintenant = article(7, "1.00", "2.00", "4.00"),
                       .attendu = article(7, "1.00", "2.00", "4.00")},
        CasSignalement{.nom = "OneFieldChangedByBothIsSaid",
                       .table = Table::articles,
                       .base = article(7, "1.00", "2.00", "3.00") + article(8, "1.00", "1.00", "1.00"),
                       .session = "7 1 2 4\n8 1 1 1\n",
                       .maintenant = article(7, "1.00", "2.00", "5.00") + article(8, "1.00", "1.00", "1.00"),
                       .attendu = article(7, "1.00", "2.00", "4.00") + article(8, "1.00", "1.00", "1.00"),
                       .quoi = {Conflit::remplacee},
                       .cles = {7}},
        CasSignalement{.nom = "OneKeyAddedByBothIsSaidWhenTheValuesDiffer",
                       .table = Table::articles,
                       .base = article(1, "1.00", "1.00", "1.00"),
                       .session = "1 1 1 1\n50 9 9 9\n51 3 3 3\n",
                       .maintenant = article(1, "1.00", "1.00", "1.00") + article(50, "2.00", "2.00", "2.00") +
                                     article(51, "3.00", "3.00", "3.00"),
                       .attendu = article(1, "1.00", "1.00", "1.00") + article(50, "9.00", "9.00", "9.00") +
                                  article(51, "3.00", "3.00", "3.00"),
                       .quoi = {Conflit::remplacee},
                       .cles = {50}},
        CasSignalement{.nom = "AChangeToADeletedArticleIsSaid",
                       .table = Table::articles,
                       .base = article(7, "1.00", "2.00", "3.00") + article(8, "1.00", "1.00", "1.00"),
                       .session = "7 1 2 3\n8 1 1 2\n",
                       .maintenant = article(7, "1.00", "2.00", "3.00"),
                       .attendu = article(7, "1.00", "2.00", "3.00"),
                       .quoi = {Conflit::supprimee},
                       .cles = {8}},
        CasSignalement{.nom = "ACardChangedByBothIsSaid",
                       .table = Table::clients,
                       .base = kDeux,
                       .session = "1 10.00 1\n2 5.00 0\n",
                       .maintenant = client(1, "10.00", 7) + client(2, "5.00", 0),
                       .attendu = client(1, "10.00", 1) + client(2, "5.00", 0),
                       .quoi = {Conflit::remplacee},
                       .cles = {1}},
        // Kitties move by sums: both credits are kept, nothing replaced.
        CasSignalement{.nom = "KittiesCreditedByBothAreNotSaid",
                       .table = Table::clients,
                       .base = kDeux,
                       .session = "1 11.00 0\n2 5.00 0\n",
                       .maintenant = client(1, "12.00", 0) + client(2, "5.00", 0),
                       .attendu = client(1, "13.00", 0) + client(2, "5.00", 0)},
        CasSignalement{.nom = "ACardChangedOnADeletedCustomerIsSaid",
                       .table = Table::clients,
                       .base = kDeux,
                       .session = "1 10.00 0\n2 5.00 1\n",
                       .maintenant = client(1, "10.00", 0),
                       .attendu = client(1, "10.00", 0),
                       .quoi = {Conflit::supprimee},
                       .cles = {2}},
        // A deduction of 5.00 against a balance another session had brought
        // down to 1.00 would leave -4.00: refused, the file's balance kept,
        // the card state still merged.
        CasSignalement{.nom = "ABalanceTakenBelowZeroIsRefused",
                       .table = Table::clients,
                       .base = kDeux,
                       .session = "1 5.00 1\n2 5.00 0\n",
                       .maintenant = client(1, "1.00", 0) + client(2, "5.00", 0),
                       .attendu = client(1, "1.00", 1) + client(2, "5.00", 0),
                       .quoi = {Conflit::refusee},
                       .cles = {1}},
        // A balance the file holds below 0, edited by hand, may be raised.
        CasSignalement{.nom = "ANegativeBalanceOfTheFileMayBeRaised",
                       .table = Table::clients,
                       .base = client(1, "-3.00", 0),
                       .session = "1 -2.50 0\n",
                       .maintenant = client(1, "-3.00", 0),
                       .attendu = client(1, "-2.50", 0)}),
    [](const testing::TestParamInfo<CasSignalement>& i) { return std::string(i.param.nom); });

/* ==== A deduction made against the file ==== */

// The customer table of a visit of customer 1, loaded from `base`, with its
// kitty credited by `credit` since.
Clients visite(const DossierTemporaire& d, const std::string& base, float credit) {
  Clients t;
  d.ecrire("donnee/client.txt", base);
  t.charger();
  t.cagnotte[0] += credit;
  return t;
}

TEST(DeductionDuFichier, CountsTheFileNowAndTheVisitsCredits) {
  struct Cas {
    const char* nom;
    std::string maintenant;  // the file when the visit checks out
    float montant;
    Deduction resultat;
    std::string apres;  // the file afterwards
    float cagnotte;     // the visit's kitty afterwards
    int etatVu;         // the card state the look at the checkout reads
  };
  // The visit loaded 10.00 and credited 0.40; another session credited 2.00.
  const std::string autre = client(1, "12.00", 0) + client(2, "5.00", 0);
  const Cas cas[] = {
      {.nom = "TheWholeBalanceLeavesZero",
       .maintenant = autre,
       .montant = 12.40f,
       .resultat = Deduction::faite,
       .apres = client(1, "0.00", 0) + client(2, "5.00", 0),
       .cagnotte = 0.0f,
       .etatVu = 0},
      {.nom = "APart",
       .maintenant = autre,
       .montant = 2.40f,
       .resultat = Deduction::faite,
       .apres = client(1, "10.00", 0) + client(2, "5.00", 0),
       .cagnotte = 10.0f,
       .etatVu = 0},
      {.nom = "ACentTooMuch",
       .maintenant = autre,
       .montant = 12.41f,
       .resultat = Deduction::insuffisante,
       .apres = autre,
       .cagnotte = 10.40f,
       .etatVu = 0},
      {.nom = "DeletedMeanwhile",
       .maintenant = client(2, "5.00", 0),
       .montant = 0.0f,
       .resultat = Deduction::clientAbsent,
       .apres = client(2, "5.00", 0),
       .cagnotte = 10.40f,
       .etatVu = -1},
      // A card state changed meanwhile stays so; only the kitty is written.
      {.nom = "OnlyTheKittyIsWritten",
       .maintenant = client(1, "12.00", 2) + client(2, "6.00", 0),
       .montant = 0.40f,
       .resultat = Deduction::faite,
       .apres = client(1, "12.00", 2) + client(2, "6.00", 0),
       .cagnotte = 12.0f,
       .etatVu = 2},
      // A card suspended meanwhile keeps its kitty.
      {.nom = "SuspendedMeanwhile",
       .maintenant = client(1, "12.00", 1) + client(2, "6.00", 0),
       .montant = 0.40f,
       .resultat = Deduction::suspendue,
       .apres = client(1, "12.00", 1) + client(2, "6.00", 0),
       .cagnotte = 10.40f,
       .etatVu = 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d;
    Clients t = visite(d, kDeux, 0.40f);
    d.ecrire("donnee/client.txt", c.maintenant);
    // The look at the checkout: the file's 12.00 and the visit's 0.40; the
    // visit's own when the customer is gone.
    // The card state is the file's, the visit's own when it cannot tell.
    float vue = t.cagnotte[0];
    int etat = -1;
    const bool present = c.resultat != Deduction::clientAbsent;
    EXPECT_EQ(cagnotte_actuelle(1, t.num, t.cagnotte, t.nb, &vue, &etat), present);
    EXPECT_EQ(centimes(vue), present ? 1240.0 : 1040.0);
    EXPECT_EQ(etat, c.etatVu);
    EXPECT_EQ(deduire_du_fichier(1, t.num, t.cagnotte, t.nb, c.montant), c.resultat);
    EXPECT_EQ(d.lire("donnee/client.txt"), c.apres);
    EXPECT_EQ(centimes(t.cagnotte[0]), centimes(c.cagnotte));
    // Made, it leaves nothing for the session to save.
    EXPECT_EQ(clients_modifies(t.num, t.cagnotte, t.etat, t.nb), c.resultat != Deduction::faite);
  }
}

// Once made, the deduction and the credits it counted are the session's
// starting point: the save at the end of the visit applies them once, over
// what others saved since.
TEST(DeductionDuFichier, TheSaveAtTheEndOfTheVisitDoesNotApplyItAgain) {
  DossierTemporaire d;
  Clients t = visite(d, kDeux, 0.40f);
  ASSERT_EQ(deduire_du_fichier(1, t.num, t.cagnotte, t.nb, 4.40f), Deduction::faite);
  EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "6.00", 0) + client(2, "5.00", 0));
  d.ecrire("donnee/client.txt", client(1, "7.00", 0) + client(2, "5.00", 0));  // another visit's 1.00
  ASSERT_EQ(t.sauver(), 0);
  EXPECT_EQ(d.lire("donnee/client.txt"), client(1, "7.00", 0) + client(2, "5.00", 0));
}

// A deduction refused by its decision is no failure: nothing is handed
// back as a cause, and the file is as it was.
TEST(DeductionDuFichier, ARefusedDeductionRecordsNoFailure) {
  DossierTemporaire d;
  Clients t = visite(d, kDeux, 0.40f);
  Echec echec;
  EXPECT_EQ(deduire_du_fichier(1, t.num, t.cagnotte, t.nb, 99.0f, ATTENTE_VERROU, &echec), Deduction::insuffisante);
  EXPECT_EQ(echec, Echec{});
  EXPECT_EQ(d.lire("donnee/client.txt"), kDeux);
}

// A lock held past the wait: the deduction is not made, the file and the
// table as they were, the failure handed back saying why.
TEST(DeductionDuFichier, ALockHeldElsewhereMakesItFail) {
  DossierTemporaire d;
  Clients t = visite(d, kDeux, 0.40f);
  e2e::DetenteurVerrou detenteur(d.chemin() / "donnee/client.txt.lock");
  Echec echec;
  EXPECT_EQ(deduire_du_fichier(1, t.num, t.cagnotte, t.nb, 1.0f, std::chrono::milliseconds(100), &echec),
            Deduction::echouee);
  EXPECT_EQ(echec.erreur, EAGAIN);
  EXPECT_STREQ(causeEchec(echec), "une autre session l'enregistre");
  detenteur.tuer();
  EXPECT_EQ(d.lire("donnee/client.txt"), kDeux);
  EXPECT_EQ(centimes(t.cagnotte[0]), 1040.0);
}

}  // namespace
