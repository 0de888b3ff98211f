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

// The value `Lecture::reste` keeps when `lire` meets no unread part, so a case can compare its
// expected offset with it directly.
constexpr std::size_t kTout = std::string::npos;

// One file content with the records and the offset `lire` must give for it. An article's expected
// `etat` is 0, since `lire` fills that field only for customers.
struct CasLecture {
  const char* nom;
  Table table;
  std::string contenu;
  std::vector<Cles> lignes;
  std::size_t reste;  // kTout when the whole file is read
};
// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// place of the struct's raw bytes.
void PrintTo(const CasLecture& c, std::ostream* os) { *os << c.nom; }

class Lire : public testing::TestWithParam<CasLecture> {};

TEST_P(Lire, CountsTheRecordsAndFindsTheUnreadPart) {
  const CasLecture& c = GetParam();
  const Lecture l = fuzz::lire(c.table, c.contenu);
  // A fatal assertion: a different count ends the test here, so the loop below never indexes past
  // the end of `l.lignes`.
  ASSERT_EQ(l.lignes.size(), c.lignes.size());
  for (std::size_t i = 0; i < c.lignes.size(); ++i) {
    EXPECT_EQ(l.lignes[i].cle, c.lignes[i].cle) << "row " << i;
    EXPECT_EQ(l.lignes[i].etat, c.lignes[i].etat) << "row " << i;
  }
  EXPECT_EQ(l.reste, c.reste);
}

// Rows 1 to `n` in the writer's format, with card states alternating 1, 0, 1... Row i takes 8
// bytes plus its digits, so 100 rows take 9 + 180 + 3 + 800 = 992 bytes, which is where a 101st
// record starts.
std::string clients(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " 1.00 " + std::to_string(i % 2) + "\n";
  return s;
}
// The keys and card states `lire` must find in `clients(n)`; both functions have to keep the same
// numbering and the same `i % 2` rule.
std::vector<Cles> cles(int n) {
  std::vector<Cles> v;
  for (int i = 1; i <= n; ++i) v.push_back({i, i % 2});
  return v;
}

// Expected offsets count bytes up to the first one of the refused record, after any blanks: "4
// 2.50 0\n" is 9 bytes, and two spaces and a tab move the next record to 12. In "1.5 2 0\n" the
// key takes 1, the real ".5" and the state 2, so the lone 0 at offset 6 starts a record that
// fails.
INSTANTIATE_TEST_SUITE_P(
    Format, Lire,
    testing::Values(
        CasLecture{"Empty", Table::clients, "", {}, kTout},
        CasLecture{"WhiteSpaceOnly", Table::articles, " \n\t\n", {}, kTout},
        CasLecture{"TwoCustomers", Table::clients, "4 2.50 0\n9 3 7\n", {{4, 0}, {9, 7}}, kTout},
        CasLecture{"NoFinalLineFeed", Table::clients, "4 2.50 1", {{4, 1}}, kTout},
        CasLecture{"ARecordOverThreeLines", Table::clients, "4\n2.5\n1\n", {{4, 1}}, kTout},
        CasLecture{"TheWritersArticleRow", Table::articles, "\t 101\t  1.00\t 1.50\t 0.95\n", {{101, 0}}, kTout},
        CasLecture{"ALetterStopsAtItsRecord", Table::clients, "4 2.50 0\n5 x 1\n6 1 0\n", {{4, 0}}, 9},
        CasLecture{"TheUnreadPartStartsAfterTheBlanks", Table::clients, "4 2.50 0\n  \t5 nan 1\n", {{4, 0}}, 12},
        CasLecture{"ACutShortArticle", Table::articles, "7 1 2 3\n8 1 2\n", {{7, 0}}, 8},
        CasLecture{"AnIntegerPast32Bits", Table::clients, "2147483648 1 0\n", {}, 0},
        CasLecture{"TheSmallest32BitInteger", Table::clients, "-2147483648 1 -1\n", {{-2147483647 - 1, -1}}, kTout},
        CasLecture{"ASignedInteger", Table::clients, "+4 1 0\n--3 1 0\n", {{4, 0}}, 7},
        CasLecture{"ARealPastSinglePrecision", Table::clients, "4 1e39 0\n", {}, 0},
        CasLecture{"ARealBelowSinglePrecisionIsZero", Table::clients, "4 1e-50 0\n", {{4, 0}}, kTout},
        CasLecture{"Infinities", Table::articles, "1 inf 1 1\n", {}, 0},
        CasLecture{"NaNs", Table::articles, "1 1 -nan 1\n", {}, 0},
        // A number ends where a digit cannot follow: the rest is the next
        // field, here the next record.
        CasLecture{"ANumberEndsAtItsLastDigit", Table::clients, "1.5 2 0\n", {{1, 2}}, 6},
        CasLecture{"ADecimalCommaEndsTheReal", Table::clients, "4 3,5 0\n", {}, 0},
        CasLecture{"AHexadecimalReal", Table::clients, "4 0x1A 0\n", {{4, 0}}, kTout},
        CasLecture{"AnExponentMarkWithoutDigits", Table::clients, "4 1e 0\n", {{4, 0}}, kTout},
        CasLecture{"AFullTableLeavesTheNextRecordUnread", Table::clients, clients(101), cles(100), clients(100).size()},
        CasLecture{"AFullTableWithNothingAfter", Table::clients, clients(100) + "\n\n", cles(100), kTout}));

// Each real, between two whole numbers in a customer record: the record is
// read, or not, as the C library's fscanf reads "%d %f %d".
TEST(Format, ARealReadsAsTheCLibraryReadsIt) {
  for (const char* reel :
       {"2",        "-0.5",  ".5",  "5.",     "1e5",  "1E-2",  "1e",     "1e+",   "1e5e",
        "0x1A",     "0X1p3", "0x",  "0x.",    "0x.8", "0xg",   "0x1p",   "00x1",  "1.2.3",
        "12abc",    "3,5",   ".",   "+",      "-",    "+-3",   ".e1",    "inf",   "-INF",
        "infinity", "infin", "nan", "nan(1)", "1e39", "-1e39", "3.4e38", "1e-50", "99999999999999999999",
        "é"}) {
    SCOPED_TRACE(reel);
    // The real sits between two valid integers, so it alone decides the outcome; bytes it leaves
    // unread, as ".3" after "1.2", fall to the final "%d", which refuses them.
    const std::string contenu = std::string("7 ") + reel + " 3\n";
    // `fmemopen` takes a non-const buffer, but mode "r" only reads it. The stream uses the bytes
    // of `contenu` in place, so it must be closed before that string goes away.
    std::FILE* f = fmemopen(const_cast<char*>(contenu.data()), contenu.size(), "r");
    ASSERT_NE(f, nullptr);
    int num = 0, etat = 0;
    float cagnotte = 0;
    // The format is split into three calls so that the finiteness test comes between the real and
    // the state: `fscanf` itself accepts "inf" and "nan", which the file format refuses.
    const bool lu = std::fscanf(f, "%d", &num) == 1 && std::fscanf(f, "%f", &cagnotte) == 1 &&
                    std::isfinite(cagnotte) && std::fscanf(f, "%d", &etat) == 1;
    char apres = 0;
    // The blank in " %c" skips the final line feed, so EOF means that nothing but white space
    // follows the record. A failed record gives false as well, matching a `reste` of 0 from
    // `lire`.
    const bool seul = lu && std::fscanf(f, " %c", &apres) == EOF;
    std::fclose(f);
    const Lecture l = fuzz::lire(Table::clients, contenu);
    EXPECT_EQ(l.lignes.size(), lu ? 1u : 0u);
    EXPECT_EQ(l.reste == kTout, seul);
  }
}

// A save to judge: `ancien` is a pointer so that a missing file (nullptr) stays distinct from an
// empty one.
struct CasTable {
  const char* nom;
  Table table;
  const char* ancien;  // nullptr: no file before
  std::string nouveau;
  bool visite;
  bool accepte;
};
void PrintTo(const CasTable& c, std::ostream* os) { *os << c.nom; }

class VerifierTable : public testing::TestWithParam<CasTable> {};

TEST_P(VerifierTable, AcceptsWhatASaveMayLeave) {
  const CasTable& c = GetParam();
  // A `std::string` must not be built from a null pointer, hence the test; the null case is passed
  // on to `verifierTable` as nullptr, not as this empty string.
  const std::string ancien = c.ancien == nullptr ? "" : c.ancien;
  const std::string faute = fuzz::verifierTable(c.table, c.nouveau, c.ancien == nullptr ? nullptr : &ancien, c.visite);
  EXPECT_EQ(faute.empty(), c.accepte) << faute;
}

// Reading stores two rows and stops at offset 14, where "x" is not a real. The row of 11 is well
// formed but belongs to the unread part, because nothing after the first refused record is read.
constexpr const char* kDeuxEtUnReste = "4 2.5 0\n9 3 1\n10 x 0\n11 1 0\n";

// Kitties may change during a visit, as 2.5 to 2.75 does, since only keys and card states are
// compared. The case of 101 rows is not a visit, so the capacity check is what refuses it; a lost
// unread part is refused before any row is looked at, visit or not.
INSTANTIATE_TEST_SUITE_P(
    Format, VerifierTable,
    testing::Values(
        CasTable{"AVisitCreditsAKitty", Table::clients, "4 2.5 0\n9 3 1\n", "4 2.75 0\n9 3.00 1\n", true, true},
        CasTable{"AVisitKeepsTheUnreadPart", Table::clients, kDeuxEtUnReste, "4 2.50 0\n9 3.25 1\n10 x 0\n11 1 0\n",
                 true, true},
        CasTable{"TheUnreadPartLost", Table::clients, kDeuxEtUnReste, "4 2.50 0\n9 3.25 1\n", true, false},
        CasTable{"TheUnreadPartChanged", Table::clients, kDeuxEtUnReste, "4 2.50 0\n9 3.25 1\n10 x 0\n11 1.00 0\n",
                 true, false},
        CasTable{"TheUnreadPartReadAsRows", Table::clients, kDeuxEtUnReste, "4 2.50 0\n9 3.25 1\n11 1.00 0\n", false,
                 false},
        CasTable{"AVisitDropsARow", Table::clients, "4 2.5 0\n9 3 1\n", "4 2.50 0\n", true, false},
        CasTable{"AVisitTurnsACardOver", Table::clients, "4 2.5 0\n9 3 1\n", "4 2.50 0\n9 3.00 0\n", true, false},
        CasTable{"AManagerAddsAndDeletes", Table::clients, "4 2.5 0\n9 3 1\n", "9 3.00 1\n12 0.00 0\n", false, true},
        CasTable{"ARowNotInTheWritersFormat", Table::clients, "4 2.5 0\n", "4 2.5 0\n", false, false},
        CasTable{"NoFileBeforeAndAVisitWritesNone", Table::clients, nullptr, "", true, true},
        CasTable{"NoFileBeforeAndAManagerWritesRows", Table::clients, nullptr, "5 0.00 0\n", false, true},
        CasTable{"AnArticleRow", Table::articles, "7 1 2 3\n", "\t 7\t  1.00\t 2.00\t 3.00\n", false, true},
        CasTable{"AnArticleRowWithBlanksForTabs", Table::articles, "7 1 2 3\n", " 7 1.00 2.00 3.00\n", false, false},
        CasTable{"MoreRowsThanATableHolds", Table::clients, nullptr, clients(101), false, false}));

// The accepted pair covers a shift of 0 and the longest word, 20 bytes. Among the refusals, a
// second blank fails because the shift's reader skips no white space, and 99999999999 has an
// allowed length of 11 characters but lies outside 32 bits.
TEST(Format, APasswordFileIsAWordABlankAndAShift) {
  EXPECT_EQ(fuzz::verifierMdp("Afcsf 27"), "");
  EXPECT_EQ(fuzz::verifierMdp(std::string(20, 'q') + " 0"), "");
  for (const std::string& refuse :
       std::vector<std::string>{"", "Afcsf", "Afcsf 27\n", "Afcsf  27", "Afcsf -1", "Afcsf x", " 27",
                                std::string(21, 'q') + " 0", "Afcsf 99999999999"})
    EXPECT_NE(fuzz::verifierMdp(refuse), "") << refuse;
}

}  // namespace
