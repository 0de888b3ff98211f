// The input layer: the rules that are easy to get wrong, and the end of
// input in the middle of a dialogue.
//
// Plan:
// - the scanners on a stream (unit tests): "%d" stops at the first
//   character that cannot continue the number and leaves it ("7abc" gives
//   7), refuses a number beyond 32 bits but consumes it whole; "%f" and
//   "%lf" take what the C library takes, stop at a decimal comma in a file,
//   read it as a point at the keyboard, and refuse nan and infinity; "%s"
//   reads a whole word;
// - end to end: verifInt discards the rest of the line ("5 9": the 9 is
//   lost; "7abc" gives 7; "3.9" gives 3), verifFloat leaves it ("2.5 9" at
//   the volume: 9 is the load), an empty line is no attempt;
// - end of input at the customer number, the budget question, the budget,
//   the volume, the load, the menu, the kitty question, inside the discard
//   of a refused line and in the middle of a number: exit status 0, no hang,
//   no file rewritten, nothing printed after the last prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/balayage.hpp"
#include "app/clavier.hpp"
#include "app/sortie.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::Fichiers;
using e2e::lancer;
using e2e::Resultat;
using e2e::session_client::sortieReglages;
using namespace e2e::textes;

/* ==== Scanning a stream ==== */

// A stream holding `texte`, rewound.
class Flux {
 public:
  explicit Flux(const std::string& texte) : f_(std::tmpfile()) {
    std::fwrite(texte.data(), 1, texte.size(), f_);
    std::rewind(f_);
  }
  ~Flux() { std::fclose(f_); }
  Flux(const Flux&) = delete;
  Flux& operator=(const Flux&) = delete;
  std::FILE* get() const { return f_; }
  // What is left unread.
  std::string reste() const {
    std::string r;
    for (int c = std::getc(f_); c != EOF; c = std::getc(f_)) r += static_cast<char>(c);
    return r;
  }

 private:
  std::FILE* f_;
};

// One read of a scanner: what it answers and, when given, the value after it.
template <class T>
struct Lecture {
  Lu lu;
  std::optional<T> valeur = std::nullopt;
};

// A stream, the value before the first read, the reads in turn, and what
// is left unread after them (not looked at when nullopt).
template <class T>
struct CasLecture {
  const char* nom;
  std::string texte;
  T avant;
  std::vector<Lecture<T>> lectures;
  std::optional<std::string> reste = std::nullopt;
};
template <class T>
void PrintTo(const CasLecture<T>& c, std::ostream* os) {
  *os << c.nom;
}

template <class T>
void verifierLectures(const CasLecture<T>& c, Lu (*lire)(std::FILE*, T&)) {
  Flux f(c.texte);
  T v = c.avant;
  for (std::size_t i = 0; i < c.lectures.size(); ++i) {
    EXPECT_EQ(lire(f.get(), v), c.lectures[i].lu) << "read " << i + 1;
    if (c.lectures[i].valeur) {
      EXPECT_EQ(v, *c.lectures[i].valeur) << "read " << i + 1;
    }
  }
  if (c.reste) {
    EXPECT_EQ(f.reste(), *c.reste);
  }
}

const auto kNomLecture = [](const auto& i) { return std::string(i.param.nom); };

class LectureEntier : public testing::TestWithParam<CasLecture<int>> {};
TEST_P(LectureEntier, ReadsInTurn) { verifierLectures(GetParam(), lireEntierDans); }

INSTANTIATE_TEST_SUITE_P(
    LireEntier, LectureEntier,
    testing::Values(
        CasLecture<int>{.nom = "StopsAtTheFirstCharacterThatCannotContinue",
                        .texte = "7abc\n",
                        .avant = -1,
                        .lectures = {{.lu = Lu::valeur, .valeur = 7}},
                        .reste = "abc\n"},
        CasLecture<int>{.nom = "DecimalPointEndsTheInteger",
                        .texte = "3.9\n",
                        .avant = -1,
                        .lectures = {{.lu = Lu::valeur, .valeur = 3}},
                        .reste = ".9\n"},
        CasLecture<int>{.nom = "SkipsWhiteSpaceAndTakesASign",
                        .texte = " \n\t -4 +12 9",
                        .avant = 0,
                        .lectures = {{.lu = Lu::valeur, .valeur = -4}, {.lu = Lu::valeur, .valeur = 12}},
                        .reste = " 9"},
        CasLecture<int>{.nom = "NonNumberRefusedAndLeftUnread",
                        .texte = "abc 5",
                        .avant = 42,
                        .lectures = {{.lu = Lu::refus}},
                        .reste = "abc 5"},
        CasLecture<int>{
            .nom = "BeyondThirtyTwoBitsRefusedButConsumedWhole",
            .texte = "99999999999 4294967298 -4294967295 5\n",
            .avant = 42,
            .lectures = {{.lu = Lu::refus}, {.lu = Lu::refus}, {.lu = Lu::refus}, {.lu = Lu::valeur, .valeur = 5}}},
        CasLecture<int>{.nom = "LimitsOfThirtyTwoBits",
                        .texte = "2147483647 2147483648 -2147483648 -2147483649 00000000000000000000007",
                        .avant = 0,
                        .lectures = {{.lu = Lu::valeur, .valeur = 2147483647},
                                     {.lu = Lu::refus},
                                     {.lu = Lu::valeur, .valeur = -2147483647 - 1},
                                     {.lu = Lu::refus},
                                     {.lu = Lu::valeur, .valeur = 7}}},
        CasLecture<int>{.nom = "EndOfStream", .texte = "", .avant = 0, .lectures = {{.lu = Lu::fin}}},
        CasLecture<int>{
            .nom = "EndOfStreamAfterWhiteSpace", .texte = " \n\t\n", .avant = 0, .lectures = {{.lu = Lu::fin}}}),
    kNomLecture);

class LectureReel : public testing::TestWithParam<CasLecture<float>> {};
TEST_P(LectureReel, ReadsInTurn) {
  verifierLectures(
      GetParam(), +[](std::FILE* f, float& v) { return lireReelDans(f, v); });
}

INSTANTIATE_TEST_SUITE_P(
    LireReel, LectureReel,
    testing::Values(CasLecture<float>{.nom = "LeavesTheRestOfTheLine",
                                      .texte = "2.5 9\n",
                                      .avant = -1.0f,
                                      .lectures = {{.lu = Lu::valeur, .valeur = 2.5f}},
                                      .reste = " 9\n"},
                    CasLecture<float>{.nom = "DecimalCommaEndsTheNumber",
                                      .texte = "3,5\n",
                                      .avant = -1.0f,
                                      .lectures = {{.lu = Lu::valeur, .valeur = 3.0f}, {.lu = Lu::refus}},
                                      .reste = ",5\n"},
                    // Not finite, or beyond single precision: refused, the value left as
                    // it was.
                    CasLecture<float>{.nom = "NotFiniteRefusedNan",
                                      .texte = "nan",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NotFiniteRefusedMinusNan",
                                      .texte = "-nan",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NotFiniteRefusedInf",
                                      .texte = "inf",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NotFiniteRefusedMinusInf",
                                      .texte = "-inf",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NotFiniteRefusedInfinity",
                                      .texte = "infinity",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NotFiniteRefusedOneE39",
                                      .texte = "1e39",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NotFiniteRefusedMinusOneE39",
                                      .texte = "-1e39",
                                      .avant = 42.0f,
                                      .lectures = {{.lu = Lu::refus, .valeur = 42.0f}}},
                    CasLecture<float>{.nom = "NegativeIsAValue",
                                      .texte = "-0.01",
                                      .avant = 0.0f,
                                      .lectures = {{.lu = Lu::valeur, .valeur = -0.01f}}},
                    CasLecture<float>{
                        .nom = "EndOfStream", .texte = "  \n", .avant = 0.0f, .lectures = {{.lu = Lu::fin}}}),
    kNomLecture);

class LectureDouble : public testing::TestWithParam<CasLecture<double>> {};
TEST_P(LectureDouble, ReadsInTurn) {
  verifierLectures(
      GetParam(), +[](std::FILE* f, double& v) { return lireDoubleDans(f, v); });
}

INSTANTIATE_TEST_SUITE_P(LireDouble, LectureDouble,
                         testing::Values(CasLecture<double>{.nom = "ValuesAndRefusals",
                                                            .texte = "0.01 1e300 nan inf",
                                                            .avant = 0.0,
                                                            .lectures = {{.lu = Lu::valeur, .valeur = 0.01},
                                                                         {.lu = Lu::valeur, .valeur = 1e300},
                                                                         {.lu = Lu::refus},
                                                                         {.lu = Lu::refus},
                                                                         {.lu = Lu::fin}}}),
                         kNomLecture);

// At the keyboard a decimal comma is a point, wherever a point may stand,
// and only one separator begins the fraction; the files keep the point.
class LectureVirgule : public testing::TestWithParam<CasLecture<float>> {};
TEST_P(LectureVirgule, ReadsInTurn) {
  verifierLectures(
      GetParam(), +[](std::FILE* f, float& v) { return lireReelDans(f, v, Separateur::pointOuVirgule); });
}

INSTANTIATE_TEST_SUITE_P(LireReelAuClavier, LectureVirgule,
                         testing::Values(CasLecture<float>{.nom = "CommaIsThePoint",
                                                           .texte = "3,5\n",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 3.5f}},
                                                           .reste = "\n"},
                                         CasLecture<float>{.nom = "CommaFirst",
                                                           .texte = ",5 ",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 0.5f}},
                                                           .reste = " "},
                                         CasLecture<float>{.nom = "CommaBeforeAnExponent",
                                                           .texte = "2,50e1",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 25.0f}},
                                                           .reste = ""},
                                         CasLecture<float>{.nom = "SecondCommaLeft",
                                                           .texte = "1,2,3",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 1.2f}},
                                                           .reste = ",3"},
                                         CasLecture<float>{.nom = "PointAfterACommaLeft",
                                                           .texte = "1,2.3",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 1.2f}},
                                                           .reste = ".3"},
                                         CasLecture<float>{.nom = "CommaAfterAPointLeft",
                                                           .texte = "1.2,3",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 1.2f}},
                                                           .reste = ",3"},
                                         CasLecture<float>{.nom = "CommaInAHexadecimalReal",
                                                           .texte = "0x1,8p1",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 3.0f}},
                                                           .reste = ""},
                                         CasLecture<float>{.nom = "NoCommaInAnExponent",
                                                           .texte = "1e2,5",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = 100.0f}},
                                                           .reste = ",5"},
                                         CasLecture<float>{.nom = "LoneCommaRefused",
                                                           .texte = ", 4",
                                                           .avant = -1.0f,
                                                           .lectures = {{.lu = Lu::refus, .valeur = -1.0f},
                                                                        {.lu = Lu::valeur, .valeur = 4.0f}},
                                                           .reste = ""},
                                         CasLecture<float>{.nom = "NegativeWithAComma",
                                                           .texte = "-0,01",
                                                           .avant = 0.0f,
                                                           .lectures = {{.lu = Lu::valeur, .valeur = -0.01f}},
                                                           .reste = ""},
                                         CasLecture<float>{.nom = "NotFiniteRefused",
                                                           .texte = "inf nan",
                                                           .avant = 0.0f,
                                                           .lectures = {{.lu = Lu::refus, .valeur = 0.0f},
                                                                        {.lu = Lu::refus, .valeur = 0.0f}},
                                                           .reste = ""}),
                         kNomLecture);

TEST(LireDoubleAuClavier, CommaIsThePoint) {
  Flux f("50,5 7");
  double v = 0.0;
  EXPECT_EQ(lireDoubleDans(f.get(), v, Separateur::pointOuVirgule), Lu::valeur);
  EXPECT_EQ(v, 50.5);
  EXPECT_EQ(f.reste(), " 7");
}

// The reals are scanned here rather than by fscanf, so that a comma can be
// a point: on any text, the scanner must take exactly the characters the C
// library's "%f" and "%lf" take, give the same value to the bit, and refuse
// what it refuses; with commas, exactly what they do on the same text with
// points. Random texts over the characters that matter.
Lu lireDans(std::FILE* f, float& v, Separateur s) { return lireReelDans(f, v, s); }
Lu lireDans(std::FILE* f, double& v, Separateur s) { return lireDoubleDans(f, v, s); }

template <class Reel>
void comparerAuScanf(Separateur separateur, const char* conversion) {
  constexpr std::string_view alphabet = "0123456789..,,eEpPxX+-aAfFnNiItTyY \n";
  std::uint64_t graine = 0x9E3779B97F4A7C15u;
  for (int essai = 0; essai < 200000; ++essai) {
    std::string texte;
    graine = graine * 6364136223846793005u + 1442695040888963407u;
    const int longueur = 1 + static_cast<int>((graine >> 33) % 9);
    for (int i = 0; i < longueur; ++i) {
      graine = graine * 6364136223846793005u + 1442695040888963407u;
      texte += alphabet[(graine >> 33) % alphabet.size()];
    }
    std::string pourScanf = texte;
    if (separateur == Separateur::pointOuVirgule) std::replace(pourScanf.begin(), pourScanf.end(), ',', '.');
    std::FILE* nous = fmemopen(texte.data(), texte.size(), "r");
    std::FILE* eux = fmemopen(pourScanf.data(), pourScanf.size(), "r");
    Reel v = -7, attendu = -7;
    const Lu lu = lireDans(nous, v, separateur);
    const int n = std::fscanf(eux, conversion, &attendu);
    const long pris = std::ftell(nous), prisAttendu = std::ftell(eux);
    std::fclose(nous);
    std::fclose(eux);
    const Lu luAttendu = n == EOF ? Lu::fin : n == 1 && std::isfinite(attendu) ? Lu::valeur : Lu::refus;
    ASSERT_EQ(lu, luAttendu) << "[" << texte << "]";
    if (lu == Lu::valeur) {
      // Both finite: the same bits are the same value and the same sign (-0 is not 0).
      ASSERT_EQ(v, attendu) << "[" << texte << "]";
      ASSERT_EQ(std::signbit(v), std::signbit(attendu)) << "[" << texte << "]";
    }
    ASSERT_EQ(pris, prisAttendu) << "[" << texte << "]";
  }
}

TEST(LireReel, TakesWhatScanfTakes) { comparerAuScanf<float>(Separateur::point, "%f"); }
TEST(LireReel, WithCommasTakesWhatScanfTakesWithPoints) { comparerAuScanf<float>(Separateur::pointOuVirgule, "%f"); }
TEST(LireDouble, TakesWhatScanfTakes) { comparerAuScanf<double>(Separateur::point, "%lf"); }
TEST(LireDouble, WithCommasTakesWhatScanfTakesWithPoints) {
  comparerAuScanf<double>(Separateur::pointOuVirgule, "%lf");
}

// A word read into a buffer of `taille` bytes (on the heap, so that a write
// past it shows under the sanitizers), which holds "x" before the read.
struct CasMot {
  const char* nom;
  std::string texte;
  std::size_t taille;
  std::size_t longueur;  // what the read answers: the length of the whole word
  std::string mot;       // what the buffer holds after it
  std::optional<std::string> reste = std::nullopt;
};
void PrintTo(const CasMot& c, std::ostream* os) { *os << c.nom; }

class LectureMot : public testing::TestWithParam<CasMot> {};

TEST_P(LectureMot, ReadsOneWord) {
  const CasMot& c = GetParam();
  Flux f(c.texte);
  std::vector<char> mot(c.taille, '\0');
  mot[0] = 'x';
  EXPECT_EQ(lireMotDans(f.get(), mot.data(), mot.size()), c.longueur);
  EXPECT_STREQ(mot.data(), c.mot.c_str());
  if (c.reste) {
    EXPECT_EQ(f.reste(), *c.reste);
  }
}

INSTANTIATE_TEST_SUITE_P(
    LireMot, LectureMot,
    testing::Values(CasMot{.nom = "ReadsOneWholeWord",
                           .texte = "  \n bonjour le",
                           .taille = 21,
                           .longueur = 7,
                           .mot = "bonjour",
                           .reste = " le"},
                    CasMot{.nom = "LongWordTruncatedButConsumedWhole",
                           .texte = "abcdefgh suite",
                           .taille = 4,
                           .longueur = 8,
                           .mot = "abc",
                           .reste = " suite"},
                    CasMot{.nom = "EndOfStream", .texte = " \n", .taille = 8, .longueur = 0, .mot = ""}),
    kNomLecture);

/* ==== End to end: texts and data ==== */

// Not in the writers' layouts, so that any rewrite shows.
const std::string kArticles = "101 1 1.5 0.95\n102 1.5 1.6 1.29\n";
const std::string kClients = "1 12.5 0\n3 0.5 0\n5 1 0\n7 2 0\n9 4 0\n0 8 0\n";
const std::string kClientsEcrits = "1 12.50 0\n3 0.50 0\n5 1.00 0\n7 2.00 0\n9 4.00 0\n0 8.00 0\n";
const Fichiers kDonnees = donnees(kArticles, kClients);

const std::string kReglageSortie = sortieReglages({});

void attendreSauvegarde(const Resultat& r) {
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClientsEcrits));
  EXPECT_TRUE(r.autres.empty());
}

/* ==== Printing ==== */

// imprimer converts "%d", "%.2f", "%s" and "%%" itself: its bytes must be
// printf's for every value the program prints, ties and extremes included.
std::string imprime(void (*ecrireUn)()) {
  testing::internal::CaptureStdout();
  ecrireUn();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(Imprimer, TwoDecimalsAsPrintfOverTiesExtremesAndRandomFloats) {
  std::vector<float> valeurs = {0.0f,   -0.0f,  0.005f,      0.015f,        0.125f,         0.375f,
                                2.675f, 1.005f, -1.005f,     0.995f,        9.995f,         99.995f,
                                1e-40f, 1e10f,  16777217.0f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f};
  std::uint32_t graine = 12345;
  for (int i = 0; i < 20000; ++i) {
    graine = graine * 1664525u + 1013904223u;
    float f;
    const std::uint32_t bits = graine & 0xFFFFFFFFu;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) valeurs.push_back(f);
    valeurs.push_back(static_cast<float>(graine % 1000000u) / 100.0f + 0.005f);
  }
  std::string attendu;
  testing::internal::CaptureStdout();
  for (float v : valeurs) {
    char texte[64];
    std::snprintf(texte, sizeof texte, "%.2f\n", static_cast<double>(v));
    attendu += texte;
    imprimer("%.2f\n", static_cast<double>(v));
  }
  std::fflush(stdout);
  const std::string obtenu = testing::internal::GetCapturedStdout();
  // Line by line, so that a failure names the first value that differs.
  std::istringstream lignesObtenues(obtenu), lignesAttendues(attendu);
  for (std::string a, b; std::getline(lignesAttendues, a);) {
    std::getline(lignesObtenues, b);
    ASSERT_EQ(b, a);
  }
  EXPECT_EQ(obtenu.size(), attendu.size());
}

// Values met again, among others that take their place in the memory of
// recent conversions, and texts too long to remember: each time its own text.
TEST(Imprimer, AValueMetAgainIsPrintedAsPrintf) {
  std::vector<double> valeurs = {0.0, -0.0, 0.005, -0.005, 0.015, 1e20, -1e20, 1e300, 123456789012345678.0};
  for (int i = 0; i < 600; ++i) valeurs.push_back(i * 0.37);
  // Forwards, backwards, forwards, backwards.
  std::vector<double> suite;
  for (int tour = 0; tour < 4; ++tour) {
    suite.insert(suite.end(), valeurs.begin(), valeurs.end());
    std::reverse(valeurs.begin(), valeurs.end());
  }
  std::string attendu;
  testing::internal::CaptureStdout();
  for (double v : suite) {
    char texte[512];
    std::snprintf(texte, sizeof texte, "%.2f|", v);
    attendu += texte;
    imprimer("%.2f|", v);
  }
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), attendu);
}

TEST(Imprimer, MixedDirectivesAsPrintf) {
  EXPECT_EQ(imprime([] { imprimer("%d\t %d\t %.2f|%s|%%|%d", 2147483647, -2147483647 - 1, -12.345, "abc", 0); }),
            "2147483647\t -2147483648\t -12.35|abc|%|0");
  // A directive it does not convert itself, or an argument of another type,
  // does not compile.
  static_assert(formatImprimable<int, double, const char*>("%d\t %.2f|%s|%%"));
  static_assert(!formatImprimable<int, double, int>("%5d|%.3f|%d"));
  static_assert(!formatImprimable<double>("%d"));
  static_assert(!formatImprimable<int, int>("%d"));
  static_assert(!formatImprimable<>("%d"));
  // A line longer than its internal buffer.
  static const std::string longue(1000, 'x');
  EXPECT_EQ(imprime([] { imprimer("%s%d%s", longue.c_str(), 5, longue.c_str()); }), longue + "5" + longue);
}

/* ==== What stays in the input ==== */

// A session of the set-up, the menu and option 9 over an empty cart: the
// customer typed decides the kitty printed; the data files are saved.
struct CasReste {
  const char* nom;
  std::string entree;
  std::string cagnotte;  // the kitty of the customer the set-up accepts
  std::string erreurs;
};
// Test names and failures show the case by its name.
void PrintTo(const CasReste& c, std::ostream* os) { *os << c.nom; }

class ResteDeLigne : public testing::TestWithParam<CasReste> {};

TEST_P(ResteDeLigne, SetUpThenQuit) {
  const CasReste& c = GetParam();
  const auto r = lancer(kDonnees, c.entree);
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide(c.cagnotte));
  EXPECT_EQ(r.erreurs, c.erreurs);
  attendreSauvegarde(r);
}

INSTANTIATE_TEST_SUITE_P(
    SaisieClient, ResteDeLigne,
    testing::Values(
        // verifInt discards the rest of the line: the 9 after the 5 never
        // reaches the budget question (which would refuse it).
        CasReste{.nom = "VerifIntDiscardsTheRestOfTheLine",
                 .entree = "2\n5 9\n0\n10\n20\n9\n0\n",
                 .cagnotte = "1.00",
                 .erreurs = ""},
        CasReste{.nom = "VerifIntTakesTheNumberBeforeLetters",
                 .entree = "2\n7abc 1\n0\n10\n20\n9\n0\n",
                 .cagnotte = "2.00",
                 .erreurs = ""},
        CasReste{.nom = "VerifIntTakesTheIntegerPartOfADecimal",
                 .entree = "2\n3.9\n0\n10\n20\n9\n0\n",
                 .cagnotte = "0.50",
                 .erreurs = ""},
        CasReste{.nom = "VerifIntAcceptsZero", .entree = "2\n0\n0\n10\n20\n9\n0\n", .cagnotte = "8.00", .erreurs = ""},
        // Beyond 32 bits: refused with verifInt's text; in particular
        // 4294967297 does not wrap round to customer 1.
        CasReste{.nom = "VerifIntRefusesNumbersBeyondThirtyTwoBits",
                 .entree = "2\n99999999999\n4294967297\n1\n0\n10\n20\n9\n0\n",
                 .cagnotte = "12.50",
                 .erreurs = kErreurEntier + kErreurEntier},
        // verifFloat leaves the rest of the line: the 9 after 2.5 is the
        // load, and the next line is the first menu choice.
        CasReste{.nom = "VerifFloatLeavesTheRestOfTheLine",
                 .entree = "2\n1\n0\n2.5 9\n9\n0\n",
                 .cagnotte = "12.50",
                 .erreurs = ""},
        // A word after the volume meets the load read, which refuses it once
        // and discards its line.
        CasReste{.nom = "WordAfterTheVolumeFailsTheLoadOnce",
                 .entree = "2\n1\n0\n10 litres\n20\n9\n0\n",
                 .cagnotte = "12.50",
                 .erreurs = kErreurReel},
        CasReste{.nom = "EmptyLinesAreNoAttempt",
                 .entree = "\n2\n\n\n1\n \n0\n\t\n10\n\n20\n\n\n9\n\n0\n",
                 .cagnotte = "12.50",
                 .erreurs = ""},
        // Several answers on one line: each read takes the next value where
        // the dialogue leaves the rest of the line.
        CasReste{.nom = "AnswersOnOneLine", .entree = "2 1\n0 10 20 9 0\n", .cagnotte = "12.50", .erreurs = ""}),
    [](const testing::TestParamInfo<CasReste>& i) { return std::string(i.param.nom); });

// The rest of the line verifFloat leaves, seen in the values: one article
// of 1.00 kg and 1.50 l, quantity 10, against a volume of 2.5 and a load of 9.
TEST(SaisieClient, VerifFloatRestOfTheLineIsTheLoadValue) {
  const auto r = lancer(kDonnees, "2\n1\n0\n2.5 9\n3\n101\n10\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_NE(r.sortie.find("Volume utilise : 15.00 litres\n"
                          "Charge Actuelle: 10.00 kg\n"
                          "Attention : \n" +
                          alertePoids("1.00") + alerteVolume("12.50")),
            std::string::npos)
      << r.sortie;
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, kDonnees);
}

/* ==== The decimal comma ==== */

// Every real typed at the keyboard takes a comma for its point: verifFloat
// (the room, the load, an amount), the budget, and the manager's weight,
// volume and price of an article. What a second separator leaves is read
// next. The whole session, byte for byte.
struct CasVirgule {
  const char* nom;
  Fichiers avant;
  std::string entree;
  std::string sortie;
  Fichiers apres;
};
void PrintTo(const CasVirgule& c, std::ostream* os) { *os << c.nom; }

class Virgule : public testing::TestWithParam<CasVirgule> {};

TEST_P(Virgule, IsTheDecimalPoint) {
  const CasVirgule& c = GetParam();
  const auto r = lancer(c.avant, c.entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, c.sortie);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, c.apres);
}

const Fichiers kAvecMdp = e2e::session_responsable::fichiers(kArticles, kClients);
std::string articlesEcrits(const std::string& nouvelles) {
  return "\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n" + nouvelles;
}
std::string sessionResponsable(const std::string& dialogue) {
  using namespace e2e::session_responsable;
  return debut() + dialogue + menu() + fin();
}
const std::string kDeduitVirgule = "\033[32mMontant déduit de la cagnotte avec succès.\033[0m\n";
// Article 101 (1.00 kg, 1.50 l) once, against a room of 1.2 and a load of
// 0.3: passed by 0.30 l and 0.70 kg.
const std::string kUnitePasseeDeVirgule =
    kReglageSortie + kMenuClient +
    ajout("101 ", recap(ligne({"101", "1", "1.00", "1.50", "0.95", "1.00", "1.50", "0.95"}),
                        pied("0.95", "12.60", "1.50", "1.00"), alertePoids("0.70") + alerteVolume("0.30"))) +
    kMenuClient;

INSTANTIATE_TEST_SUITE_P(
    Saisie, Virgule,
    testing::Values(
        CasVirgule{.nom = "Amount",
                   .avant = kDonnees,
                   .entree = "2\n1\n0\n10\n20\n9\n1\n4,5\n",
                   .sortie = kReglageSortie + kMenuClient + prixTotal("0.00") + cagnotteTotale("12.50") +
                             kQuestionCagnotte + kInviteMontant + kDeduitVirgule +
                             "Il vous reste 8.00 euros dans votre cagnotte.\n" + kPaye + kAuRevoir,
                   .apres = donnees(kArticles, "1 8.00 0\n3 0.50 0\n5 1.00 0\n7 2.00 0\n9 4.00 0\n0 8.00 0\n")},
        CasVirgule{.nom = "Budget",
                   .avant = kDonnees,
                   .entree = "2\n1\n1\n50,5\n10\n20\n9\n0\n",
                   .sortie = sortieReglages({.budget = "50,5"}) + kMenuClient + prixTotal("0.00") +
                             ligneBudget("50.50") + cagnotteTotale("12.50") + kQuestionCagnotte + kPaye + kAuRevoir,
                   .apres = donnees(kArticles, kClientsEcrits)},
        // "1,2,3": the room is 1.2 and ",3" is the load, 0.3; "1,2.3" the same.
        CasVirgule{.nom = "SecondCommaIsTheNextReal",
                   .avant = kDonnees,
                   .entree = "2\n1\n0\n1,2,3\n3\n101\n1\n",
                   .sortie = kUnitePasseeDeVirgule,
                   .apres = kDonnees},
        CasVirgule{.nom = "PointAfterACommaIsTheNextReal",
                   .avant = kDonnees,
                   .entree = "2\n1\n0\n1,2.3\n3\n101\n1\n",
                   .sortie = kUnitePasseeDeVirgule,
                   .apres = kDonnees},
        CasVirgule{.nom = "ArticleWeightVolumeAndPrice",
                   .avant = kAvecMdp,
                   .entree = e2e::session_responsable::entree("5\n104\n1,5\n2,25\n2,5\n12\n"),
                   .sortie = sessionResponsable(kQuestionsNouvelArticle),
                   .apres = e2e::session_responsable::fichiers(articlesEcrits("\t 104\t  1.50\t 2.25\t 2.50\n"),
                                                               kClientsEcrits)},
        CasVirgule{.nom = "ArticleRealsLeftByASecondComma",
                   .avant = kAvecMdp,
                   .entree = e2e::session_responsable::entree("5\n104\n1,2,3\n,5\n12\n"),
                   .sortie = sessionResponsable(kQuestionsNouvelArticle),
                   .apres = e2e::session_responsable::fichiers(articlesEcrits("\t 104\t  1.20\t 0.30\t 0.50\n"),
                                                               kClientsEcrits)},
        CasVirgule{
            .nom = "ModifiedPrice",
            .avant = kAvecMdp,
            .entree = e2e::session_responsable::entree("7\n102\n5\n6,5\n2,5\n12\n"),
            .sortie = sessionResponsable("\t Quelle est la référence de l'article que vous voulez modifier ?\n"
                                         "\t Quel est le nouveau poids à entrer ?\n"
                                         "\t Quel est le nouveau volume à entrer ?\n"
                                         "\t Quel est le nouveau prix à entrer ?\n"),
            .apres = e2e::session_responsable::fichiers("\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  5.00\t 6.50\t 2.50\n",
                                                        kClientsEcrits)}),
    [](const testing::TestParamInfo<CasVirgule>& i) { return std::string(i.param.nom); });

/* ==== End of input ==== */

// The program ends by itself with status 0, prints exactly `sortie` and
// `erreurs`, and leaves every file as it was, with nothing added.
struct CasFin {
  const char* nom;
  std::string entree;
  std::string sortie;
  std::string erreurs = "";
};
// Test names and failures show the case by its name.
void PrintTo(const CasFin& c, std::ostream* os) { *os << c.nom; }

class Fin : public testing::TestWithParam<CasFin> {};

TEST_P(Fin, EndsAfterTheLastPromptWithNothingSaved) {
  const CasFin& c = GetParam();
  e2e::Options options;
  options.delaiSecondes = 5.0;
  const auto r = lancer(kDonnees, c.entree, options);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, c.sortie);
  EXPECT_EQ(r.erreurs, c.erreurs);
  EXPECT_EQ(r.fichiers, kDonnees);
  EXPECT_TRUE(r.autres.empty());
}

// What the dialogue prints up to each of its prompts.
const std::string kJusquAuNumero = kOuvertureClient + kInviteNumeroClient;
const std::string kJusquALaQuestionBudget = kJusquAuNumero + kQuestionBudget;
const std::string kJusquAuBudget = kJusquALaQuestionBudget + kInviteBudget;
const std::string kJusquAuVolume = kJusquALaQuestionBudget + kInviteVolume;
const std::string kJusquALaQuestionCagnotte =
    kReglageSortie + kMenuClient + prixTotal("0.00") + cagnotteTotale("12.50") + kQuestionCagnotte;

INSTANTIATE_TEST_SUITE_P(
    FinDeSaisie, Fin,
    testing::Values(
        CasFin{.nom = "AtTheCustomerNumber", .entree = "2\n", .sortie = kJusquAuNumero},
        CasFin{.nom = "AtTheBudgetQuestion", .entree = "2\n1\n", .sortie = kJusquALaQuestionBudget},
        CasFin{.nom = "AtTheBudget", .entree = "2\n1\n1\n", .sortie = kJusquAuBudget},
        CasFin{.nom = "AtTheVolume", .entree = "2\n1\n0\n", .sortie = kJusquAuVolume},
        CasFin{.nom = "AtTheLoad", .entree = "2\n1\n0\n10\n", .sortie = kReglageSortie},
        CasFin{.nom = "AtTheMenu", .entree = "2\n1\n0\n10\n20\n", .sortie = kReglageSortie + kMenuClient},
        CasFin{.nom = "AtTheMenuAfterAnEmptyLine",
               .entree = "2\n1\n0\n10\n20\n\n\n",
               .sortie = kReglageSortie + kMenuClient},
        CasFin{.nom = "AtTheKittyQuestion", .entree = "2\n1\n0\n10\n20\n9\n", .sortie = kJusquALaQuestionCagnotte},
        CasFin{.nom = "AtTheKittyAmount",
               .entree = "2\n1\n0\n10\n20\n9\n1\n",
               .sortie = kJusquALaQuestionCagnotte + kInviteMontant},
        // The menu discards a refused line before its text: the end of input
        // comes first, so no text at all.
        CasFin{.nom = "InsideTheDiscardOfARefusedChoice",
               .entree = "2\n1\n0\n10\n20\nabc",
               .sortie = kReglageSortie + kMenuClient},
        CasFin{
            .nom = "InsideTheDiscardOfARefusedBudgetAnswer", .entree = "2\n1\n7 x", .sortie = kJusquALaQuestionBudget},
        CasFin{.nom = "InsideTheDiscardOfARefusedBudget", .entree = "2\n1\n1\n-5 x", .sortie = kJusquAuBudget},
        // verifInt writes its text before it discards: the text, then the end.
        CasFin{.nom = "InsideTheDiscardOfARefusedNumber",
               .entree = "2\n-3 x",
               .sortie = kJusquAuNumero,
               .erreurs = kErreurEntier},
        CasFin{.nom = "InsideTheDiscardOfARefusedVolume",
               .entree = "2\n1\n0\nabc",
               .sortie = kJusquAuVolume,
               .erreurs = kErreurReel},
        // An accepted customer number whose line has no line feed: verifInt's
        // discard meets the end before the budget question.
        CasFin{.nom = "InsideTheDiscardAfterAnAcceptedNumber", .entree = "2\n1 and more", .sortie = kJusquAuNumero},
        CasFin{.nom = "InTheMiddleOfTheCustomerNumber", .entree = "2\n1", .sortie = kJusquAuNumero},
        // 4 is no customer: the customer-number text, then the end at the
        // next read.
        CasFin{.nom = "AfterAnUnknownCustomerNumber",
               .entree = "2\n4\n",
               .sortie = kJusquAuNumero,
               .erreurs = kErreurNumeroClient},
        // A real cut short is still a real: the load prompt, then the end.
        CasFin{.nom = "InTheMiddleOfTheVolume", .entree = "2\n1\n0\n2.5", .sortie = kReglageSortie},
        // "2" is accepted (nothing is discarded after it), then the end.
        CasFin{.nom = "InTheMiddleOfTheInterfaceChoice", .entree = "2", .sortie = kJusquAuNumero}),
    [](const testing::TestParamInfo<CasFin>& i) { return std::string(i.param.nom); });

// The kitty changed in memory (option 3), but only option 9 saves; from a
// pipe the visit that holds a cart ends without a word (at a terminal it
// says so, see terminal/terminal_test.sh), at the menu as at the checkout.
TEST(FinDeSaisie, AVisitWithACartEndsUnsavedAndSaysNothingFromAPipe) {
  const std::string visite = "2\n1\n0\n10\n20\n3\n101\n2\n";
  const std::string recap = "Charge Actuelle: 2.00 kg\n" + kMenuClient;
  for (const auto& [entree, fin] :
       {std::pair{visite, recap},
        std::pair{visite + "9\n", recap + prixTotal("1.90") + cagnotteTotale("12.69") + kQuestionCagnotte}}) {
    const auto r = lancer(kDonnees, entree);
    EXPECT_FALSE(r.delaiDepasse);
    EXPECT_EQ(r.statut, 0);
    ASSERT_GE(r.sortie.size(), fin.size());
    EXPECT_EQ(r.sortie.substr(r.sortie.size() - fin.size()), fin);
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, kDonnees);
    EXPECT_TRUE(r.autres.empty());
  }
}

}  // namespace
