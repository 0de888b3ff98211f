// The checkout: the total against the budget and the card state, the five
// cases of the decision, the kitty question, the two amount dialogues and
// the deduction; and the balance saved afterwards, which keeps the
// session's credits only when the payment is made.
#include <gtest/gtest.h>

#include <string>

#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;
using namespace e2e::session_client;
using namespace e2e::textes;

/* ==== Texts of the checkout ==== */

const std::string kSuspenduLong =
    "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n";
const std::string kPasAssez =
    "Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre cagnotte pour la déduire et payer\n";
const std::string kAssez =
    "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour déduire le prix.\n";
const std::string kErreurMinimum =
    "\033[31mERREUR : Vous devez déduire suffisamment pour payer l'intégralité du montant dû.\033[0m\n";

// Within each article the weight, the volume and the price differ, and no
// two articles share a value in a column, so that a column taken for
// another shows in a summary. The room and load of 1000 are never passed.
const std::string kArticles =
    "1 2.00 1.50 60.00\n"
    "2 0.50 2.50 30.00\n"
    "3 1.25 0.75 10.00\n";
// Customer 9 comes first and never changes; the session is customer 1's.
const std::string kAutreClient = "9 1.00 0\n";

// The cart typed before option 9, and what its additions print.
struct PanierSaisi {
  std::string entree, sortie;
};

const std::string kLigne1 = ligne({"1", "2", "2.00", "1.50", "60.00", "4.00", "3.00", "120.00"});
const std::string kLigne2 = ligne({"2", "1", "0.50", "2.50", "30.00", "0.50", "2.50", "30.00"});
const std::string kLigne3 = ligne({"3", "1", "1.25", "0.75", "10.00", "1.25", "0.75", "10.00"});

// Two units of article 1, then one of article 2: running totals of 120.00
// and 150.00 against a budget of 100.00. `k1` and `k2` are the kitty after
// each addition.
PanierSaisi panierExemple(const std::string& k1, const std::string& k2) {
  return {.entree = "3\n1\n2\n3\n2\n1\n",
          .sortie = kMenuClient +
                    ajout("1 ", recap(kLigne1, pied("120.00", k1, "3.00", "4.00"), alerteBudget("20.00"))) +
                    kMenuClient +
                    ajout("1 2 ", recap(kLigne1 + kLigne2, pied("150.00", k2, "5.50", "4.50"),
                                        alerteBudget("20.00") + alerteBudget("50.00")))};
}

// One unit of article 3: 10.00 euros.
PanierSaisi panierDix(const std::string& k) {
  return {.entree = "3\n3\n1\n",
          .sortie = kMenuClient + ajout("3 ", recap(kLigne3, pied("10.00", k, "0.75", "1.25"), ""))};
}

// Two units of article 1: 120.00 euros, exactly a budget of 120.
PanierSaisi panierCentVingt(const std::string& k) {
  return {.entree = "3\n1\n2\n",
          .sortie = kMenuClient + ajout("1 ", recap(kLigne1, pied("120.00", k, "3.00", "4.00"), ""))};
}

const std::string kOuvertureExemple = prixTotal("150.00") + ligneBudget("100.00");
const std::string kAttentionExemple = "Attention : " + alerteBudget("20.00") + alerteBudget("50.00");

struct CasCaisse {
  const char* nom;
  std::string client;  // the session customer's row in the customer file
  Reglages reglages;
  PanierSaisi panier;
  std::string reponses;  // typed after option 9
  std::string caisse;    // printed by the checkout, before "Au revoir !\n"
  std::string erreurs;
  std::string sauve;  // the session customer's row saved afterwards
  std::string articles = kArticles;
  std::string fin = kAuRevoir;  // after the checkout: nothing when the input ends in it
};
// Test names and failures show the case by its name.
void PrintTo(const CasCaisse& c, std::ostream* os) { *os << c.nom; }

class Caisse : public testing::TestWithParam<CasCaisse> {};

TEST_P(Caisse, DecisionAndSavedBalance) {
  const CasCaisse& c = GetParam();
  const auto r = lancer(donnees(c.articles, kAutreClient + c.client),
                        entreeReglages(c.reglages) + c.panier.entree + "9\n" + c.reponses);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(c.reglages) + c.panier.sortie + kMenuClient + c.caisse + c.fin);
  EXPECT_EQ(r.erreurs, c.erreurs);
  EXPECT_EQ(r.fichiers, donnees(c.articles, kAutreClient + c.sauve));
}

const Reglages kBudget100{.budget = "100"};
const Reglages kBudget120{.budget = "120"};
const Reglages kSansBudget;

// Over budget, the payment not made: the kitty goes back to the balance the
// session began with, its credits undone. Made: credits and deduction stay.
INSTANTIATE_TEST_SUITE_P(
    CaisseDepassement, Caisse,
    testing::Values(
        CasCaisse{.nom = "SuspendedCard",
                  .client = "1 30.00 1\n",
                  .reglages = kBudget100,
                  .panier = panierExemple("42.00", "45.00"),
                  .reponses = "",
                  .caisse = kOuvertureExemple + kAttentionExemple + kSuspenduLong + kNonPaye,
                  .erreurs = "",
                  .sauve = "1 30.00 1\n"},
        CasCaisse{.nom = "KittyShortOfTheExcess",
                  .client = "1 30.00 0\n",
                  .reglages = kBudget100,
                  .panier = panierExemple("42.00", "45.00"),
                  .reponses = "",
                  .caisse = kOuvertureExemple + cagnotteTotale("45.00") + kAttentionExemple + kPasAssez + kNonPaye,
                  .erreurs = "",
                  .sauve = "1 30.00 0\n"},
        // A kitty of exactly the excess; 49.99 is 0.01 short of it.
        CasCaisse{.nom = "KittyEqualToTheExcess",
                  .client = "1 35.00 0\n",
                  .reglages = kBudget100,
                  .panier = panierExemple("47.00", "50.00"),
                  .reponses = "1\n49.99\n50\n",
                  .caisse = kOuvertureExemple + cagnotteTotale("50.00") + kAttentionExemple + kAssez +
                            kQuestionCagnotte + kInviteMontant + "Montant minimum à déduire pour payer : 50.00\n" +
                            kInviteMontant + kDeduit + reste("0.00") + kPaye,
                  .erreurs = kErreurMinimum,
                  .sauve = "1 0.00 0\n"},
        CasCaisse{.nom = "KittyDeclined",
                  .client = "1 35.00 0\n",
                  .reglages = kBudget100,
                  .panier = panierExemple("47.00", "50.00"),
                  .reponses = "0\n",
                  .caisse = kOuvertureExemple + cagnotteTotale("50.00") + kAttentionExemple + kAssez +
                            kQuestionCagnotte + kNonPaye,
                  .erreurs = "",
                  .sauve = "1 35.00 0\n"},
        // Card state 2 is not suspended, and has no balance line.
        CasCaisse{.nom = "CardStateTwo",
                  .client = "1 35.00 2\n",
                  .reglages = kBudget100,
                  .panier = panierExemple("47.00", "50.00"),
                  .reponses = "1\n50\n",
                  .caisse = kOuvertureExemple + kAttentionExemple + kAssez + kQuestionCagnotte + kInviteMontant +
                            kDeduit + reste("0.00") + kPaye,
                  .erreurs = "",
                  .sauve = "1 0.00 2\n"}),
    [](const testing::TestParamInfo<CasCaisse>& i) { return std::string(i.param.nom); });

// Over budget, an amount above the balance of 55.00 (a slip at the till) is
// refused by the deduction and asked for again, the minimum of 50.00 still
// holding; the input ending there ends the visit unsaved.
const std::string kCaisseMontantTropFort = kOuvertureExemple + cagnotteTotale("55.00") + kAttentionExemple + kAssez +
                                           kQuestionCagnotte + kInviteMontant + kInviteMontant;

INSTANTIATE_TEST_SUITE_P(CaisseMontantAuDelaDeLaCagnotte, Caisse,
                         testing::Values(CasCaisse{.nom = "AmountAboveTheBalanceIsAskedAgain",
                                                   .client = "1 40.00 0\n",
                                                   .reglages = kBudget100,
                                                   .panier = panierExemple("52.00", "55.00"),
                                                   .reponses = "1\n60\n52\n",
                                                   .caisse = kCaisseMontantTropFort + kDeduit + reste("3.00") + kPaye,
                                                   .erreurs = kInsuffisante,
                                                   .sauve = "1 3.00 0\n"},
                                         CasCaisse{.nom = "TheMinimumHoldsForTheAmountAskedAgain",
                                                   .client = "1 40.00 0\n",
                                                   .reglages = kBudget100,
                                                   .panier = panierExemple("52.00", "55.00"),
                                                   .reponses = "1\n60\n49.99\n50\n",
                                                   .caisse = kCaisseMontantTropFort +
                                                             "Montant minimum à déduire pour payer : 50.00\n" +
                                                             kInviteMontant + kDeduit + reste("5.00") + kPaye,
                                                   .erreurs = kInsuffisante + kErreurMinimum,
                                                   .sauve = "1 5.00 0\n"},
                                         CasCaisse{.nom = "EndOfInputAfterTheRefusalSavesNothing",
                                                   .client = "1 40.00 0\n",
                                                   .reglages = kBudget100,
                                                   .panier = panierExemple("52.00", "55.00"),
                                                   .reponses = "1\n60\n",
                                                   .caisse = kCaisseMontantTropFort,
                                                   .erreurs = kInsuffisante,
                                                   .sauve = "1 40.00 0\n",
                                                   .fin = ""}),
                         [](const testing::TestParamInfo<CasCaisse>& i) { return std::string(i.param.nom); });

INSTANTIATE_TEST_SUITE_P(
    CaisseDansLeBudget, Caisse,
    testing::Values(CasCaisse{.nom = "SuspendedCardNoBudget",
                              .client = "1 8.00 1\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "",
                              .caisse = prixTotal("10.00") + kCarteSuspendue + kPaye,
                              .erreurs = "",
                              .sauve = "1 9.00 1\n"},
                    CasCaisse{.nom = "SuspendedCardAtTheBudget",
                              .client = "1 8.00 1\n",
                              .reglages = kBudget120,
                              .panier = panierCentVingt("20.00"),
                              .reponses = "",
                              .caisse = prixTotal("120.00") + ligneBudget("120.00") + kCarteSuspendue + kPaye,
                              .erreurs = "",
                              .sauve = "1 20.00 1\n"},
                    CasCaisse{.nom = "AtTheBudgetDeclined",
                              .client = "1 8.00 0\n",
                              .reglages = kBudget120,
                              .panier = panierCentVingt("20.00"),
                              .reponses = "0\n",
                              .caisse = prixTotal("120.00") + ligneBudget("120.00") + cagnotteTotale("20.00") +
                                        kQuestionCagnotte + kPaye,
                              .erreurs = "",
                              .sauve = "1 20.00 0\n"},
                    CasCaisse{.nom = "AmountZero",
                              .client = "1 8.00 0\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "1\n0\n",
                              .caisse = prixTotal("10.00") + cagnotteTotale("9.00") + kQuestionCagnotte +
                                        kInviteMontant + kDeduit + reste("9.00") + kPaye,
                              .erreurs = "",
                              .sauve = "1 9.00 0\n"},
                    CasCaisse{.nom = "AmountAboveTheBalanceStillPays",
                              .client = "1 8.00 0\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "1\n9.01\n",
                              .caisse = prixTotal("10.00") + cagnotteTotale("9.00") + kQuestionCagnotte +
                                        kInviteMontant + kPaye,
                              .erreurs = kInsuffisante,
                              .sauve = "1 9.00 0\n"},
                    // The 7 on the answer's line is the amount: nothing more is typed.
                    CasCaisse{.nom = "AnswerAndAmountOnOneLine",
                              .client = "1 8.00 0\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "1 7\n",
                              .caisse = prixTotal("10.00") + cagnotteTotale("9.00") + kQuestionCagnotte +
                                        kInviteMontant + kDeduit + reste("2.00") + kPaye,
                              .erreurs = "",
                              .sauve = "1 2.00 0\n"},
                    CasCaisse{.nom = "AnswersOtherThanYesOrNo",
                              .client = "1 8.00 0\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "2\n-1\nabc\n0\n",
                              .caisse = prixTotal("10.00") + cagnotteTotale("9.00") + kQuestionCagnotte + kPaye,
                              .erreurs = kErreurOuiNon + kErreurOuiNon + kErreurOuiNon,
                              .sauve = "1 9.00 0\n"},
                    // Neither not-a-number nor infinity reaches the balance.
                    CasCaisse{.nom = "NonFiniteAmounts",
                              .client = "1 8.00 0\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "1\nnan\ninf\n4.5\n",
                              .caisse = prixTotal("10.00") + cagnotteTotale("9.00") + kQuestionCagnotte +
                                        kInviteMontant + kDeduit + reste("4.50") + kPaye,
                              .erreurs = kErreurReel + kErreurReel,
                              .sauve = "1 4.50 0\n"},
                    CasCaisse{.nom = "CardStateTwoNoBudget",
                              .client = "1 8.00 2\n",
                              .reglages = kSansBudget,
                              .panier = panierDix("9.00"),
                              .reponses = "0\n",
                              .caisse = prixTotal("10.00") + kQuestionCagnotte + kPaye,
                              .erreurs = "",
                              .sauve = "1 9.00 2\n"}),
    [](const testing::TestParamInfo<CasCaisse>& i) { return std::string(i.param.nom); });

/* ==== Money to the cent ==== */

// Amounts are decided as the screen shows them, to the cent, although the
// values held are a few millionths away: a balance of 3.4999998 shows 3.50;
// two units of article 1 (120.00) against a budget of 99.99999 (shown
// 100.00) pass it by 20.0000076 (shown 20.00); articles 4 and 5 make a
// total of 0.16000001 in weight, volume and price, which shows 0.16.
const std::string kArticlesCentimes = kArticles +
                                      "4 0.01 0.15 0.01\n"
                                      "5 0.15 0.01 0.15\n";
const std::string kLigne4 = ligne({"4", "1", "0.01", "0.15", "0.01", "0.01", "0.15", "0.01"});
const std::string kLigne5 = ligne({"5", "1", "0.15", "0.01", "0.15", "0.15", "0.01", "0.15"});
const PanierSaisi kPanierVide{.entree = "", .sortie = ""};

// Articles 4 and 5, one unit each, against limits of `limite`; `alertes`
// are the warnings of the second line (the first raises none).
PanierSaisi panierSeizeCentimes(const std::string& k1, const std::string& k2, const std::string& alertes) {
  return {.entree = "3\n4\n1\n3\n5\n1\n",
          .sortie = kMenuClient + ajout("4 ", recap(kLigne4, pied("0.01", k1, "0.15", "0.01"), "")) + kMenuClient +
                    ajout("4 5 ", recap(kLigne4 + kLigne5, pied("0.16", k2, "0.16", "0.16"), alertes))};
}

const Reglages kLimitesSeizeCentimes{.budget = "0.16", .volume = "0.16", .charge = "0.16"};
const Reglages kLimitesQuinzeCentimes{.budget = "0.15", .volume = "0.15", .charge = "0.15"};

PanierSaisi panierCentVingtHorsBudget(const std::string& k) {
  return {
      .entree = "3\n1\n2\n",
      .sortie = kMenuClient + ajout("1 ", recap(kLigne1, pied("120.00", k, "3.00", "4.00"), alerteBudget("20.00")))};
}

INSTANTIATE_TEST_SUITE_P(
    CaisseAuCentime, Caisse,
    testing::Values(
        CasCaisse{.nom = "DisplayedBalanceDeducted",
                  .client = "1 3.4999998 0\n",
                  .reglages = kSansBudget,
                  .panier = kPanierVide,
                  .reponses = "1\n3.50\n",
                  .caisse = prixTotal("0.00") + cagnotteTotale("3.50") + kQuestionCagnotte + kInviteMontant + kDeduit +
                            reste("0.00") + kPaye,
                  .erreurs = "",
                  .sauve = "1 0.00 0\n"},
        CasCaisse{.nom = "OneCentAboveTheBalanceRefused",
                  .client = "1 3.4999998 0\n",
                  .reglages = kSansBudget,
                  .panier = kPanierVide,
                  .reponses = "1\n3.51\n",
                  .caisse = prixTotal("0.00") + cagnotteTotale("3.50") + kQuestionCagnotte + kInviteMontant + kPaye,
                  .erreurs = kInsuffisante,
                  .sauve = "1 3.50 0\n"},
        // 0.004 shows 0.00: a cent is more than it holds, nothing takes all of it.
        CasCaisse{.nom = "BalanceOfFourThousandthsHasNoCent",
                  .client = "1 0.004 0\n",
                  .reglages = kSansBudget,
                  .panier = kPanierVide,
                  .reponses = "1\n0.01\n",
                  .caisse = prixTotal("0.00") + cagnotteTotale("0.00") + kQuestionCagnotte + kInviteMontant + kPaye,
                  .erreurs = kInsuffisante,
                  .sauve = "1 0.00 0\n"},
        CasCaisse{.nom = "BalanceOfFourThousandthsTakenWhole",
                  .client = "1 0.004 0\n",
                  .reglages = kSansBudget,
                  .panier = kPanierVide,
                  .reponses = "1\n0\n",
                  .caisse = prixTotal("0.00") + cagnotteTotale("0.00") + kQuestionCagnotte + kInviteMontant + kDeduit +
                            reste("0.00") + kPaye,
                  .erreurs = "",
                  .sauve = "1 0.00 0\n"},
        // 0.006 shows 0.01, and a cent takes all of it.
        CasCaisse{.nom = "BalanceOfSixThousandthsIsACent",
                  .client = "1 0.006 0\n",
                  .reglages = kSansBudget,
                  .panier = kPanierVide,
                  .reponses = "1\n0.01\n",
                  .caisse = prixTotal("0.00") + cagnotteTotale("0.01") + kQuestionCagnotte + kInviteMontant + kDeduit +
                            reste("0.00") + kPaye,
                  .erreurs = "",
                  .sauve = "1 0.00 0\n"},
        // The kitty of 20.00 covers the excess shown as 20.00, and 20.00 is
        // the minimum; 19.99 is a cent short.
        CasCaisse{.nom = "DisplayedMinimumDeducted",
                  .client = "1 8.00 0\n",
                  .reglages = Reglages{.budget = "99.99999"},
                  .panier = panierCentVingtHorsBudget("20.00"),
                  .reponses = "1\n19.99\n20.00\n",
                  .caisse = prixTotal("120.00") + ligneBudget("100.00") + cagnotteTotale("20.00") +
                            "Attention : " + alerteBudget("20.00") + kAssez + kQuestionCagnotte + kInviteMontant +
                            "Montant minimum à déduire pour payer : 20.00\n" + kInviteMontant + kDeduit +
                            reste("0.00") + kPaye,
                  .erreurs = kErreurMinimum,
                  .sauve = "1 0.00 0\n"},
        // Totals that show their limits pass none of them: no warning, and
        // the payment is within the budget.
        CasCaisse{
            .nom = "TotalsThatShowTheirLimits",
            .client = "1 1.00 0\n",
            .reglages = kLimitesSeizeCentimes,
            .panier = panierSeizeCentimes("1.00", "1.02", ""),
            .reponses = "0\n",
            .caisse = prixTotal("0.16") + ligneBudget("0.16") + cagnotteTotale("1.02") + kQuestionCagnotte + kPaye,
            .erreurs = "",
            .sauve = "1 1.02 0\n",
            .articles = kArticlesCentimes},
        // A cent over: every limit is passed, by 0.01.
        CasCaisse{.nom = "TotalsACentOverTheirLimits",
                  .client = "1 1.00 0\n",
                  .reglages = kLimitesQuinzeCentimes,
                  .panier = panierSeizeCentimes("1.00", "1.02",
                                                alertePoids("0.01") + alerteVolume("0.01") + alerteBudget("0.01")),
                  .reponses = "1\n0.01\n",
                  .caisse = prixTotal("0.16") + ligneBudget("0.15") + cagnotteTotale("1.02") +
                            "Attention : " + alerteBudget("0.01") + kAssez + kQuestionCagnotte + kInviteMontant +
                            kDeduit + reste("1.01") + kPaye,
                  .erreurs = "",
                  .sauve = "1 1.01 0\n",
                  .articles = kArticlesCentimes}),
    [](const testing::TestParamInfo<CasCaisse>& i) { return std::string(i.param.nom); });

/* ==== Each side as the screen shows it ==== */

// Amounts and measures are decided on the hundredths each side shows, as
// "%.2f" rounds them (an exact tie to even), and every warning writes what
// the two sides show apart: a budget of 9.875 shows 9.88, one of 10.005
// shows 10.01, a load of 2.004 shows 2.00 against a weight of 2.016 that
// shows 2.02; a balance of 38.43 with a credit of 0.875 shows 39.31.
const std::string kArticlesAffiches = kArticles +
                                      "6 0.30 0.40 10.01\n"
                                      "7 2.016 2.016 2.016\n"
                                      "8 100000000 0.10 0.10\n"
                                      "9 0.20 0.30 8.75\n";

// One unit of article `ref`, whose summary line is `l`, with the totals
// `totaux` and the warnings `alertes`.
PanierSaisi unArticle(const std::string& ref, const std::string& l, const std::string& totaux,
                      const std::string& alertes) {
  return {.entree = "3\n" + ref + "\n1\n", .sortie = kMenuClient + ajout(ref + " ", recap(l, totaux, alertes))};
}

const std::string kLigne6 = ligne({"6", "1", "0.30", "0.40", "10.01", "0.30", "0.40", "10.01"});
const std::string kLigne7 = ligne({"7", "1", "2.02", "2.02", "2.02", "2.02", "2.02", "2.02"});
const std::string kLigne8 = ligne({"8", "1", "100000000.00", "0.10", "0.10", "100000000.00", "0.10", "0.10"});
const std::string kLigne9 = ligne({"9", "1", "0.20", "0.30", "8.75", "0.20", "0.30", "8.75"});

INSTANTIATE_TEST_SUITE_P(
    CaisseCommeAffiche, Caisse,
    testing::Values(
        // 10.00 over 9.875: 0.12 to deduct, and 0.12 is enough.
        CasCaisse{.nom = "TheMinimumShownAtATieIsAccepted",
                  .client = "1 5.00 0\n",
                  .reglages = Reglages{.budget = "9,875"},
                  .panier = unArticle("3", kLigne3, pied("10.00", "6.00", "0.75", "1.25"), alerteBudget("0.12")),
                  .reponses = "1\n0,12\n",
                  .caisse = prixTotal("10.00") + ligneBudget("9.88") + cagnotteTotale("6.00") +
                            "Attention : " + alerteBudget("0.12") + kAssez + kQuestionCagnotte + kInviteMontant +
                            kDeduit + reste("5.88") + kPaye,
                  .erreurs = "",
                  .sauve = "1 5.88 0\n",
                  .articles = kArticlesAffiches},
        // 10.01 over 9.875 shows 0.13, and the minimum says so; the two
        // values held are 0.135 apart, which would print 0.14.
        CasCaisse{.nom = "TheMinimumPrintedIsWhatTheTwoSidesShowApart",
                  .client = "1 5.00 0\n",
                  .reglages = Reglages{.budget = "9,875"},
                  .panier = unArticle("6", kLigne6, pied("10.01", "6.00", "0.40", "0.30"), alerteBudget("0.13")),
                  .reponses = "1\n0,10\n0,13\n",
                  .caisse = prixTotal("10.01") + ligneBudget("9.88") + cagnotteTotale("6.00") +
                            "Attention : " + alerteBudget("0.13") + kAssez + kQuestionCagnotte + kInviteMontant +
                            "Montant minimum à déduire pour payer : 0.13\n" + kInviteMontant + kDeduit + reste("5.87") +
                            kPaye,
                  .erreurs = kErreurMinimum,
                  .sauve = "1 5.87 0\n",
                  .articles = kArticlesAffiches},
        // 10.01 against 10.005, which shows 10.01: within the budget.
        CasCaisse{
            .nom = "ATotalThatShowsTheBudgetIsWithinIt",
            .client = "1 5.00 0\n",
            .reglages = Reglages{.budget = "10,005"},
            .panier = unArticle("6", kLigne6, pied("10.01", "6.00", "0.40", "0.30"), ""),
            .reponses = "0\n",
            .caisse = prixTotal("10.01") + ligneBudget("10.01") + cagnotteTotale("6.00") + kQuestionCagnotte + kPaye,
            .erreurs = "",
            .sauve = "1 6.00 0\n",
            .articles = kArticlesAffiches},
        // 2.02 shown against limits that show 2.00: 0.02 over each.
        CasCaisse{.nom = "TheExcessIsWhatTheTwoSidesShowApart",
                  .client = "1 1.00 0\n",
                  .reglages = Reglages{.budget = "2,004", .volume = "2,004", .charge = "2,004"},
                  .panier = unArticle("7", kLigne7, pied("2.02", "1.20", "2.02", "2.02"),
                                      alertePoids("0.02") + alerteVolume("0.02") + alerteBudget("0.02")),
                  .reponses = "0\n",
                  .caisse = prixTotal("2.02") + ligneBudget("2.00") + cagnotteTotale("1.20") +
                            "Attention : " + alerteBudget("0.02") + kAssez + kQuestionCagnotte + kNonPaye,
                  .erreurs = "",
                  .sauve = "1 1.00 0\n",
                  .articles = kArticlesAffiches},
        // Not the single-precision difference, 99999904.00.
        CasCaisse{
            .nom = "AHugeExcessIsWrittenExactly",
            .client = "1 1.00 0\n",
            .reglages = Reglages{.charge = "100"},
            .panier = unArticle("8", kLigne8, pied("0.10", "1.01", "0.10", "100000000.00"), alertePoids("99999900.00")),
            .reponses = "0\n",
            .caisse = prixTotal("0.10") + cagnotteTotale("1.01") + kQuestionCagnotte + kPaye,
            .erreurs = "",
            .sauve = "1 1.01 0\n",
            .articles = kArticlesAffiches},
        // 39.305 shows 39.31: 9.60 taken leaves 29.71, not 29.70.
        CasCaisse{.nom = "TheRemainderIsTheBalanceShownLessTheAmount",
                  .client = "1 38.43 0\n",
                  .reglages = kSansBudget,
                  .panier = unArticle("9", kLigne9, pied("8.75", "39.31", "0.30", "0.20"), ""),
                  .reponses = "1\n9,60\n",
                  .caisse = prixTotal("8.75") + cagnotteTotale("39.31") + kQuestionCagnotte + kInviteMontant + kDeduit +
                            reste("29.71") + kPaye,
                  .erreurs = "",
                  .sauve = "1 29.71 0\n",
                  .articles = kArticlesAffiches},
        CasCaisse{.nom = "TheWholeBalanceShownLeavesZero",
                  .client = "1 38.43 0\n",
                  .reglages = kSansBudget,
                  .panier = unArticle("9", kLigne9, pied("8.75", "39.31", "0.30", "0.20"), ""),
                  .reponses = "1\n39.31\n",
                  .caisse = prixTotal("8.75") + cagnotteTotale("39.31") + kQuestionCagnotte + kInviteMontant + kDeduit +
                            reste("0.00") + kPaye,
                  .erreurs = "",
                  .sauve = "1 0.00 0\n",
                  .articles = kArticlesAffiches}),
    [](const testing::TestParamInfo<CasCaisse>& i) { return std::string(i.param.nom); });

/* ==== No credit for a payment not made ==== */

TEST(CaisseCagnotte, FailedPaymentSavesTheStartingBalanceWhateverTheEditing) {
  // Additions, a change of quantity and a removal move the kitty; the
  // payment then fails (kitty short of the excess of 20.00): the balance of
  // the start of the session is saved, and the other customer is untouched.
  const auto r = lancer(donnees(kArticles, kAutreClient + "1 2.50 0\n"),
                        entreeReglages(kBudget100) + "3\n3\n1\n3\n2\n4\n5\n3\n3\n4\n3\n9\n");
  EXPECT_EQ(r.statut, 0);
  const std::string l2x4 = ligne({"2", "4", "0.50", "2.50", "30.00", "2.00", "10.00", "120.00"});
  EXPECT_EQ(r.sortie,
            sortieReglages(kBudget100) +  //
                kMenuClient + ajout("3 ", recap(kLigne3, pied("10.00", "3.50", "0.75", "1.25"), "")) + kMenuClient +
                ajout("3 2 ", recap(kLigne3 + l2x4, pied("130.00", "15.50", "10.75", "3.25"),
                                    alerteBudget("30.00"))) +
                kMenuClient + kInvitesModification + kQuantiteModifiee +  //
                kMenuClient + kInviteSuppression + kArticleSupprime +
                recap(l2x4, pied("120.00", "14.50", "10.00", "2.00"), alerteBudget("20.00")) +  //
                kMenuClient + prixTotal("120.00") + ligneBudget("100.00") + cagnotteTotale("14.50") +
                "Attention : " + alerteBudget("20.00") + kPasAssez + kNonPaye + kAuRevoir);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kAutreClient + "1 2.50 0\n"));
}

TEST(CaisseCagnotte, BudgetWarningThatDoesNotFitIsDroppedWhole) {
  // Five lines of 10.00 against a budget of 1: excesses of 9.00 (48 bytes),
  // 19.00, 29.00 and 39.00 (49 each) make 195 bytes; 49.00 would not fit.
  const Reglages reglages{.budget = "1"};
  std::string entree = entreeReglages(reglages), sortie = sortieReglages(reglages), refs, lignes, alertes;
  const char* totaux[] = {"10.00", "20.00", "30.00", "40.00", "50.00"};
  const char* cagnottes[] = {"1.00", "2.00", "3.00", "4.00", "5.00"};
  const char* exces[] = {"9.00", "19.00", "29.00", "39.00"};
  const char* volumes[] = {"0.75", "1.50", "2.25", "3.00", "3.75"};
  const char* charges[] = {"1.25", "2.50", "3.75", "5.00", "6.25"};
  for (int i = 0; i < 5; ++i) {
    entree += "3\n3\n1\n";
    refs += "3 ";
    lignes += kLigne3;
    if (i < 4) alertes += alerteBudget(exces[i]);
    sortie += kMenuClient + ajout(refs, recap(lignes, pied(totaux[i], cagnottes[i], volumes[i], charges[i]), alertes));
  }
  // The kitty of 5.00 is short of the excess of 49.00.
  const auto r = lancer(donnees(kArticles, kAutreClient + "1 0.00 0\n"), entree + "9\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie + kMenuClient + prixTotal("50.00") + ligneBudget("1.00") + cagnotteTotale("5.00") +
                          "Attention : " + alertes + kPasAssez + kNonPaye + kAuRevoir);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kAutreClient + "1 0.00 0\n"));
}

/* ==== The kitty spent by another visit meanwhile ==== */

// The visit (excess 50.00, kitty 55.00 with its credit of 15.00) is held at
// the amount's prompt while another visit of the same customer spends the
// 40.00 of the file. The deduction counts 15.00 and refuses 52.00; that no
// longer covers the excess, so the amount is not asked again and the
// payment is not made.
TEST(CaisseCagnotte, AKittySpentElsewhereBeforeTheDeductionEndsUnpaid) {
  const e2e::DossierTemporaire d({.fichiers = donnees(kArticles, kAutreClient + "1 40.00 0\n")});
  const PanierSaisi panier = panierExemple("52.00", "55.00");
  e2e::Groupe g;
  const std::size_t i = g.lancer(d.chemin(), entreeReglages(kBudget100) + panier.entree + "9\n1\n");
  ASSERT_TRUE(g.attendreLecture(20.0)) << g.incident();
  const auto autre = e2e::lancerDans(d.chemin(), entreeReglages(kSansBudget) + "9\n1\n40\n");
  ASSERT_EQ(autre.statut, 0);
  ASSERT_EQ(autre.fichiers, donnees(kArticles, kAutreClient + "1 0.00 0\n"));
  g.liberer({{i, "52\n"}});
  ASSERT_TRUE(g.attendreFin(20.0)) << g.incident();

  const e2e::Issue& r = g.issue(i);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(kBudget100) + panier.sortie + kMenuClient + kOuvertureExemple +
                          cagnotteTotale("55.00") + kAttentionExemple + kAssez + kQuestionCagnotte + kInviteMontant +
                          kNonPaye + kAuRevoir);
  EXPECT_EQ(r.erreurs, kInsuffisante);
  // No credit for the payment not made.
  EXPECT_EQ(d.contenu().fichiers, donnees(kArticles, kAutreClient + "1 0.00 0\n"));
}

}  // namespace
