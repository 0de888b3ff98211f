// The table files and the look-ups, as unit
// tests of the core in a fresh temporary working directory.
//
// Plan:
// - readers: a record across two lines, a malformed third record (two rows
//   and the warning naming record 3 and the file), nan, infinity and an
//   out-of-range integer as malformed records, exactly 100 records (no
//   message) and 101 ("Tableau plein" once, no line feed), an empty file, a
//   file of white space, trailing blank lines (no warning), a missing file
//   (the perror text, -1, columns untouched), a card state of 7 kept; a
//   UTF-8 byte-order mark at the start skipped, one elsewhere or cut short a
//   malformed record;
// - writers: the two layouts byte for byte (1.5 written as 1.50), a count of
//   0 or -1 (an empty file), no temporary file left, a file read to its end
//   saved with nothing added, the unread part kept after the rows; never a
//   byte-order mark written, even when the unread part starts with one;
// - changes that no save has written: none just after a load, after a
//   change undone or after a save; a field of any column, a row more or
//   less, a change a failed save did not write;
// - look-ups: counts of 0 and below give -1 without reading the column, a
//   key present twice gives its first row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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

// The UTF-8 byte-order mark.
const std::string kMarqueOrdre = "\xEF\xBB\xBF";

const char kArticles[] = "donnee/articles.txt";
const char kClients[] = "donnee/client.txt";

/* ==== Tables with their load and save ==== */

// One row of each table, compared field by field.
struct LigneArticle {
  int ref;
  float poids, volume, prix;
  bool operator==(const LigneArticle&) const = default;
};
void PrintTo(const LigneArticle& l, std::ostream* os) {
  *os << "{" << l.ref << ", " << l.poids << ", " << l.volume << ", " << l.prix << "}";
}

struct LigneClient {
  int num;
  float cagnotte;
  int etat;
  bool operator==(const LigneClient&) const = default;
};
void PrintTo(const LigneClient& l, std::ostream* os) {
  *os << "{" << l.num << ", " << l.cagnotte << ", " << l.etat << "}";
}

struct Articles {
  using Ligne = LigneArticle;
  static constexpr const char* kFichier = kArticles;
  // What every row holds before the load: a row the reader left alone.
  static constexpr Ligne kVierge{.ref = -7, .poids = -7.0f, .volume = -7.0f, .prix = -7.0f};

  int ref[TAILLE_MAX];
  float poids[TAILLE_MAX], volume[TAILLE_MAX], prix[TAILLE_MAX];
  int n = -99;
  std::string erreurs;

  Articles() {
    for (int i = 0; i < TAILLE_MAX; ++i) poser(i, kVierge);
  }
  Ligne ligne(int i) const { return {.ref = ref[i], .poids = poids[i], .volume = volume[i], .prix = prix[i]}; }
  void poser(int i, const Ligne& l) {
    ref[i] = l.ref;
    poids[i] = l.poids;
    volume[i] = l.volume;
    prix[i] = l.prix;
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
  bool modifie(int nb) const { return articlesModifies(ref, poids, volume, prix, nb); }
};

struct Clients {
  using Ligne = LigneClient;
  static constexpr const char* kFichier = kClients;
  static constexpr Ligne kVierge{.num = -7, .cagnotte = -7.0f, .etat = -7};

  int num[TAILLE_MAX], etat[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  int n = -99;
  std::string erreurs;

  Clients() {
    for (int i = 0; i < TAILLE_MAX; ++i) poser(i, kVierge);
  }
  Ligne ligne(int i) const { return {.num = num[i], .cagnotte = cagnotte[i], .etat = etat[i]}; }
  void poser(int i, const Ligne& l) {
    num[i] = l.num;
    cagnotte[i] = l.cagnotte;
    etat[i] = l.etat;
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
  bool modifie(int nb) const { return clients_modifies(num, cagnotte, etat, nb); }
};

std::string articlesNumerotes(int nombre) {
  std::string s;
  for (int i = 1; i <= nombre; ++i) s += std::to_string(i) + " 1.00 2.00 3.00\n";
  return s;
}

// The rows articlesNumerotes(nombre) reads as.
std::vector<LigneArticle> lignesArticlesNumerotees(int nombre) {
  std::vector<LigneArticle> l;
  for (int i = 1; i <= nombre; ++i) l.push_back({.ref = i, .poids = 1.0f, .volume = 2.0f, .prix = 3.0f});
  return l;
}

std::string clientsNumerotes(int nombre) {
  std::string s;
  for (int i = 1; i <= nombre; ++i) s += std::to_string(i) + " 0.50 0\n";
  return s;
}

std::vector<LigneClient> lignesClientsNumerotees(int nombre) {
  std::vector<LigneClient> l;
  for (int i = 1; i <= nombre; ++i) l.push_back({.num = i, .cagnotte = 0.5f, .etat = 0});
  return l;
}

// The entries of donnee/ (so a temporary file left behind shows), but the
// save locks, which stay beside their files.
std::vector<std::string> entrees(const DossierTemporaire& d) {
  std::vector<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(d.chemin() / "donnee"))
    if (!e2e::estVerrou(e.path().filename().string())) noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

// The table's file alone in donnee/: nothing left behind by a save.
template <class Table>
std::vector<std::string> seulFichier() {
  return {std::filesystem::path(Table::kFichier).filename().string()};
}

const auto kNom = [](const auto& i) { return std::string(i.param.nom); };

/* ==== Readers ==== */

// A file (absent when nullopt) and what the reader makes of it: the count,
// the text on stderr, and the rows read; every row past them is left as it
// was, and the file is not changed.
template <class Ligne>
struct CasLecture {
  const char* nom;
  std::optional<std::string> contenu;
  int n;
  std::string erreurs;
  std::vector<Ligne> lignes;
};
template <class Ligne>
void PrintTo(const CasLecture<Ligne>& c, std::ostream* os) {
  *os << c.nom;
}

template <class Table>
void verifierLecture(const CasLecture<typename Table::Ligne>& c) {
  DossierTemporaire d;
  if (c.contenu) d.ecrire(Table::kFichier, *c.contenu);
  Table t;
  t.charger();
  EXPECT_EQ(t.n, c.n);
  EXPECT_EQ(t.erreurs, c.erreurs);
  for (int i = 0; i < TAILLE_MAX; ++i) {
    const auto attendue = static_cast<std::size_t>(i) < c.lignes.size() ? c.lignes[i] : Table::kVierge;
    EXPECT_EQ(t.ligne(i), attendue) << "row " << i;
  }
  EXPECT_EQ(d.lire(Table::kFichier), c.contenu.value_or("<absent>"));
}

class LectureArticles : public testing::TestWithParam<CasLecture<LigneArticle>> {};
TEST_P(LectureArticles, CountWarningAndRows) { verifierLecture<Articles>(GetParam()); }

class LectureClients : public testing::TestWithParam<CasLecture<LigneClient>> {};
TEST_P(LectureClients, CountWarningAndRows) { verifierLecture<Clients>(GetParam()); }

using CasArticles = CasLecture<LigneArticle>;
const std::string kDeuxArticles = "1 1 1 1\n2 2 2 2\n";
const std::vector<LigneArticle> kDeuxLignesArticles = {{.ref = 1, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f},
                                                       {.ref = 2, .poids = 2.0f, .volume = 2.0f, .prix = 2.0f}};
// Record 3 malformed, between two good records and a fourth.
CasArticles troisiemeArticleIllisible(const char* nom, const char* mauvais) {
  return {.nom = nom,
          .contenu = kDeuxArticles + mauvais + "4 4 4 4\n",
          .n = 2,
          .erreurs = illisible(3, kArticles),
          .lignes = kDeuxLignesArticles};
}

INSTANTIATE_TEST_SUITE_P(
    FichierArticles, LectureArticles,
    testing::Values(
        CasArticles{.nom = "ReadsRecordsWhateverTheWhiteSpace",
                    .contenu = "\t 101\t  1.00\t 1.50\t 0.95\n102 1.5 1.6 1.29\n",
                    .n = 2,
                    .erreurs = "",
                    .lignes = {{.ref = 101, .poids = 1.0f, .volume = 1.5f, .prix = 0.95f},
                               {.ref = 102, .poids = 1.5f, .volume = 1.6f, .prix = 1.29f}}},
        CasArticles{.nom = "RecordAcrossTwoLines",
                    .contenu = "101\n1.00 1.50 0.95\n102 2\n\n3\n\t4\n",
                    .n = 2,
                    .erreurs = "",
                    .lignes = {{.ref = 101, .poids = 1.0f, .volume = 1.5f, .prix = 0.95f},
                               {.ref = 102, .poids = 2.0f, .volume = 3.0f, .prix = 4.0f}}},
        troisiemeArticleIllisible("MalformedThirdRecord", "3 3 3 x\n"),
        // nan, infinity and numbers out of range are malformed records.
        troisiemeArticleIllisible("NanWeightIsMalformed", "3 nan 1 1\n"),
        troisiemeArticleIllisible("InfVolumeIsMalformed", "3 1 inf 1\n"),
        troisiemeArticleIllisible("MinusInfinityPriceIsMalformed", "3 1 1 -infinity\n"),
        troisiemeArticleIllisible("ReferenceBeyondThirtyTwoBitsIsMalformed", "99999999999 1 1 1\n"),
        troisiemeArticleIllisible("ReferenceBelowThirtyTwoBitsIsMalformed", "-2147483649 1 1 1\n"),
        troisiemeArticleIllisible("PriceBeyondSinglePrecisionIsMalformed", "3 1 1 1e40\n"),
        troisiemeArticleIllisible("WordReferenceIsMalformed", "x 1 1 1\n"),
        CasArticles{.nom = "ExtremeReferencesAreRead",
                    .contenu = "2147483647 1 1 1\n-2147483648 1 1 1\n",
                    .n = 2,
                    .erreurs = "",
                    .lignes = {{.ref = 2147483647, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f},
                               {.ref = -2147483647 - 1, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f}}},
        CasArticles{.nom = "IncompleteLastRecordIsMalformed",
                    .contenu = "1 1 1 1\n2 2 2\n",
                    .n = 1,
                    .erreurs = illisible(2, kArticles),
                    .lignes = {{.ref = 1, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f}}},
        // A full table: no message at 100 records; "Tableau plein" once, with
        // no line feed, beyond.
        CasArticles{.nom = "ExactlyOneHundredRecords",
                    .contenu = articlesNumerotes(100),
                    .n = 100,
                    .erreurs = "",
                    .lignes = lignesArticlesNumerotees(100)},
        CasArticles{.nom = "OneHundredAndOneRecords",
                    .contenu = articlesNumerotes(101),
                    .n = 100,
                    .erreurs = "Tableau plein",
                    .lignes = lignesArticlesNumerotees(100)},
        CasArticles{.nom = "OneHundredAndTwoRecordsStillOneMessage",
                    .contenu = articlesNumerotes(102),
                    .n = 100,
                    .erreurs = "Tableau plein",
                    .lignes = lignesArticlesNumerotees(100)},
        // An incomplete record after the hundredth is a malformed record, not
        // a further complete one.
        CasArticles{.nom = "MalformedRecordAfterOneHundred",
                    .contenu = articlesNumerotes(100) + "101 1 1\n",
                    .n = 100,
                    .erreurs = illisible(101, kArticles),
                    .lignes = lignesArticlesNumerotees(100)},
        // A UTF-8 byte-order mark, as some editors write, is not part of the
        // first record; anywhere else, or cut short, it is a malformed record.
        CasArticles{.nom = "ByteOrderMarkBeforeTheFirstRecord",
                    .contenu = kMarqueOrdre + "\t 101\t  1.00\t 1.50\t 0.95\r\n102 1.5 1.6 1.29\r\n",
                    .n = 2,
                    .erreurs = "",
                    .lignes = {{.ref = 101, .poids = 1.0f, .volume = 1.5f, .prix = 0.95f},
                               {.ref = 102, .poids = 1.5f, .volume = 1.6f, .prix = 1.29f}}},
        CasArticles{
            .nom = "ByteOrderMarkAloneIsAnEmptyFile", .contenu = kMarqueOrdre, .n = 0, .erreurs = "", .lignes = {}},
        CasArticles{.nom = "ByteOrderMarkAfterTheFirstRecordIsMalformed",
                    .contenu = "1 1 1 1\n" + kMarqueOrdre + "2 2 2 2\n",
                    .n = 1,
                    .erreurs = illisible(2, kArticles),
                    .lignes = {{.ref = 1, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f}}},
        CasArticles{.nom = "ByteOrderMarkCutShortIsMalformed",
                    .contenu = "\xEF\xBB"
                               "1 1 1 1\n",
                    .n = 0,
                    .erreurs = illisible(1, kArticles),
                    .lignes = {}},
        CasArticles{.nom = "EmptyFile", .contenu = "", .n = 0, .erreurs = "", .lignes = {}},
        CasArticles{.nom = "FileOfWhiteSpace", .contenu = "\n\n \t \n\r\n", .n = 0, .erreurs = "", .lignes = {}},
        CasArticles{.nom = "TrailingBlankLinesAreNoRecord",
                    .contenu = "1 1 1 1\n\n\n   \t\n\n",
                    .n = 1,
                    .erreurs = "",
                    .lignes = {{.ref = 1, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f}}},
        CasArticles{.nom = "LastRecordWithoutLineFeed",
                    .contenu = "1 1 1 1\n2 2 2 2.5",
                    .n = 2,
                    .erreurs = "",
                    .lignes = {{.ref = 1, .poids = 1.0f, .volume = 1.0f, .prix = 1.0f},
                               {.ref = 2, .poids = 2.0f, .volume = 2.0f, .prix = 2.5f}}},
        // A missing file: the perror text, -1, the columns untouched, and no
        // file made.
        CasArticles{.nom = "MissingFile", .contenu = std::nullopt, .n = -1, .erreurs = kFopenAbsent, .lignes = {}}),
    kNom);

using CasClients = CasLecture<LigneClient>;
const std::string kDeuxClients = "1 1 0\n2 2 0\n";
const std::vector<LigneClient> kDeuxLignesClients = {{.num = 1, .cagnotte = 1.0f, .etat = 0},
                                                     {.num = 2, .cagnotte = 2.0f, .etat = 0}};
CasClients troisiemeClientIllisible(const char* nom, const char* mauvais, const std::string& suite) {
  return {.nom = nom,
          .contenu = kDeuxClients + mauvais + suite,
          .n = 2,
          .erreurs = illisible(3, kClients),
          .lignes = kDeuxLignesClients};
}

INSTANTIATE_TEST_SUITE_P(
    FichierClients, LectureClients,
    testing::Values(
        CasClients{.nom = "ReadsRecords",
                   .contenu = "1 12.50 0\n2 3.4 1\n",
                   .n = 2,
                   .erreurs = "",
                   .lignes = {{.num = 1, .cagnotte = 12.5f, .etat = 0}, {.num = 2, .cagnotte = 3.4f, .etat = 1}}},
        // As a Windows editor saves it: a byte-order mark and \r\n.
        CasClients{.nom = "ByteOrderMarkBeforeTheFirstRecord",
                   .contenu = kMarqueOrdre + "1 12.50 0\r\n2 3.4 1\r\n",
                   .n = 2,
                   .erreurs = "",
                   .lignes = {{.num = 1, .cagnotte = 12.5f, .etat = 0}, {.num = 2, .cagnotte = 3.4f, .etat = 1}}},
        CasClients{.nom = "RecordAcrossTwoLines",
                   .contenu = "5\n2.5 0\n6 1\n\t1\n",
                   .n = 2,
                   .erreurs = "",
                   .lignes = {{.num = 5, .cagnotte = 2.5f, .etat = 0}, {.num = 6, .cagnotte = 1.0f, .etat = 1}}},
        // A card state of 7 is kept (and written back: see the saves below).
        CasClients{.nom = "CardStateSevenKept",
                   .contenu = "5 2.5 7\n",
                   .n = 1,
                   .erreurs = "",
                   .lignes = {{.num = 5, .cagnotte = 2.5f, .etat = 7}}},
        troisiemeClientIllisible("MalformedThirdRecord", "3 x 0\n", "4 4 0\n"),
        // nan, infinity and numbers out of range are malformed records.
        troisiemeClientIllisible("NanKittyIsMalformed", "3 nan 0\n", ""),
        troisiemeClientIllisible("MinusNanKittyIsMalformed", "3 -nan 0\n", ""),
        troisiemeClientIllisible("InfKittyIsMalformed", "3 inf 0\n", ""),
        troisiemeClientIllisible("NumberBeyondThirtyTwoBitsIsMalformed", "99999999999 1 0\n", ""),
        troisiemeClientIllisible("CardStateBeyondThirtyTwoBitsIsMalformed", "3 1 2147483648\n", ""),
        troisiemeClientIllisible("KittyBeyondSinglePrecisionIsMalformed", "3 1e39 0\n", ""),
        troisiemeClientIllisible("SignAloneIsMalformed", "3 1 -\n", ""),
        CasClients{.nom = "ExactlyOneHundredRecords",
                   .contenu = clientsNumerotes(100),
                   .n = 100,
                   .erreurs = "",
                   .lignes = lignesClientsNumerotees(100)},
        CasClients{.nom = "OneHundredAndOneRecords",
                   .contenu = clientsNumerotes(101),
                   .n = 100,
                   .erreurs = "Tableau plein",
                   .lignes = lignesClientsNumerotees(100)},
        CasClients{.nom = "EmptyFile", .contenu = "", .n = 0, .erreurs = "", .lignes = {}},
        CasClients{.nom = "TrailingBlankLinesAreNoRecord",
                   .contenu = "1 1 0\n2 2 1\n\n\n \t \n",
                   .n = 2,
                   .erreurs = "",
                   .lignes = {{.num = 1, .cagnotte = 1.0f, .etat = 0}, {.num = 2, .cagnotte = 2.0f, .etat = 1}}},
        CasClients{.nom = "MissingFile", .contenu = std::nullopt, .n = -1, .erreurs = kFopenAbsent, .lignes = {}}),
    kNom);

/* ==== Writers ==== */

// Rows put in the table by hand, a save of `nb` of them over the file as it
// was before (absent when nullopt) and as the session loaded it: the bytes
// written, and nothing else in donnee/.
template <class Ligne>
struct CasEcriture {
  const char* nom;
  std::optional<std::string> avant;
  std::vector<Ligne> lignes;
  int nb;
  std::string attendu;
};
template <class Ligne>
void PrintTo(const CasEcriture<Ligne>& c, std::ostream* os) {
  *os << c.nom;
}

template <class Table>
void verifierEcriture(const CasEcriture<typename Table::Ligne>& c) {
  DossierTemporaire d;
  if (c.avant) d.ecrire(Table::kFichier, *c.avant);
  // The session loaded the file first, as every session does: the rows it
  // saves replace those it loaded.
  Table chargee;
  chargee.charger();
  Table t;
  for (std::size_t i = 0; i < c.lignes.size(); ++i) t.poser(static_cast<int>(i), c.lignes[i]);
  EXPECT_EQ(t.sauver(c.nb), 0);
  EXPECT_EQ(t.erreurs, "");
  EXPECT_EQ(d.lire(Table::kFichier), c.attendu);
  EXPECT_EQ(entrees(d), seulFichier<Table>());
}

class EcritureArticles : public testing::TestWithParam<CasEcriture<LigneArticle>> {};
TEST_P(EcritureArticles, BytesWritten) { verifierEcriture<Articles>(GetParam()); }

class EcritureClients : public testing::TestWithParam<CasEcriture<LigneClient>> {};
TEST_P(EcritureClients, BytesWritten) { verifierEcriture<Clients>(GetParam()); }

// The two layouts byte for byte; a count of 0 or -1 leaves an empty file.
INSTANTIATE_TEST_SUITE_P(
    FichierArticles, EcritureArticles,
    testing::Values(
        CasEcriture<LigneArticle>{.nom = "WriterLayout",
                                  .avant = std::nullopt,
                                  .lignes = {{.ref = 42, .poids = 1.5f, .volume = 0.0f, .prix = 12.345f},
                                             {.ref = -3, .poids = 100.0f, .volume = 2.25f, .prix = 0.999f}},
                                  .nb = 2,
                                  .attendu = "\t 42\t  1.50\t 0.00\t 12.35\n\t -3\t  100.00\t 2.25\t 1.00\n"},
        CasEcriture<LigneArticle>{
            .nom = "SavingZeroRowsLeavesAnEmptyFile", .avant = "1 1 1 1\n", .lignes = {}, .nb = 0, .attendu = ""},
        CasEcriture<LigneArticle>{
            .nom = "SavingMinusOneRowsLeavesAnEmptyFile", .avant = "1 1 1 1\n", .lignes = {}, .nb = -1, .attendu = ""}),
    kNom);

INSTANTIATE_TEST_SUITE_P(
    FichierClients, EcritureClients,
    testing::Values(
        CasEcriture<LigneClient>{.nom = "WriterLayout",
                                 .avant = std::nullopt,
                                 .lignes = {{.num = 1, .cagnotte = 1.5f, .etat = 0},
                                            {.num = 22, .cagnotte = 0.0f, .etat = 1},
                                            {.num = 333, .cagnotte = 1234.567f, .etat = 7}},
                                 .nb = 3,
                                 .attendu = "1 1.50 0\n22 0.00 1\n333 1234.57 7\n"},
        CasEcriture<LigneClient>{
            .nom = "SavingZeroRowsLeavesAnEmptyFile", .avant = "1 1 0\n", .lignes = {}, .nb = 0, .attendu = ""},
        CasEcriture<LigneClient>{
            .nom = "SavingMinusOneRowsLeavesAnEmptyFile", .avant = "1 1 0\n", .lignes = {}, .nb = -1, .attendu = ""},
        CasEcriture<LigneClient>{.nom = "SaveCreatesAMissingFile",
                                 .avant = std::nullopt,
                                 .lignes = {{.num = 9, .cagnotte = 0.125f, .etat = 0}},
                                 .nb = 1,
                                 .attendu = "9 0.12 0\n"},
        // With no row to write, the unread part would start the file:
        // the mark that begins it is left out, as a reader skips it.
        CasEcriture<LigneClient>{.nom = "NoRowAndAnUnreadPartStartingWithAByteOrderMark",
                                 .avant = "1 1 0\n" + kMarqueOrdre + "x 2 0\n",
                                 .lignes = {},
                                 .nb = 0,
                                 .attendu = "x 2 0\n"}),
    kNom);

/* ==== A load, then a save of what was loaded ==== */

// The file before, the count the load gives, rows then changed in memory
// (by their index), and the bytes the save writes: the rows, then the part
// of the file the reader did not take, from its first byte.
template <class Ligne>
struct CasReprise {
  const char* nom;
  std::string contenu;
  int n;
  std::string attendu;
  std::vector<std::pair<int, Ligne>> changements = {};
};
template <class Ligne>
void PrintTo(const CasReprise<Ligne>& c, std::ostream* os) {
  *os << c.nom;
}

template <class Table>
void verifierReprise(const CasReprise<typename Table::Ligne>& c) {
  DossierTemporaire d;
  d.ecrire(Table::kFichier, c.contenu);
  Table t;
  t.charger();
  ASSERT_EQ(t.n, c.n);
  for (const auto& [i, ligne] : c.changements) t.poser(i, ligne);
  EXPECT_EQ(t.sauver(t.n), 0);
  EXPECT_EQ(t.erreurs, "");
  EXPECT_EQ(d.lire(Table::kFichier), c.attendu);
  EXPECT_EQ(entrees(d), seulFichier<Table>());
}

class RepriseArticles : public testing::TestWithParam<CasReprise<LigneArticle>> {};
TEST_P(RepriseArticles, LoadThenSave) { verifierReprise<Articles>(GetParam()); }

class RepriseClients : public testing::TestWithParam<CasReprise<LigneClient>> {};
TEST_P(RepriseClients, LoadThenSave) { verifierReprise<Clients>(GetParam()); }

std::string articlesNumerotesEcrits(int nombre) {
  std::string s;
  for (int i = 1; i <= nombre; ++i) s += "\t " + std::to_string(i) + "\t  1.00\t 2.00\t 3.00\n";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    FichierArticles, RepriseArticles,
    testing::Values(
        // The unread part, from the damaged record's first byte, follows the
        // rows.
        CasReprise<LigneArticle>{
            .nom = "SaveKeepsTheUnreadPart",
            .contenu = "1 1 1 1\n2 2 2 2\n \t\n3 3 3 x\n4 4 4 4\n\n",
            .n = 2,
            .attendu = "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n3 3 3 x\n4 4 4 4\n\n"},
        CasReprise<LigneArticle>{.nom = "SaveOfAFullTableKeepsRecordHundredAndOne",
                                 .contenu = articlesNumerotes(100) + "101 9.5 9 9",
                                 .n = 100,
                                 .attendu = articlesNumerotesEcrits(100) + "101 9.5 9 9"},
        CasReprise<LigneArticle>{.nom = "SaveDropsTheByteOrderMark",
                                 .contenu = kMarqueOrdre + "1 1 1 1\r\n2 2 2 2\r\n",
                                 .n = 2,
                                 .attendu = "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n"}),
    kNom);

INSTANTIATE_TEST_SUITE_P(FichierClients, RepriseClients,
                         testing::Values(CasReprise<LigneClient>{.nom = "CardStateSevenWrittenBack",
                                                                 .contenu = "5 2.5 7\n",
                                                                 .n = 1,
                                                                 .attendu = "5 2.50 7\n"},
                                         // A file read to its end is saved with nothing added.
                                         CasReprise<LigneClient>{.nom = "FileReadToItsEndIsSavedWithNothingAdded",
                                                                 .contenu = "1 1.5 0\n\n2\n2.345 7\n\n\n",
                                                                 .n = 2,
                                                                 .attendu = "1 1.50 0\n2 2.35 7\n"},
                                         // The rows come from memory (the first one changed), the unread part
                                         // from the file.
                                         CasReprise<LigneClient>{.nom = "SaveKeepsTheUnreadPart",
                                                                 .contenu = "1 1 0\n2 2 0\n\n  3 x 0\n4 4 0",
                                                                 .n = 2,
                                                                 .attendu = "1 1.50 0\n2 2.00 0\n3 x 0\n4 4 0",
                                                                 .changements = {{0, {1, 1.5f, 0}}}},
                                         CasReprise<LigneClient>{.nom = "SaveOfAFullTableKeepsRecordHundredAndOne",
                                                                 .contenu = clientsNumerotes(101),
                                                                 .n = 100,
                                                                 .attendu = clientsNumerotes(101)},
                                         CasReprise<LigneClient>{.nom = "SaveDropsTheByteOrderMark",
                                                                 .contenu = kMarqueOrdre + "1 12.5 0\r\n2 3.4 1\r\n",
                                                                 .n = 2,
                                                                 .attendu = "1 12.50 0\n2 3.40 1\n"},
                                         // The unread part starts after the mark: the first record.
                                         CasReprise<LigneClient>{.nom = "SaveDropsTheByteOrderMarkBeforeAnUnreadPart",
                                                                 .contenu = kMarqueOrdre + "un 12.5 0\n2 3.4 1\n",
                                                                 .n = 0,
                                                                 .attendu = "un 12.5 0\n2 3.4 1\n"}),
                         kNom);

// A written file reads back: the writer's rounding is what the next load
// sees.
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

/* ==== Changes that no save has written ==== */

// What the end of input asks at a terminal: whether the table differs from
// the file as the session last loaded or saved it. `contenu` reads as two
// rows; each of `autres` differs from its first row in one field.
template <class Table>
void verifierModifications(const std::string& contenu, const std::vector<typename Table::Ligne>& autres) {
  DossierTemporaire d;
  d.ecrire(Table::kFichier, contenu);
  Table t;
  t.charger();
  ASSERT_EQ(t.n, 2);
  EXPECT_FALSE(t.modifie(t.n)) << "just loaded";
  EXPECT_TRUE(t.modifie(t.n + 1)) << "a row added";
  EXPECT_TRUE(t.modifie(t.n - 1)) << "a row removed";
  const auto premiere = t.ligne(0);
  for (const auto& autre : autres) {
    t.poser(0, autre);
    EXPECT_TRUE(t.modifie(t.n)) << "a field changed";
    t.poser(0, premiere);
    EXPECT_FALSE(t.modifie(t.n)) << "changed back";
  }
  // A save that fails writes nothing: the change is still to be saved. A
  // lock that is not a regular file stops it.
  t.poser(0, autres.front());
  const std::filesystem::path verrou = d.chemin() / (std::string(Table::kFichier) + ".lock");
  std::filesystem::create_directory(verrou);
  EXPECT_NE(t.sauver(t.n), 0);
  EXPECT_TRUE(t.modifie(t.n)) << "after a failed save";
  std::filesystem::remove(verrou);
  EXPECT_EQ(t.sauver(t.n), 0);
  EXPECT_FALSE(t.modifie(t.n)) << "after a save";
}

TEST(FichierArticles, ChangesNotSavedYet) {
  verifierModifications<Articles>("101 1.5 2.25 3.75\n102 4 5 6\n",
                                  {{.ref = 103, .poids = 1.5f, .volume = 2.25f, .prix = 3.75f},
                                   {.ref = 101, .poids = 1.25f, .volume = 2.25f, .prix = 3.75f},
                                   {.ref = 101, .poids = 1.5f, .volume = 2.5f, .prix = 3.75f},
                                   {.ref = 101, .poids = 1.5f, .volume = 2.25f, .prix = 3.5f}});
}

TEST(FichierClients, ChangesNotSavedYet) {
  verifierModifications<Clients>("1 12.5 0\n2 3.4 1\n", {{.num = 3, .cagnotte = 12.5f, .etat = 0},
                                                         {.num = 1, .cagnotte = 12.25f, .etat = 0},
                                                         {.num = 1, .cagnotte = 12.5f, .etat = 1}});
}

// A file that could not be read holds nothing a session could lose; what
// the session then adds does.
TEST(FichierClients, ChangesNotSavedYetAfterAFailedLoad) {
  DossierTemporaire d;
  Clients t;
  t.charger();
  ASSERT_EQ(t.n, -1);
  EXPECT_FALSE(t.modifie(-1));
  EXPECT_FALSE(t.modifie(0));
  t.poser(0, {.num = 5, .cagnotte = 0.0f, .etat = 0});
  EXPECT_TRUE(t.modifie(1));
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
