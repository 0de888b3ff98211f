// The input layer: the rules that are easy to get wrong, and the end of
// input in the middle of a dialogue.
//
// Plan:
// - the scanners on a stream (unit tests): "%d" stops at the first
//   character that cannot continue the number and leaves it ("7abc" gives
//   7), refuses a number beyond 32 bits but consumes it whole; "%f" and
//   "%lf" stop at a decimal comma and refuse nan and infinity; "%s" reads a
//   whole word;
// - end to end: verifInt discards the rest of the line ("5 9": the 9 is
//   lost; "7abc" gives 7; "3.9" gives 3), verifFloat leaves it ("2.5 9" at
//   the volume: 9 is the load), an empty line is no attempt;
// - end of input at the customer number, the budget question, the budget,
//   the volume, the load, the menu, the kitty question, inside the discard
//   of a refused line and in the middle of a number: exit status 0, no hang,
//   no file rewritten, nothing printed after the last prompt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>
#include <string>

#include "app/saisie.hpp"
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

TEST(LireEntier, StopsAtTheFirstCharacterThatCannotContinue) {
  Flux f("7abc\n");
  int v = -1;
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(f.reste(), "abc\n");
}

TEST(LireEntier, DecimalPointEndsTheInteger) {
  Flux f("3.9\n");
  int v = -1;
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(f.reste(), ".9\n");
}

TEST(LireEntier, SkipsWhiteSpaceAndTakesASign) {
  Flux f(" \n\t -4 +12 9");
  int v = 0;
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, -4);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(f.reste(), " 9");
}

TEST(LireEntier, NonNumberRefusedAndLeftUnread) {
  Flux f("abc 5");
  int v = 42;
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::refus);
  EXPECT_EQ(f.reste(), "abc 5");
}

TEST(LireEntier, BeyondThirtyTwoBitsRefusedButConsumedWhole) {
  Flux f("99999999999 4294967298 -4294967295 5\n");
  int v = 42;
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 5);
}

TEST(LireEntier, LimitsOfThirtyTwoBits) {
  Flux f("2147483647 2147483648 -2147483648 -2147483649 00000000000000000000007");
  int v = 0;
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, -2147483647 - 1);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireEntierDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 7);
}

TEST(LireEntier, EndOfStream) {
  Flux vide("");
  int v = 0;
  EXPECT_EQ(lireEntierDans(vide.get(), v), Lu::fin);
  Flux blanc(" \n\t\n");
  EXPECT_EQ(lireEntierDans(blanc.get(), v), Lu::fin);
}

TEST(LireReel, LeavesTheRestOfTheLine) {
  Flux f("2.5 9\n");
  float v = -1.0f;
  EXPECT_EQ(lireReelDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 2.5f);
  EXPECT_EQ(f.reste(), " 9\n");
}

TEST(LireReel, DecimalCommaEndsTheNumber) {
  Flux f("3,5\n");
  float v = -1.0f;
  EXPECT_EQ(lireReelDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 3.0f);
  EXPECT_EQ(lireReelDans(f.get(), v), Lu::refus);
  EXPECT_EQ(f.reste(), ",5\n");
}

TEST(LireReel, NotFiniteRefused) {
  for (const char* texte : {"nan", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39"}) {
    Flux f(texte);
    float v = 42.0f;
    EXPECT_EQ(lireReelDans(f.get(), v), Lu::refus) << texte;
    EXPECT_EQ(v, 42.0f) << texte;
  }
}

TEST(LireReel, NegativeIsAValue) {
  Flux f("-0.01");
  float v = 0.0f;
  EXPECT_EQ(lireReelDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, -0.01f);
}

TEST(LireReel, EndOfStream) {
  Flux f("  \n");
  float v = 0.0f;
  EXPECT_EQ(lireReelDans(f.get(), v), Lu::fin);
}

TEST(LireDouble, ValuesAndRefusals) {
  Flux f("0.01 1e300 nan inf");
  double v = 0.0;
  EXPECT_EQ(lireDoubleDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 0.01);
  EXPECT_EQ(lireDoubleDans(f.get(), v), Lu::valeur);
  EXPECT_EQ(v, 1e300);
  EXPECT_EQ(lireDoubleDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireDoubleDans(f.get(), v), Lu::refus);
  EXPECT_EQ(lireDoubleDans(f.get(), v), Lu::fin);
}

TEST(LireMot, ReadsOneWholeWord) {
  Flux f("  \n bonjour le");
  char mot[21];
  EXPECT_EQ(lireMotDans(f.get(), mot, sizeof mot), 7u);
  EXPECT_STREQ(mot, "bonjour");
  EXPECT_EQ(f.reste(), " le");
}

TEST(LireMot, LongWordTruncatedButConsumedWhole) {
  Flux f("abcdefgh suite");
  char mot[4];
  EXPECT_EQ(lireMotDans(f.get(), mot, sizeof mot), 8u);
  EXPECT_STREQ(mot, "abc");
  EXPECT_EQ(f.reste(), " suite");
}

TEST(LireMot, EndOfStream) {
  Flux f(" \n");
  char mot[8] = "x";
  EXPECT_EQ(lireMotDans(f.get(), mot, sizeof mot), 0u);
  EXPECT_STREQ(mot, "");
}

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
  std::vector<float> valeurs = {0.0f, -0.0f, 0.005f, 0.015f, 0.125f, 0.375f, 2.675f, 1.005f, -1.005f, 0.995f,
                                9.995f, 99.995f, 1e-40f, 1e10f, 16777217.0f, 3.4028235e38f, -3.4028235e38f,
                                1.17549435e-38f};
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

TEST(Imprimer, MixedDirectivesAsPrintf) {
  EXPECT_EQ(imprime([] { imprimer("%d\t %d\t %.2f|%s|%%|%d", 2147483647, -2147483647 - 1, -12.345, "abc", 0); }),
            "2147483647\t -2147483648\t -12.35|abc|%|0");
  // A directive it does not convert itself goes to the C library whole.
  EXPECT_EQ(imprime([] { imprimer("%5d|%.3f|%d", 42, 1.0, 7); }), "   42|1.000|7");
  // A line longer than its internal buffer.
  static const std::string longue(1000, 'x');
  EXPECT_EQ(imprime([] { imprimer("%s%d%s", longue.c_str(), 5, longue.c_str()); }), longue + "5" + longue);
}

/* ==== What stays in the input ==== */

// verifInt discards the rest of the line: the 9 after the 5 never reaches
// the budget question (which would refuse it).
TEST(SaisieClient, VerifIntDiscardsTheRestOfTheLine) {
  const auto r = lancer(kDonnees, "2\n5 9\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("1.00"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SaisieClient, VerifIntTakesTheNumberBeforeLetters) {
  const auto r = lancer(kDonnees, "2\n7abc 1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("2.00"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SaisieClient, VerifIntTakesTheIntegerPartOfADecimal) {
  const auto r = lancer(kDonnees, "2\n3.9\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("0.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SaisieClient, VerifIntAcceptsZero) {
  const auto r = lancer(kDonnees, "2\n0\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("8.00"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

// Beyond 32 bits: refused with verifInt's text; in particular 4294967297
// does not wrap round to customer 1.
TEST(SaisieClient, VerifIntRefusesNumbersBeyondThirtyTwoBits) {
  const auto r = lancer(kDonnees, "2\n99999999999\n4294967297\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurEntier + kErreurEntier);
  attendreSauvegarde(r);
}

// verifFloat leaves the rest of the line: the 9 after 2.5 is the load, and
// the next line is the first menu choice.
TEST(SaisieClient, VerifFloatLeavesTheRestOfTheLine) {
  const auto r = lancer(kDonnees, "2\n1\n0\n2.5 9\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

// The same, seen in the values: one article of 1.00 kg and 1.50 l, quantity
// 10, against a volume of 2.5 and a load of 9.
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

// A word after the volume meets the load read, which refuses it once and
// discards its line.
TEST(SaisieClient, WordAfterTheVolumeFailsTheLoadOnce) {
  const auto r = lancer(kDonnees, "2\n1\n0\n10 litres\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurReel);
  attendreSauvegarde(r);
}

TEST(SaisieClient, EmptyLinesAreNoAttempt) {
  const auto r = lancer(kDonnees, "\n2\n\n\n1\n \n0\n\t\n10\n\n20\n\n\n9\n\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

// Several answers on one line: each read takes the next value where the
// dialogue leaves the rest of the line.
TEST(SaisieClient, AnswersOnOneLine) {
  const auto r = lancer(kDonnees, "2 1\n0 10 20 9 0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

/* ==== End of input ==== */

// The program ends by itself with status 0, prints exactly `sortie` and
// `erreurs`, and leaves every file as it was, with nothing added.
void verifierFinDeSaisie(const std::string& entree, const std::string& sortie, const std::string& erreurs = "") {
  e2e::Options options;
  options.delaiSecondes = 5.0;
  const auto r = lancer(kDonnees, entree, options);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie);
  EXPECT_EQ(r.erreurs, erreurs);
  EXPECT_EQ(r.fichiers, kDonnees);
  EXPECT_TRUE(r.autres.empty());
}

TEST(FinDeSaisie, AtTheCustomerNumber) { verifierFinDeSaisie("2\n", kOuvertureClient + kInviteNumeroClient); }

TEST(FinDeSaisie, AtTheBudgetQuestion) {
  verifierFinDeSaisie("2\n1\n", kOuvertureClient + kInviteNumeroClient + kQuestionBudget);
}

TEST(FinDeSaisie, AtTheBudget) {
  verifierFinDeSaisie("2\n1\n1\n", kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteBudget);
}

TEST(FinDeSaisie, AtTheVolume) {
  verifierFinDeSaisie("2\n1\n0\n", kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteVolume);
}

TEST(FinDeSaisie, AtTheLoad) { verifierFinDeSaisie("2\n1\n0\n10\n", kReglageSortie); }

TEST(FinDeSaisie, AtTheMenu) { verifierFinDeSaisie("2\n1\n0\n10\n20\n", kReglageSortie + kMenuClient); }

TEST(FinDeSaisie, AtTheMenuAfterAnEmptyLine) {
  verifierFinDeSaisie("2\n1\n0\n10\n20\n\n\n", kReglageSortie + kMenuClient);
}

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

TEST(FinDeSaisie, AtTheKittyQuestion) {
  verifierFinDeSaisie("2\n1\n0\n10\n20\n9\n",
                      kReglageSortie + kMenuClient + prixTotal("0.00") + cagnotteTotale("12.50") + kQuestionCagnotte);
}

TEST(FinDeSaisie, AtTheKittyAmount) {
  verifierFinDeSaisie("2\n1\n0\n10\n20\n9\n1\n", kReglageSortie + kMenuClient + prixTotal("0.00") +
                                                     cagnotteTotale("12.50") + kQuestionCagnotte + kInviteMontant);
}

// The menu discards a refused line before its text: the end of input comes
// first, so no text at all.
TEST(FinDeSaisie, InsideTheDiscardOfARefusedChoice) {
  verifierFinDeSaisie("2\n1\n0\n10\n20\nabc", kReglageSortie + kMenuClient);
}

TEST(FinDeSaisie, InsideTheDiscardOfARefusedBudgetAnswer) {
  verifierFinDeSaisie("2\n1\n7 x", kOuvertureClient + kInviteNumeroClient + kQuestionBudget);
}

TEST(FinDeSaisie, InsideTheDiscardOfARefusedBudget) {
  verifierFinDeSaisie("2\n1\n1\n-5 x", kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteBudget);
}

// verifInt writes its text before it discards: the text, then the end.
TEST(FinDeSaisie, InsideTheDiscardOfARefusedNumber) {
  verifierFinDeSaisie("2\n-3 x", kOuvertureClient + kInviteNumeroClient, kErreurEntier);
}

TEST(FinDeSaisie, InsideTheDiscardOfARefusedVolume) {
  verifierFinDeSaisie("2\n1\n0\nabc", kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteVolume,
                      kErreurReel);
}

// An accepted customer number whose line has no line feed: verifInt's
// discard meets the end before the budget question.
TEST(FinDeSaisie, InsideTheDiscardAfterAnAcceptedNumber) {
  verifierFinDeSaisie("2\n1 and more", kOuvertureClient + kInviteNumeroClient);
}

TEST(FinDeSaisie, InTheMiddleOfTheCustomerNumber) {
  verifierFinDeSaisie("2\n1", kOuvertureClient + kInviteNumeroClient);
}

TEST(FinDeSaisie, AfterAnUnknownCustomerNumber) {
  // 4 is no customer: the customer-number text, then the end at the next read.
  verifierFinDeSaisie("2\n4\n", kOuvertureClient + kInviteNumeroClient, kErreurNumeroClient);
}

// A real cut short is still a real: the load prompt, then the end.
TEST(FinDeSaisie, InTheMiddleOfTheVolume) {
  verifierFinDeSaisie("2\n1\n0\n2.5", kReglageSortie);
}

TEST(FinDeSaisie, InTheMiddleOfTheInterfaceChoice) {
  // "2" is accepted (nothing is discarded after it), then the end.
  verifierFinDeSaisie("2", kOuvertureClient + kInviteNumeroClient);
}

}  // namespace
