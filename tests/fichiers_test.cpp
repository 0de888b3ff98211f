// The table files and the look-ups, as unit
// tests of the core in a fresh temporary working directory.
//
// Plan:
// - readers: a record across two lines, a malformed third record (two rows
//   and the warning naming record 3 and the file), nan, infinity and an
//   out-of-range integer as malformed records, exactly 100 records (no
//   message) and 101 ("Tableau plein" once, no line feed), an empty file, a
//   file of white space, trailing blank lines (no warning), a missing file
//   (the perror text, -1, columns untouched), a card state of 7 kept;
// - writers: the two layouts byte for byte (1.5 written as 1.50), a count of
//   0 or -1 (an empty file), no temporary file left, a file read to its end
//   saved with nothing added, the unread part kept after the rows;
// - look-ups: counts of 0 and below give -1 without reading the column, a
//   key present twice gives its first row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "support/dossier.hpp"
#include "support/textes.hpp"

namespace {

using e2e::DossierTemporaire;
using e2e::textes::illisible;
using e2e::textes::kFopenAbsent;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const char kArticles[] = "donnee/articles.txt";
const char kClients[] = "donnee/client.txt";

/* ==== Tables with their load and save ==== */

struct Articles {
  int ref[TAILLE_MAX];
  float poids[TAILLE_MAX], volume[TAILLE_MAX], prix[TAILLE_MAX];
  int n = -99;
  std::string erreurs;

  Articles() {
    for (int i = 0; i < TAILLE_MAX; ++i) {
      ref[i] = -7;
      poids[i] = volume[i] = prix[i] = -7.0f;
    }
  }
  void charger() {
    CaptureStderr();
    n = chargementArticles(ref, poids, volume, prix, TAILLE_MAX);
    erreurs = GetCapturedStderr();
  }
  int sauver(int nb) {
    CaptureStderr();
    const int resultat = sauvegardArticles(ref, poids, volume, prix, nb);
    erreurs = GetCapturedStderr();
    return resultat;
  }
};

struct Clients {
  int num[TAILLE_MAX], etat[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  int n = -99;
  std::string erreurs;

  Clients() {
    for (int i = 0; i < TAILLE_MAX; ++i) {
      num[i] = etat[i] = -7;
      cagnotte[i] = -7.0f;
    }
  }
  void charger() {
    CaptureStderr();
    n = charger_clients(num, cagnotte, etat, TAILLE_MAX);
    erreurs = GetCapturedStderr();
  }
  int sauver(int nb) {
    CaptureStderr();
    const int resultat = sauvegarde_clients(num, cagnotte, etat, nb);
    erreurs = GetCapturedStderr();
    return resultat;
  }
};

std::string articlesNumerotes(int nombre) {
  std::string s;
  for (int i = 1; i <= nombre; ++i) s += std::to_string(i) + " 1.00 2.00 3.00\n";
  return s;
}

std::string clientsNumerotes(int nombre) {
  std::string s;
  for (int i = 1; i <= nombre; ++i) s += std::to_string(i) + " 0.50 0\n";
  return s;
}

// The entries of donnee/ (so a temporary file left behind shows).
std::vector<std::string> entrees(const DossierTemporaire& d) {
  std::vector<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(d.chemin() / "donnee"))
    noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

/* ==== Article reader ==== */

TEST(FichierArticles, ReadsRecordsWhateverTheWhiteSpace) {
  DossierTemporaire d;
  d.ecrire(kArticles, "\t 101\t  1.00\t 1.50\t 0.95\n102 1.5 1.6 1.29\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(a.ref[0], 101);
  EXPECT_EQ(a.poids[0], 1.0f);
  EXPECT_EQ(a.volume[0], 1.5f);
  EXPECT_EQ(a.prix[0], 0.95f);
  EXPECT_EQ(a.ref[1], 102);
  EXPECT_EQ(a.poids[1], 1.5f);
  EXPECT_EQ(a.volume[1], 1.6f);
  EXPECT_EQ(a.prix[1], 1.29f);
  EXPECT_EQ(a.ref[2], -7);  // nothing stored past the count
}

TEST(FichierArticles, RecordAcrossTwoLines) {
  DossierTemporaire d;
  d.ecrire(kArticles, "101\n1.00 1.50 0.95\n102 2\n\n3\n\t4\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(a.ref[0], 101);
  EXPECT_EQ(a.prix[0], 0.95f);
  EXPECT_EQ(a.ref[1], 102);
  EXPECT_EQ(a.poids[1], 2.0f);
  EXPECT_EQ(a.volume[1], 3.0f);
  EXPECT_EQ(a.prix[1], 4.0f);
}

TEST(FichierArticles, MalformedThirdRecord) {
  DossierTemporaire d;
  d.ecrire(kArticles, "1 1 1 1\n2 2 2 2\n3 3 3 x\n4 4 4 4\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.erreurs, illisible(3, kArticles));
  EXPECT_EQ(a.ref[1], 2);
  EXPECT_EQ(a.ref[2], -7);
}

TEST(FichierArticles, NanInfinityAndOutOfRangeReferenceAreMalformed) {
  const char* mauvais[] = {"3 nan 1 1\n", "3 1 inf 1\n", "3 1 1 -infinity\n", "99999999999 1 1 1\n",
                           "-2147483649 1 1 1\n", "3 1 1 1e40\n", "x 1 1 1\n"};
  for (const char* m : mauvais) {
    DossierTemporaire d;
    d.ecrire(kArticles, std::string("1 1 1 1\n2 2 2 2\n") + m + "4 4 4 4\n");
    Articles a;
    a.charger();
    EXPECT_EQ(a.n, 2) << m;
    EXPECT_EQ(a.erreurs, illisible(3, kArticles)) << m;
  }
}

TEST(FichierArticles, ExtremeReferencesAreRead) {
  DossierTemporaire d;
  d.ecrire(kArticles, "2147483647 1 1 1\n-2147483648 1 1 1\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(a.ref[0], 2147483647);
  EXPECT_EQ(a.ref[1], -2147483647 - 1);
}

TEST(FichierArticles, IncompleteLastRecordIsMalformed) {
  DossierTemporaire d;
  d.ecrire(kArticles, "1 1 1 1\n2 2 2\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 1);
  EXPECT_EQ(a.erreurs, illisible(2, kArticles));
}

TEST(FichierArticles, ExactlyOneHundredRecords) {
  DossierTemporaire d;
  d.ecrire(kArticles, articlesNumerotes(100));
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 100);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(a.ref[99], 100);
}

TEST(FichierArticles, OneHundredAndOneRecords) {
  DossierTemporaire d;
  d.ecrire(kArticles, articlesNumerotes(101));
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 100);
  EXPECT_EQ(a.erreurs, "Tableau plein");
  EXPECT_EQ(a.ref[99], 100);
}

TEST(FichierArticles, OneHundredAndTwoRecordsStillOneMessage) {
  DossierTemporaire d;
  d.ecrire(kArticles, articlesNumerotes(102));
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 100);
  EXPECT_EQ(a.erreurs, "Tableau plein");
}

// An incomplete record after the hundredth is a malformed record, not a
// further complete one.
TEST(FichierArticles, MalformedRecordAfterOneHundred) {
  DossierTemporaire d;
  d.ecrire(kArticles, articlesNumerotes(100) + "101 1 1\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 100);
  EXPECT_EQ(a.erreurs, illisible(101, kArticles));
}

TEST(FichierArticles, EmptyFile) {
  DossierTemporaire d;
  d.ecrire(kArticles, "");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 0);
  EXPECT_EQ(a.erreurs, "");
}

TEST(FichierArticles, FileOfWhiteSpace) {
  DossierTemporaire d;
  d.ecrire(kArticles, "\n\n \t \n\r\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 0);
  EXPECT_EQ(a.erreurs, "");
}

TEST(FichierArticles, TrailingBlankLinesAreNoRecord) {
  DossierTemporaire d;
  d.ecrire(kArticles, "1 1 1 1\n\n\n   \t\n\n");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 1);
  EXPECT_EQ(a.erreurs, "");
}

TEST(FichierArticles, LastRecordWithoutLineFeed) {
  DossierTemporaire d;
  d.ecrire(kArticles, "1 1 1 1\n2 2 2 2.5");
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(a.prix[1], 2.5f);
}

TEST(FichierArticles, MissingFile) {
  DossierTemporaire d;
  Articles a;
  a.charger();
  EXPECT_EQ(a.n, -1);
  EXPECT_EQ(a.erreurs, kFopenAbsent);
  EXPECT_EQ(a.ref[0], -7);
  EXPECT_EQ(a.poids[0], -7.0f);
  EXPECT_EQ(d.lire(kArticles), "<absent>");
}

/* ==== Article writer ==== */

TEST(FichierArticles, WriterLayout) {
  DossierTemporaire d;
  Articles a;
  a.ref[0] = 42;
  a.poids[0] = 1.5f;
  a.volume[0] = 0.0f;
  a.prix[0] = 12.345f;
  a.ref[1] = -3;
  a.poids[1] = 100.0f;
  a.volume[1] = 2.25f;
  a.prix[1] = 0.999f;
  EXPECT_EQ(a.sauver(2), 0);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(d.lire(kArticles), "\t 42\t  1.50\t 0.00\t 12.35\n\t -3\t  100.00\t 2.25\t 1.00\n");
  EXPECT_EQ(entrees(d), std::vector<std::string>{"articles.txt"});
}

TEST(FichierArticles, WrittenFileReadsBack) {
  DossierTemporaire d;
  d.ecrire(kArticles, "7 1.5 2.125 3.333\n8\n0.1\n0.2\n0.3\n");
  Articles a;
  a.charger();
  ASSERT_EQ(a.n, 2);
  EXPECT_EQ(a.sauver(a.n), 0);
  EXPECT_EQ(d.lire(kArticles), "\t 7\t  1.50\t 2.12\t 3.33\n\t 8\t  0.10\t 0.20\t 0.30\n");
  Articles b;
  b.charger();
  EXPECT_EQ(b.n, 2);
  EXPECT_EQ(b.erreurs, "");
  EXPECT_EQ(b.poids[0], 1.5f);
  EXPECT_EQ(b.prix[0], 3.33f);
}

TEST(FichierArticles, SavingZeroOrMinusOneRowsLeavesAnEmptyFile) {
  for (int nb : {0, -1}) {
    DossierTemporaire d;
    d.ecrire(kArticles, "1 1 1 1\n");
    Articles a;
    EXPECT_EQ(a.sauver(nb), 0);
    EXPECT_EQ(a.erreurs, "");
    EXPECT_EQ(d.lire(kArticles), "") << nb;
    EXPECT_EQ(entrees(d), std::vector<std::string>{"articles.txt"});
  }
}

// The unread part, from the damaged record's first byte, follows
// the rows.
TEST(FichierArticles, SaveKeepsTheUnreadPart) {
  DossierTemporaire d;
  const std::string reste = "3 3 3 x\n4 4 4 4\n\n";
  d.ecrire(kArticles, "1 1 1 1\n2 2 2 2\n \t\n" + reste);
  Articles a;
  a.charger();
  ASSERT_EQ(a.n, 2);
  EXPECT_EQ(a.sauver(a.n), 0);
  EXPECT_EQ(a.erreurs, "");
  EXPECT_EQ(d.lire(kArticles), "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n" + reste);
  EXPECT_EQ(entrees(d), std::vector<std::string>{"articles.txt"});
}

TEST(FichierArticles, SaveOfAFullTableKeepsRecordHundredAndOne) {
  DossierTemporaire d;
  d.ecrire(kArticles, articlesNumerotes(100) + "101 9.5 9 9");
  Articles a;
  a.charger();
  ASSERT_EQ(a.n, 100);
  EXPECT_EQ(a.sauver(a.n), 0);
  std::string attendu;
  for (int i = 1; i <= 100; ++i) attendu += "\t " + std::to_string(i) + "\t  1.00\t 2.00\t 3.00\n";
  EXPECT_EQ(d.lire(kArticles), attendu + "101 9.5 9 9");
}

/* ==== Customer reader ==== */

TEST(FichierClients, ReadsRecords) {
  DossierTemporaire d;
  d.ecrire(kClients, "1 12.50 0\n2 3.4 1\n");
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 2);
  EXPECT_EQ(c.erreurs, "");
  EXPECT_EQ(c.num[0], 1);
  EXPECT_EQ(c.cagnotte[0], 12.5f);
  EXPECT_EQ(c.etat[0], 0);
  EXPECT_EQ(c.num[1], 2);
  EXPECT_EQ(c.cagnotte[1], 3.4f);
  EXPECT_EQ(c.etat[1], 1);
  EXPECT_EQ(c.num[2], -7);
}

TEST(FichierClients, RecordAcrossTwoLines) {
  DossierTemporaire d;
  d.ecrire(kClients, "5\n2.5 0\n6 1\n\t1\n");
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 2);
  EXPECT_EQ(c.erreurs, "");
  EXPECT_EQ(c.num[0], 5);
  EXPECT_EQ(c.cagnotte[0], 2.5f);
  EXPECT_EQ(c.num[1], 6);
  EXPECT_EQ(c.cagnotte[1], 1.0f);
  EXPECT_EQ(c.etat[1], 1);
}

TEST(FichierClients, CardStateSevenKept) {
  DossierTemporaire d;
  d.ecrire(kClients, "5 2.5 7\n");
  Clients c;
  c.charger();
  ASSERT_EQ(c.n, 1);
  EXPECT_EQ(c.etat[0], 7);
  EXPECT_EQ(c.sauver(c.n), 0);
  EXPECT_EQ(d.lire(kClients), "5 2.50 7\n");
}

TEST(FichierClients, MalformedThirdRecord) {
  DossierTemporaire d;
  d.ecrire(kClients, "1 1 0\n2 2 0\n3 x 0\n4 4 0\n");
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 2);
  EXPECT_EQ(c.erreurs, illisible(3, kClients));
  EXPECT_EQ(c.num[2], -7);
}

TEST(FichierClients, NanInfinityAndOutOfRangeNumbersAreMalformed) {
  const char* mauvais[] = {"3 nan 0\n", "3 -nan 0\n", "3 inf 0\n", "99999999999 1 0\n", "3 1 2147483648\n",
                           "3 1e39 0\n", "3 1 -\n"};
  for (const char* m : mauvais) {
    DossierTemporaire d;
    d.ecrire(kClients, std::string("1 1 0\n2 2 0\n") + m);
    Clients c;
    c.charger();
    EXPECT_EQ(c.n, 2) << m;
    EXPECT_EQ(c.erreurs, illisible(3, kClients)) << m;
  }
}

TEST(FichierClients, ExactlyOneHundredRecords) {
  DossierTemporaire d;
  d.ecrire(kClients, clientsNumerotes(100));
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 100);
  EXPECT_EQ(c.erreurs, "");
  EXPECT_EQ(c.num[99], 100);
}

TEST(FichierClients, OneHundredAndOneRecords) {
  DossierTemporaire d;
  d.ecrire(kClients, clientsNumerotes(101));
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 100);
  EXPECT_EQ(c.erreurs, "Tableau plein");
  EXPECT_EQ(c.num[99], 100);
}

TEST(FichierClients, EmptyFile) {
  DossierTemporaire d;
  d.ecrire(kClients, "");
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 0);
  EXPECT_EQ(c.erreurs, "");
}

TEST(FichierClients, TrailingBlankLinesAreNoRecord) {
  DossierTemporaire d;
  d.ecrire(kClients, "1 1 0\n2 2 1\n\n\n \t \n");
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, 2);
  EXPECT_EQ(c.erreurs, "");
}

TEST(FichierClients, MissingFile) {
  DossierTemporaire d;
  Clients c;
  c.charger();
  EXPECT_EQ(c.n, -1);
  EXPECT_EQ(c.erreurs, kFopenAbsent);
  EXPECT_EQ(c.num[0], -7);
  EXPECT_EQ(c.etat[0], -7);
  EXPECT_EQ(d.lire(kClients), "<absent>");
}

/* ==== Customer writer ==== */

TEST(FichierClients, WriterLayout) {
  DossierTemporaire d;
  Clients c;
  c.num[0] = 1;
  c.cagnotte[0] = 1.5f;
  c.etat[0] = 0;
  c.num[1] = 22;
  c.cagnotte[1] = 0.0f;
  c.etat[1] = 1;
  c.num[2] = 333;
  c.cagnotte[2] = 1234.567f;
  c.etat[2] = 7;
  EXPECT_EQ(c.sauver(3), 0);
  EXPECT_EQ(c.erreurs, "");
  EXPECT_EQ(d.lire(kClients), "1 1.50 0\n22 0.00 1\n333 1234.57 7\n");
  EXPECT_EQ(entrees(d), std::vector<std::string>{"client.txt"});
}

TEST(FichierClients, FileReadToItsEndIsSavedWithNothingAdded) {
  DossierTemporaire d;
  d.ecrire(kClients, "1 1.5 0\n\n2\n2.345 7\n\n\n");
  Clients c;
  c.charger();
  ASSERT_EQ(c.n, 2);
  EXPECT_EQ(c.sauver(c.n), 0);
  EXPECT_EQ(d.lire(kClients), "1 1.50 0\n2 2.35 7\n");
}

TEST(FichierClients, SavingZeroOrMinusOneRowsLeavesAnEmptyFile) {
  for (int nb : {0, -1}) {
    DossierTemporaire d;
    d.ecrire(kClients, "1 1 0\n");
    Clients c;
    EXPECT_EQ(c.sauver(nb), 0);
    EXPECT_EQ(c.erreurs, "");
    EXPECT_EQ(d.lire(kClients), "") << nb;
    EXPECT_EQ(entrees(d), std::vector<std::string>{"client.txt"});
  }
}

TEST(FichierClients, SaveCreatesAMissingFile) {
  DossierTemporaire d;
  Clients c;
  c.num[0] = 9;
  c.cagnotte[0] = 0.125f;
  c.etat[0] = 0;
  EXPECT_EQ(c.sauver(1), 0);
  EXPECT_EQ(d.lire(kClients), "9 0.12 0\n");
}

TEST(FichierClients, SaveKeepsTheUnreadPart) {
  DossierTemporaire d;
  d.ecrire(kClients, "1 1 0\n2 2 0\n\n  3 x 0\n4 4 0");
  Clients c;
  c.charger();
  ASSERT_EQ(c.n, 2);
  c.cagnotte[0] = 1.5f;
  EXPECT_EQ(c.sauver(c.n), 0);
  EXPECT_EQ(d.lire(kClients), "1 1.50 0\n2 2.00 0\n3 x 0\n4 4 0");
  EXPECT_EQ(entrees(d), std::vector<std::string>{"client.txt"});
}

TEST(FichierClients, SaveOfAFullTableKeepsRecordHundredAndOne) {
  DossierTemporaire d;
  d.ecrire(kClients, clientsNumerotes(101));
  Clients c;
  c.charger();
  ASSERT_EQ(c.n, 100);
  EXPECT_EQ(c.sauver(c.n), 0);
  EXPECT_EQ(d.lire(kClients), clientsNumerotes(101));
}

/* ==== Look-ups ==== */

TEST(Recherche, ZeroOrNegativeCountGivesMinusOneWithoutReadingTheColumn) {
  for (int nb : {0, -1, -100}) {
    EXPECT_EQ(trouver_index_article(5, nullptr, nb), -1) << nb;
    EXPECT_EQ(trouver_index_client(5, nullptr, nb), -1) << nb;
  }
}

TEST(Recherche, FirstRowOfAKeyPresentTwice) {
  const int colonne[] = {4, 8, 15, 8, 4};
  EXPECT_EQ(trouver_index_article(8, colonne, 5), 1);
  EXPECT_EQ(trouver_index_article(4, colonne, 5), 0);
  EXPECT_EQ(trouver_index_client(8, colonne, 5), 1);
  EXPECT_EQ(trouver_index_client(15, colonne, 5), 2);
}

TEST(Recherche, OnlyTheRowsBelowTheCount) {
  const int colonne[] = {4, 8, 15, 16};
  EXPECT_EQ(trouver_index_article(15, colonne, 2), -1);
  EXPECT_EQ(trouver_index_client(16, colonne, 3), -1);
  EXPECT_EQ(trouver_index_client(16, colonne, 4), 3);
  EXPECT_EQ(trouver_index_article(23, colonne, 4), -1);
}

TEST(Recherche, ExactIntegerEquality) {
  const int colonne[] = {0, -1, 2147483647, -2147483647 - 1};
  EXPECT_EQ(trouver_index_client(0, colonne, 4), 0);
  EXPECT_EQ(trouver_index_client(-1, colonne, 4), 1);
  EXPECT_EQ(trouver_index_article(2147483647, colonne, 4), 2);
  EXPECT_EQ(trouver_index_article(-2147483647 - 1, colonne, 4), 3);
}

// A reference present twice in the file: the look-up over the loaded table
// finds the first row.
TEST(Recherche, DuplicateReferenceLoadedFindsFirstRow) {
  DossierTemporaire d;
  d.ecrire(kArticles, "5 1 1 1\n6 2 2 2\n5 3 3 3\n");
  Articles a;
  a.charger();
  ASSERT_EQ(a.n, 3);
  const int ligne = trouver_index_article(5, a.ref, a.n);
  EXPECT_EQ(ligne, 0);
  EXPECT_EQ(a.poids[ligne], 1.0f);
}

}  // namespace
