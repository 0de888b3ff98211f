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
  std::optional<T> valeur;
};

// A stream, the value before the first read, the reads in turn, and what
// is left unread after them (not looked at when nullopt).
template <class T>
struct CasLecture {
  const char* nom;
  std::string texte;
  T avant;
  std::vector<Lecture<T>> lectures;
  std::optional<std::string> reste;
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
        CasLecture<int>{"StopsAtTheFirstCharacterThatCannotContinue", "7abc\n", -1, {{Lu::valeur, 7}}, "abc\n"},
        CasLecture<int>{"DecimalPointEndsTheInteger", "3.9\n", -1, {{Lu::valeur, 3}}, ".9\n"},
        CasLecture<int>{
            "SkipsWhiteSpaceAndTakesASign", " \n\t -4 +12 9", 0, {{Lu::valeur, -4}, {Lu::valeur, 12}}, " 9"},
        CasLecture<int>{"NonNumberRefusedAndLeftUnread", "abc 5", 42, {{Lu::refus, {}}}, "abc 5"},
        CasLecture<int>{"BeyondThirtyTwoBitsRefusedButConsumedWhole",
                        "99999999999 4294967298 -4294967295 5\n",
                        42,
                        {{Lu::refus, {}}, {Lu::refus, {}}, {Lu::refus, {}}, {Lu::valeur, 5}},
                        std::nullopt},
        CasLecture<int>{"LimitsOfThirtyTwoBits",
                        "2147483647 2147483648 -2147483648 -2147483649 00000000000000000000007",
                        0,
                        {{Lu::valeur, 2147483647},
                         {Lu::refus, {}},
                         {Lu::valeur, -2147483647 - 1},
                         {Lu::refus, {}},
                         {Lu::valeur, 7}},
                        std::nullopt},
        CasLecture<int>{"EndOfStream", "", 0, {{Lu::fin, {}}}, std::nullopt},
        CasLecture<int>{"EndOfStreamAfterWhiteSpace", " \n\t\n", 0, {{Lu::fin, {}}}, std::nullopt}),
    kNomLecture);

class LectureReel : public testing::TestWithParam<CasLecture<float>> {};
TEST_P(LectureReel, ReadsInTurn) {
  verifierLectures(
      GetParam(), +[](std::FILE* f, float& v) { return lireReelDans(f, v); });
}

INSTANTIATE_TEST_SUITE_P(
    LireReel, LectureReel,
    testing::Values(
        CasLecture<float>{"LeavesTheRestOfTheLine", "2.5 9\n", -1.0f, {{Lu::valeur, 2.5f}}, " 9\n"},
        CasLecture<float>{"DecimalCommaEndsTheNumber", "3,5\n", -1.0f, {{Lu::valeur, 3.0f}, {Lu::refus, {}}}, ",5\n"},
        // Not finite, or beyond single precision: refused, the value left as
        // it was.
        CasLecture<float>{"NotFiniteRefusedNan", "nan", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NotFiniteRefusedMinusNan", "-nan", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NotFiniteRefusedInf", "inf", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NotFiniteRefusedMinusInf", "-inf", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NotFiniteRefusedInfinity", "infinity", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NotFiniteRefusedOneE39", "1e39", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NotFiniteRefusedMinusOneE39", "-1e39", 42.0f, {{Lu::refus, 42.0f}}, std::nullopt},
        CasLecture<float>{"NegativeIsAValue", "-0.01", 0.0f, {{Lu::valeur, -0.01f}}, std::nullopt},
        CasLecture<float>{"EndOfStream", "  \n", 0.0f, {{Lu::fin, {}}}, std::nullopt}),
    kNomLecture);

class LectureDouble : public testing::TestWithParam<CasLecture<double>> {};
TEST_P(LectureDouble, ReadsInTurn) {
  verifierLectures(
      GetParam(), +[](std::FILE* f, double& v) { return lireDoubleDans(f, v); });
}

INSTANTIATE_TEST_SUITE_P(LireDouble, LectureDouble,
                         testing::Values(CasLecture<double>{
                             "ValuesAndRefusals",
                             "0.01 1e300 nan inf",
                             0.0,
                             {{Lu::valeur, 0.01}, {Lu::valeur, 1e300}, {Lu::refus, {}}, {Lu::refus, {}}, {Lu::fin, {}}},
                             std::nullopt}),
                         kNomLecture);

// At the keyboard a decimal comma is a point, wherever a point may stand,
// and only one separator begins the fraction; the files keep the point.
class LectureVirgule : public testing::TestWithParam<CasLecture<float>> {};
TEST_P(LectureVirgule, ReadsInTurn) {
  verifierLectures(
      GetParam(), +[](std::FILE* f, float& v) { return lireReelDans(f, v, Separateur::pointOuVirgule); });
}

INSTANTIATE_TEST_SUITE_P(
    LireReelAuClavier, LectureVirgule,
    testing::Values(CasLecture<float>{"CommaIsThePoint", "3,5\n", -1.0f, {{Lu::valeur, 3.5f}}, "\n"},
                    CasLecture<float>{"CommaFirst", ",5 ", -1.0f, {{Lu::valeur, 0.5f}}, " "},
                    CasLecture<float>{"CommaBeforeAnExponent", "2,50e1", -1.0f, {{Lu::valeur, 25.0f}}, ""},
                    CasLecture<float>{"SecondCommaLeft", "1,2,3", -1.0f, {{Lu::valeur, 1.2f}}, ",3"},
                    CasLecture<float>{"PointAfterACommaLeft", "1,2.3", -1.0f, {{Lu::valeur, 1.2f}}, ".3"},
                    CasLecture<float>{"CommaAfterAPointLeft", "1.2,3", -1.0f, {{Lu::valeur, 1.2f}}, ",3"},
                    CasLecture<float>{"CommaInAHexadecimalReal", "0x1,8p1", -1.0f, {{Lu::valeur, 3.0f}}, ""},
                    CasLecture<float>{"NoCommaInAnExponent", "1e2,5", -1.0f, {{Lu::valeur, 100.0f}}, ",5"},
                    CasLecture<float>{"LoneCommaRefused", ", 4", -1.0f, {{Lu::refus, -1.0f}, {Lu::valeur, 4.0f}}, ""},
                    CasLecture<float>{"NegativeWithAComma", "-0,01", 0.0f, {{Lu::valeur, -0.01f}}, ""},
                    CasLecture<float>{"NotFiniteRefused", "inf nan", 0.0f, {{Lu::refus, 0.0f}, {Lu::refus, 0.0f}}, ""}),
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
  std::optional<std::string> reste;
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

INSTANTIATE_TEST_SUITE_P(LireMot, LectureMot,
                         testing::Values(CasMot{"ReadsOneWholeWord", "  \n bonjour le", 21, 7, "bonjour", " le"},
                                         CasMot{"LongWordTruncatedButConsumedWhole", "abcdefgh suite", 4, 8, "abc",
                                                " suite"},
                                         CasMot{"EndOfStream", " \n", 8, 0, "", std::nullopt}),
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
        CasReste{"VerifIntDiscardsTheRestOfTheLine", "2\n5 9\n0\n10\n20\n9\n0\n", "1.00", ""},
        CasReste{"VerifIntTakesTheNumberBeforeLetters", "2\n7abc 1\n0\n10\n20\n9\n0\n", "2.00", ""},
        CasReste{"VerifIntTakesTheIntegerPartOfADecimal", "2\n3.9\n0\n10\n20\n9\n0\n", "0.50", ""},
        CasReste{"VerifIntAcceptsZero", "2\n0\n0\n10\n20\n9\n0\n", "8.00", ""},
        // Beyond 32 bits: refused with verifInt's text; in particular
        // 4294967297 does not wrap round to customer 1.
        CasReste{"VerifIntRefusesNumbersBeyondThirtyTwoBits", "2\n99999999999\n4294967297\n1\n0\n10\n20\n9\n0\n",
                 "12.50", kErreurEntier + kErreurEntier},
        // verifFloat leaves the rest of the line: the 9 after 2.5 is the
        // load, and the next line is the first menu choice.
        CasReste{"VerifFloatLeavesTheRestOfTheLine", "2\n1\n0\n2.5 9\n9\n0\n", "12.50", ""},
        // A word after the volume meets the load read, which refuses it once
        // and discards its line.
        CasReste{"WordAfterTheVolumeFailsTheLoadOnce", "2\n1\n0\n10 litres\n20\n9\n0\n", "12.50", kErreurReel},
        CasReste{"EmptyLinesAreNoAttempt", "\n2\n\n\n1\n \n0\n\t\n10\n\n20\n\n\n9\n\n0\n", "12.50", ""},
        // Several answers on one line: each read takes the next value where
        // the dialogue leaves the rest of the line.
        CasReste{"AnswersOnOneLine", "2 1\n0 10 20 9 0\n", "12.50", ""}),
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
        CasVirgule{"Amount", kDonnees, "2\n1\n0\n10\n20\n9\n1\n4,5\n",
                   kReglageSortie + kMenuClient + prixTotal("0.00") + cagnotteTotale("12.50") + kQuestionCagnotte +
                       kInviteMontant + kDeduitVirgule + "Il vous reste 8.00 euros dans votre cagnotte.\n" + kPaye +
                       kAuRevoir,
                   donnees(kArticles, "1 8.00 0\n3 0.50 0\n5 1.00 0\n7 2.00 0\n9 4.00 0\n0 8.00 0\n")},
        CasVirgule{"Budget", kDonnees, "2\n1\n1\n50,5\n10\n20\n9\n0\n",
                   sortieReglages({.budget = "50,5"}) + kMenuClient + prixTotal("0.00") + ligneBudget("50.50") +
                       cagnotteTotale("12.50") + kQuestionCagnotte + kPaye + kAuRevoir,
                   donnees(kArticles, kClientsEcrits)},
        // "1,2,3": the room is 1.2 and ",3" is the load, 0.3; "1,2.3" the same.
        CasVirgule{"SecondCommaIsTheNextReal", kDonnees, "2\n1\n0\n1,2,3\n3\n101\n1\n", kUnitePasseeDeVirgule,
                   kDonnees},
        CasVirgule{"PointAfterACommaIsTheNextReal", kDonnees, "2\n1\n0\n1,2.3\n3\n101\n1\n", kUnitePasseeDeVirgule,
                   kDonnees},
        CasVirgule{
            "ArticleWeightVolumeAndPrice", kAvecMdp, e2e::session_responsable::entree("5\n104\n1,5\n2,25\n2,5\n12\n"),
            sessionResponsable(kQuestionsNouvelArticle),
            e2e::session_responsable::fichiers(articlesEcrits("\t 104\t  1.50\t 2.25\t 2.50\n"), kClientsEcrits)},
        CasVirgule{
            "ArticleRealsLeftByASecondComma", kAvecMdp, e2e::session_responsable::entree("5\n104\n1,2,3\n,5\n12\n"),
            sessionResponsable(kQuestionsNouvelArticle),
            e2e::session_responsable::fichiers(articlesEcrits("\t 104\t  1.20\t 0.30\t 0.50\n"), kClientsEcrits)},
        CasVirgule{"ModifiedPrice", kAvecMdp, e2e::session_responsable::entree("7\n102\n5\n6,5\n2,5\n12\n"),
                   sessionResponsable("\t Quelle est la référence de l'article que vous voulez modifier ?\n"
                                      "\t Quel est le nouveau poids à entrer ?\n"
                                      "\t Quel est le nouveau volume à entrer ?\n"
                                      "\t Quel est le nouveau prix à entrer ?\n"),
                   e2e::session_responsable::fichiers("\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  5.00\t 6.50\t 2.50\n",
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
    testing::Values(CasFin{"AtTheCustomerNumber", "2\n", kJusquAuNumero},
                    CasFin{"AtTheBudgetQuestion", "2\n1\n", kJusquALaQuestionBudget},
                    CasFin{"AtTheBudget", "2\n1\n1\n", kJusquAuBudget},
                    CasFin{"AtTheVolume", "2\n1\n0\n", kJusquAuVolume},
                    CasFin{"AtTheLoad", "2\n1\n0\n10\n", kReglageSortie},
                    CasFin{"AtTheMenu", "2\n1\n0\n10\n20\n", kReglageSortie + kMenuClient},
                    CasFin{"AtTheMenuAfterAnEmptyLine", "2\n1\n0\n10\n20\n\n\n", kReglageSortie + kMenuClient},
                    CasFin{"AtTheKittyQuestion", "2\n1\n0\n10\n20\n9\n", kJusquALaQuestionCagnotte},
                    CasFin{"AtTheKittyAmount", "2\n1\n0\n10\n20\n9\n1\n", kJusquALaQuestionCagnotte + kInviteMontant},
                    // The menu discards a refused line before its text: the end of input
                    // comes first, so no text at all.
                    CasFin{"InsideTheDiscardOfARefusedChoice", "2\n1\n0\n10\n20\nabc", kReglageSortie + kMenuClient},
                    CasFin{"InsideTheDiscardOfARefusedBudgetAnswer", "2\n1\n7 x", kJusquALaQuestionBudget},
                    CasFin{"InsideTheDiscardOfARefusedBudget", "2\n1\n1\n-5 x", kJusquAuBudget},
                    // verifInt writes its text before it discards: the text, then the end.
                    CasFin{"InsideTheDiscardOfARefusedNumber", "2\n-3 x", kJusquAuNumero, kErreurEntier},
                    CasFin{"InsideTheDiscardOfARefusedVolume", "2\n1\n0\nabc", kJusquAuVolume, kErreurReel},
                    // An accepted customer number whose line has no line feed: verifInt's
                    // discard meets the end before the budget question.
                    CasFin{"InsideTheDiscardAfterAnAcceptedNumber", "2\n1 and more", kJusquAuNumero},
                    CasFin{"InTheMiddleOfTheCustomerNumber", "2\n1", kJusquAuNumero},
                    // 4 is no customer: the customer-number text, then the end at the
                    // next read.
                    CasFin{"AfterAnUnknownCustomerNumber", "2\n4\n", kJusquAuNumero, kErreurNumeroClient},
                    // A real cut short is still a real: the load prompt, then the end.
                    CasFin{"InTheMiddleOfTheVolume", "2\n1\n0\n2.5", kReglageSortie},
                    // "2" is accepted (nothing is discarded after it), then the end.
                    CasFin{"InTheMiddleOfTheInterfaceChoice", "2", kJusquAuNumero}),
    [](const testing::TestParamInfo<CasFin>& i) { return std::string(i.param.nom); });

// The kitty changed in memory (option 3), but only option 9 saves.
TEST(FinDeSaisie, AtTheMenuAfterTheCartChanged) {
  const auto r = lancer(kDonnees, "2\n1\n0\n10\n20\n3\n101\n2\n");
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.statut, 0);
  const std::string fin = "Charge Actuelle: 2.00 kg\n" + kMenuClient;
  ASSERT_GE(r.sortie.size(), fin.size());
  EXPECT_EQ(r.sortie.substr(r.sortie.size() - fin.size()), fin);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, kDonnees);
  EXPECT_TRUE(r.autres.empty());
}

}  // namespace
