// The fuzzer's own reading of the data files, which judges what a save may
// leave: the records it counts, where it finds the unread part, and the
// rows and password files it accepts. Its reading of a real agrees with the
// C library's scanf, quirks included, since the file formats are scanf's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "format.hpp"

namespace {

using fuzz::Cles;
using fuzz::Lecture;
using fuzz::Table;

// Equals the default of `Lecture::reste`, which `lire` leaves in place when it reaches the end of
// the bytes. A case that expects a complete read can therefore compare `reste` directly, with no
// separate flag.
constexpr std::size_t kTout = std::string::npos;

// One input for `lire` and what it must yield. `contenu` is a `std::string`, not a literal,
// because the full-table cases build theirs with `clients()`.
struct CasLecture {
  const char* nom;
  Table table;
  std::string contenu;
  // For an article record `etat` stays at 0, since `lire` fills that field for customers alone.
  std::vector<Cles> lignes;
  // Otherwise a byte offset into `contenu`, pointing at the first byte of the record where reading
  // stopped, after any blanks before it.
  std::size_t reste;  // kTout when the whole file is read
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `CasLecture`. Without it a failing case would be shown as a dump of the object's bytes. The
// suite is instantiated without a name generator, so the tests are numbered and `nom` shows up
// through this printer.
void PrintTo(const CasLecture& c, std::ostream* os) { *os << c.nom; }

class Lire : public testing::TestWithParam<CasLecture> {};

// Compares the records first, then the stopping point: the right records with a wrong offset would
// still make a save keep the wrong bytes as the unread part.
TEST_P(Lire, CountsTheRecordsAndFindsTheUnreadPart) {
  const CasLecture& c = GetParam();
  const Lecture l = fuzz::lire(c.table, c.contenu);
  // Has to be an ASSERT: the loop below indexes `l.lignes` up to the expected size, and would run
  // past its end if fewer records had been read.
  ASSERT_EQ(l.lignes.size(), c.lignes.size());
  for (std::size_t i = 0; i < c.lignes.size(); ++i) {
    // The fields are compared one by one, so a failure shows two integers and says which field
    // differs.
    EXPECT_EQ(l.lignes[i].cle, c.lignes[i].cle) << "row " << i;
    EXPECT_EQ(l.lignes[i].etat, c.lignes[i].etat) << "row " << i;
  }
  EXPECT_EQ(l.reste, c.reste);
}

std::string clients(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " 1.00 " + std::to_string(i % 2) + "\n";
  return s;
}
// The records `lire` must find in `clients(n)`. The key and the `i % 2` state have to follow the
// same formulas as there, or the full-table cases fail.
std::vector<Cles> cles(int n) {
  std::vector<Cles> v;
  for (int i = 1; i <= n; ++i) v.push_back({.cle = i, .etat = i % 2});
  return v;
}

// The offsets are counted by hand. "4 2.50 0\n" takes 9 bytes, so a bad second record gives 9, and
// three blanks before it give 12. In "1.5 2 0\n" the key stops at 1, the real takes ".5" and the
// state takes 2, so the next record starts at the "0", offset 6, and fails for want of a real.
// With 101 rows the last one is parsed but not stored, and `reste` is its start. With 100 rows and
// blank lines the end is seen before the capacity is tested, so nothing is left unread.
INSTANTIATE_TEST_SUITE_P(
    Format, Lire,
    testing::Values(
        CasLecture{.nom = "Empty", .table = Table::clients, .contenu = "", .lignes = {}, .reste = kTout},
        CasLecture{
            .nom = "WhiteSpaceOnly", .table = Table::articles, .contenu = " \n\t\n", .lignes = {}, .reste = kTout},
        CasLecture{.nom = "TwoCustomers",
                   .table = Table::clients,
                   .contenu = "4 2.50 0\n9 3 7\n",
                   .lignes = {{.cle = 4, .etat = 0}, {.cle = 9, .etat = 7}},
                   .reste = kTout},
        CasLecture{.nom = "NoFinalLineFeed",
                   .table = Table::clients,
                   .contenu = "4 2.50 1",
                   .lignes = {{.cle = 4, .etat = 1}},
                   .reste = kTout},
        CasLecture{.nom = "ARecordOverThreeLines",
                   .table = Table::clients,
                   .contenu = "4\n2.5\n1\n",
                   .lignes = {{.cle = 4, .etat = 1}},
                   .reste = kTout},
        CasLecture{.nom = "TheWritersArticleRow",
                   .table = Table::articles,
                   .contenu = "\t 101\t  1.00\t 1.50\t 0.95\n",
                   .lignes = {{.cle = 101, .etat = 0}},
                   .reste = kTout},
        CasLecture{.nom = "ALetterStopsAtItsRecord",
                   .table = Table::clients,
                   .contenu = "4 2.50 0\n5 x 1\n6 1 0\n",
                   .lignes = {{.cle = 4, .etat = 0}},
                   .reste = 9},
        CasLecture{.nom = "TheUnreadPartStartsAfterTheBlanks",
                   .table = Table::clients,
                   .contenu = "4 2.50 0\n  \t5 nan 1\n",
                   .lignes = {{.cle = 4, .etat = 0}},
                   .reste = 12},
        CasLecture{.nom = "ACutShortArticle",
                   .table = Table::articles,
                   .contenu = "7 1 2 3\n8 1 2\n",
                   .lignes = {{.cle = 7, .etat = 0}},
                   .reste = 8},
        CasLecture{.nom = "AnIntegerPast32Bits",
                   .table = Table::clients,
                   .contenu = "2147483648 1 0\n",
                   .lignes = {},
                   .reste = 0},
        CasLecture{.nom = "TheSmallest32BitInteger",
                   .table = Table::clients,
                   .contenu = "-2147483648 1 -1\n",
                   .lignes = {{.cle = -2147483647 - 1, .etat = -1}},
                   .reste = kTout},
        CasLecture{.nom = "ASignedInteger",
                   .table = Table::clients,
                   .contenu = "+4 1 0\n--3 1 0\n",
                   .lignes = {{.cle = 4, .etat = 0}},
                   .reste = 7},
        CasLecture{.nom = "ARealPastSinglePrecision",
                   .table = Table::clients,
                   .contenu = "4 1e39 0\n",
                   .lignes = {},
                   .reste = 0},
        CasLecture{.nom = "ARealBelowSinglePrecisionIsZero",
                   .table = Table::clients,
                   .contenu = "4 1e-50 0\n",
                   .lignes = {{.cle = 4, .etat = 0}},
                   .reste = kTout},
        CasLecture{.nom = "Infinities", .table = Table::articles, .contenu = "1 inf 1 1\n", .lignes = {}, .reste = 0},
        CasLecture{.nom = "NaNs", .table = Table::articles, .contenu = "1 1 -nan 1\n", .lignes = {}, .reste = 0},
        // A number ends where a digit cannot follow: the rest is the next
        // field, here the next record.
        CasLecture{.nom = "ANumberEndsAtItsLastDigit",
                   .table = Table::clients,
                   .contenu = "1.5 2 0\n",
                   .lignes = {{.cle = 1, .etat = 2}},
                   .reste = 6},
        CasLecture{.nom = "ADecimalCommaEndsTheReal",
                   .table = Table::clients,
                   .contenu = "4 3,5 0\n",
                   .lignes = {},
                   .reste = 0},
        CasLecture{.nom = "AHexadecimalReal",
                   .table = Table::clients,
                   .contenu = "4 0x1A 0\n",
                   .lignes = {{.cle = 4, .etat = 0}},
                   .reste = kTout},
        CasLecture{.nom = "AnExponentMarkWithoutDigits",
                   .table = Table::clients,
                   .contenu = "4 1e 0\n",
                   .lignes = {{.cle = 4, .etat = 0}},
                   .reste = kTout},
        CasLecture{.nom = "AFullTableLeavesTheNextRecordUnread",
                   .table = Table::clients,
                   .contenu = clients(101),
                   .lignes = cles(100),
                   .reste = clients(100).size()},
        CasLecture{.nom = "AFullTableWithNothingAfter",
                   .table = Table::clients,
                   .contenu = clients(100) + "\n\n",
                   .lignes = cles(100),
                   .reste = kTout}));

// Each real, between two whole numbers in a customer record: the record is
// read, or not, as the C library's fscanf reads "%d %f %d".
TEST(Format, ARealReadsAsTheCLibraryReadsIt) {
  // The list mixes reals that are read whole, such as ".5" or "1e+", with ones that stop early or
  // fail. For "1.2.3" the real takes "1.2", the card state then meets ".3", and neither reader
  // gets a record. "1e39" is converted but overflows to infinity, which counts as no value.
  for (const char* reel :
       {"2",        "-0.5",  ".5",  "5.",     "1e5",  "1E-2",  "1e",     "1e+",   "1e5e",
        "0x1A",     "0X1p3", "0x",  "0x.",    "0x.8", "0xg",   "0x1p",   "00x1",  "1.2.3",
        "12abc",    "3,5",   ".",   "+",      "-",    "+-3",   ".e1",    "inf",   "-INF",
        "infinity", "infin", "nan", "nan(1)", "1e39", "-1e39", "3.4e38", "1e-50", "99999999999999999999",
        "é"}) {
    // The checks below print counts and booleans; this adds the real under test to their failure
    // messages.
    SCOPED_TRACE(reel);
    // The 3 after the real shows where the real ended: bytes it leaves behind come before the 3,
    // and the card state has to start on them.
    const std::string contenu = std::string("7 ") + reel + " 3\n";
    // `fmemopen` takes a non-const pointer, but mode "r" does not write through it. The size
    // leaves out the terminating '\0', so the stream ends right after the line feed. `contenu`
    // must outlive `f`, which is closed before the end of this iteration.
    std::FILE* f = fmemopen(const_cast<char*>(contenu.data()), contenu.size(), "r");
    ASSERT_NE(f, nullptr);
    int num = 0, etat = 0;
    float cagnotte = 0;
    // Three calls instead of one, so that the finite test comes between the real and the card
    // state, as it does in `lire`. The `&&` chain stops at the first failure, so `cagnotte` is
    // tested only once it has been read. "%d" and "%f" skip leading blanks by themselves.
    const bool lu = std::fscanf(f, "%d", &num) == 1 && std::fscanf(f, "%f", &cagnotte) == 1 &&
                    std::isfinite(cagnotte) && std::fscanf(f, "%d", &etat) == 1;
    char apres = 0;
    // The blank in " %c" skips white space, so EOF here means that nothing but blanks follows the
    // record. That is the condition under which `lire` leaves `reste` at npos. When the record
    // itself was not read, `seul` is false, and `lire` must report an unread part.
    const bool seul = lu && std::fscanf(f, " %c", &apres) == EOF;
    std::fclose(f);
    const Lecture l = fuzz::lire(Table::clients, contenu);
    // One record at most is expected: the text holds a single line, and a failed field makes
    // `lire` drop the whole record, key included.
    EXPECT_EQ(l.lignes.size(), lu ? 1u : 0u);
    EXPECT_EQ(l.reste == kTout, seul);
  }
}

// One call of `verifierTable` and its verdict. `ancien` is a pointer so that a case can say there
// was no file, which an empty string could not express.
struct CasTable {
  const char* nom;
  Table table;
  const char* ancien;  // nullptr: no file before
  std::string nouveau;
  bool visite;
  // Whether the returned message must be empty. The wording is not checked, so a refused case
  // should break a single rule; otherwise it could pass for the wrong reason.
  bool accepte;
};
void PrintTo(const CasTable& c, std::ostream* os) { *os << c.nom; }

class VerifierTable : public testing::TestWithParam<CasTable> {};

// Turns the case into the pointer that `verifierTable` expects and checks the verdict.
TEST_P(VerifierTable, AcceptsWhatASaveMayLeave) {
  const CasTable& c = GetParam();
  const std::string ancien = c.ancien == nullptr ? "" : c.ancien;
  const std::string faute = fuzz::verifierTable(c.table, c.nouveau, c.ancien == nullptr ? nullptr : &ancien, c.visite);
  // On a mismatch `faute` gives the rule that refused the file; it is blank when the file was
  // accepted against expectation.
  EXPECT_EQ(faute.empty(), c.accepte) << faute;
}

// Two records are read, then "10 x 0" fails on its real, so the unread part starts at offset 14 (8
// + 6 bytes). The row numbered 11 is well formed but belongs to the unread part too, because
// reading does not resume after a failure.
constexpr const char* kDeuxEtUnReste = "4 2.5 0\n9 3 1\n10 x 0\n11 1 0\n";

// With `visite` set, the rows must match the loaded ones in count, order, number and card state.
// The kitty is not compared, so 2.5 may become 2.75. Without it, rows may come and go, as when 4
// is deleted and 12 added, but the format, the limit of 100 and the unread part still count.
// Rewriting "11 1 0" as "11 1.00 0" is refused in both modes, since the unread part is matched
// byte for byte, not by value.
INSTANTIATE_TEST_SUITE_P(Format, VerifierTable,
                         testing::Values(CasTable{.nom = "AVisitCreditsAKitty",
                                                  .table = Table::clients,
                                                  .ancien = "4 2.5 0\n9 3 1\n",
                                                  .nouveau = "4 2.75 0\n9 3.00 1\n",
                                                  .visite = true,
                                                  .accepte = true},
                                         CasTable{.nom = "AVisitKeepsTheUnreadPart",
                                                  .table = Table::clients,
                                                  .ancien = kDeuxEtUnReste,
                                                  .nouveau = "4 2.50 0\n9 3.25 1\n10 x 0\n11 1 0\n",
                                                  .visite = true,
                                                  .accepte = true},
                                         CasTable{.nom = "TheUnreadPartLost",
                                                  .table = Table::clients,
                                                  .ancien = kDeuxEtUnReste,
                                                  .nouveau = "4 2.50 0\n9 3.25 1\n",
                                                  .visite = true,
                                                  .accepte = false},
                                         CasTable{.nom = "TheUnreadPartChanged",
                                                  .table = Table::clients,
                                                  .ancien = kDeuxEtUnReste,
                                                  .nouveau = "4 2.50 0\n9 3.25 1\n10 x 0\n11 1.00 0\n",
                                                  .visite = true,
                                                  .accepte = false},
                                         CasTable{.nom = "TheUnreadPartReadAsRows",
                                                  .table = Table::clients,
                                                  .ancien = kDeuxEtUnReste,
                                                  .nouveau = "4 2.50 0\n9 3.25 1\n11 1.00 0\n",
                                                  .visite = false,
                                                  .accepte = false},
                                         CasTable{.nom = "AVisitDropsARow",
                                                  .table = Table::clients,
                                                  .ancien = "4 2.5 0\n9 3 1\n",
                                                  .nouveau = "4 2.50 0\n",
                                                  .visite = true,
                                                  .accepte = false},
                                         CasTable{.nom = "AVisitTurnsACardOver",
                                                  .table = Table::clients,
                                                  .ancien = "4 2.5 0\n9 3 1\n",
                                                  .nouveau = "4 2.50 0\n9 3.00 0\n",
                                                  .visite = true,
                                                  .accepte = false},
                                         CasTable{.nom = "AManagerAddsAndDeletes",
                                                  .table = Table::clients,
                                                  .ancien = "4 2.5 0\n9 3 1\n",
                                                  .nouveau = "9 3.00 1\n12 0.00 0\n",
                                                  .visite = false,
                                                  .accepte = true},
                                         CasTable{.nom = "ARowNotInTheWritersFormat",
                                                  .table = Table::clients,
                                                  .ancien = "4 2.5 0\n",
                                                  .nouveau = "4 2.5 0\n",
                                                  .visite = false,
                                                  .accepte = false},
                                         CasTable{.nom = "NoFileBeforeAndAVisitWritesNone",
                                                  .table = Table::clients,
                                                  .ancien = nullptr,
                                                  .nouveau = "",
                                                  .visite = true,
                                                  .accepte = true},
                                         CasTable{.nom = "NoFileBeforeAndAManagerWritesRows",
                                                  .table = Table::clients,
                                                  .ancien = nullptr,
                                                  .nouveau = "5 0.00 0\n",
                                                  .visite = false,
                                                  .accepte = true},
                                         CasTable{.nom = "AnArticleRow",
                                                  .table = Table::articles,
                                                  .ancien = "7 1 2 3\n",
                                                  .nouveau = "\t 7\t  1.00\t 2.00\t 3.00\n",
                                                  .visite = false,
                                                  .accepte = true},
                                         CasTable{.nom = "AnArticleRowWithBlanksForTabs",
                                                  .table = Table::articles,
                                                  .ancien = "7 1 2 3\n",
                                                  .nouveau = " 7 1.00 2.00 3.00\n",
                                                  .visite = false,
                                                  .accepte = false},
                                         CasTable{.nom = "MoreRowsThanATableHolds",
                                                  .table = Table::clients,
                                                  .ancien = nullptr,
                                                  .nouveau = clients(101),
                                                  .visite = false,
                                                  .accepte = false}));

// The two accepted files cover an ordinary word and both limits at once: 20 bytes and a shift of
// 0. In the refused list, two blanks fail because one is consumed and the shift must then start
// with a digit; "-1" is turned away before the number is parsed, as the row parser would take the
// sign; and 99999999999 has few enough characters but lies outside 32 bits.
TEST(Format, APasswordFileIsAWordABlankAndAShift) {
  // Comparing with "" instead of testing `empty()` makes a failure print the reason for the
  // refusal.
  EXPECT_EQ(fuzz::verifierMdp("Afcsf 27"), "");
  EXPECT_EQ(fuzz::verifierMdp(std::string(20, 'q') + " 0"), "");
  for (const std::string& refuse :
       std::vector<std::string>{"", "Afcsf", "Afcsf 27\n", "Afcsf  27", "Afcsf -1", "Afcsf x", " 27",
                                std::string(21, 'q') + " 0", "Afcsf 99999999999"})
    EXPECT_NE(fuzz::verifierMdp(refuse), "") << refuse;
}

}  // namespace
