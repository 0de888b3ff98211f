// The kitty arithmetic: a line's price in single precision, 10 % of it added
// to the balance in double precision and stored back in single precision,
// as the saved two-decimal balances show it; the removal of one cart line
// with its debit; and whole sessions of additions, removals and changes.
#include <gtest/gtest.h>

#include <string>

#include "app/core_logic/client.hpp"
#include "support/dossier.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

// The customer file that the saver writes for one customer.
std::string sauve(float cagnotte) {
  e2e::DossierTemporaire dossier;
  const int num[] = {1}, etat[] = {0};
  const float cagnottes[] = {cagnotte};
  EXPECT_EQ(sauvegarde_clients(num, cagnottes, etat, 1), 0);
  return dossier.lire("donnee/client.txt");
}

struct CasCredit {
  const char* nom;
  float solde, prix;
  int qte;
  const char* credite;  // saved after the addition of the line
  const char* debite;   // saved after its removal
};
// Test names and failures show the case by its name.
void PrintTo(const CasCredit& c, std::ostream* os) { *os << c.nom; }

class CagnotteCredit : public testing::TestWithParam<CasCredit> {};

TEST_P(CagnotteCredit, AdditionThenRemovalOfOneLine) {
  const CasCredit& c = GetParam();
  const float prixLigne = c.prix * static_cast<float>(c.qte);
  const float apresAjout = cagnotteApres(c.solde, prixLigne);
  EXPECT_EQ(sauve(apresAjout), "1 " + std::string(c.credite) + " 0\n");
  EXPECT_EQ(sauve(cagnotteApres(apresAjout, -prixLigne)), "1 " + std::string(c.debite) + " 0\n");
}

// In each row the order of the operations shows in the saved value: the
// rate taken in single precision, or the line price computed in double
// precision, gives another one (in the comment).
INSTANTIATE_TEST_SUITE_P(
    Cagnotte, CagnotteCredit,
    testing::Values(
        // 0.01 with the rate in single precision; the debit leaves a trace.
        CasCredit{
            .nom = "HalfCentRoundsDown", .solde = 0.0f, .prix = 0.05f, .qte = 1, .credite = "0.00", .debite = "-0.00"},
        CasCredit{.nom = "ThirtyThreeUnits",
                  .solde = 0.0f,
                  .prix = 0.05f,
                  .qte = 33,
                  .credite = "0.16",  // 0.17 either way
                  .debite = "-0.00"},
        CasCredit{.nom = "PriceInSinglePrecision",
                  .solde = 0.0f,
                  .prix = 2.45f,
                  .qte = 9,
                  .credite = "2.21",  // 2.20 in double
                  .debite = "0.00"},
        CasCredit{.nom = "PriceInSinglePrecisionDown",
                  .solde = 0.0f,
                  .prix = 0.45f,
                  .qte = 9,
                  .credite = "0.40",  // 0.41
                  .debite = "0.00"},
        CasCredit{.nom = "RateInDoublePrecision",
                  .solde = 0.0f,
                  .prix = 1.15f,
                  .qte = 1,
                  .credite = "0.11",  // 0.12
                  .debite = "-0.00"},
        CasCredit{.nom = "SeventeenUnits",
                  .solde = 0.0f,
                  .prix = 0.15f,
                  .qte = 17,
                  .credite = "0.26",  // 0.25
                  .debite = "0.00"},
        CasCredit{.nom = "OnAStartingBalance",
                  .solde = 7.3f,
                  .prix = 2.45f,
                  .qte = 11,
                  .credite = "9.99",  // 10.00
                  .debite = "7.30"},
        CasCredit{.nom = "SeventySevenUnits",
                  .solde = 7.3f,
                  .prix = 0.95f,
                  .qte = 77,
                  .credite = "14.62",  // 14.61 either way
                  .debite = "7.30"},
        CasCredit{.nom = "NineUnits",
                  .solde = 7.3f,
                  .prix = 6.65f,
                  .qte = 9,
                  .credite = "13.29",  // 13.28 either way
                  .debite = "7.30"},
        CasCredit{.nom = "FiveUnits",
                  .solde = 3.0f,
                  .prix = 7.77f,
                  .qte = 5,
                  .credite = "6.88",  // 6.89 either way
                  .debite = "3.00"},
        CasCredit{.nom = "LargerBalance",
                  .solde = 12.5f,
                  .prix = 2.45f,
                  .qte = 77,
                  .credite = "31.37",  // 31.36
                  .debite = "12.50"},
        CasCredit{.nom = "ThousandAndOneUnits",
                  .solde = 3.0f,
                  .prix = 2.45f,
                  .qte = 1001,
                  .credite = "248.24",  // 248.25
                  .debite = "3.00"},
        // Past 2^24 units the quantity itself rounds in single precision,
        // and the debit does not come back to 0.
        CasCredit{.nom = "QuantityBeyondSinglePrecision",
                  .solde = 0.0f,
                  .prix = 12.34f,
                  .qte = 16777217,
                  .credite = "20703084.00",
                  .debite = "-0.80"}),
    [](const testing::TestParamInfo<CasCredit>& i) { return std::string(i.param.nom); });

/* ==== Removing one cart line ==== */

TEST(Cagnotte, RemovalTakesTheFirstLineAndDebitsItsPrice) {
  // Article 10 stands on the second row of the table and twice in the cart.
  const int tabRef[] = {20, 10};
  const float tabPrix[] = {4.0f, 2.45f};
  const int tabNumClient[] = {4, 1};
  float tabCagnotte[] = {1.0f, 7.3f};
  int panierRef[] = {10, 20, 10}, panierQte[] = {2, 3, 5};
  int nbPanier = 3;

  supprimer_article(panierRef, panierQte, &nbPanier, 10, 1, tabNumClient, 2, tabRef, tabPrix, tabCagnotte);
  ASSERT_EQ(nbPanier, 2);
  EXPECT_EQ(panierRef[0], 20);
  EXPECT_EQ(panierQte[0], 3);
  EXPECT_EQ(panierRef[1], 10);
  EXPECT_EQ(panierQte[1], 5);

  e2e::DossierTemporaire dossier;
  const int tabEtat[] = {0, 1};
  ASSERT_EQ(sauvegarde_clients(tabNumClient, tabCagnotte, tabEtat, 2), 0);
  // 7.30 - 10 % of 2 x 2.45; the other customer's kitty is untouched.
  EXPECT_EQ(dossier.lire("donnee/client.txt"), "4 1.00 0\n1 6.81 1\n");
}

TEST(Cagnotte, RemovalForAnAbsentCustomerStillRemovesTheLine) {
  const int tabRef[] = {10};
  const float tabPrix[] = {2.45f};
  const int tabNumClient[] = {4};
  float tabCagnotte[] = {1.0f};
  int panierRef[] = {10}, panierQte[] = {2};
  int nbPanier = 1;

  supprimer_article(panierRef, panierQte, &nbPanier, 10, 99, tabNumClient, 1, tabRef, tabPrix, tabCagnotte);
  EXPECT_EQ(nbPanier, 0);
  EXPECT_EQ(tabCagnotte[0], 1.0f);
}

/* ==== Whole sessions ==== */

// The prices make the kitty arithmetic; within each article the weight, the
// volume and the price differ, and no two articles share a value in a
// column. A room and a load of 10^8 take even 16777217 units of article 2
// without a warning.
const std::string kArticles =
    "1 0.20 0.30 0.05\n"
    "2 0.50 0.75 12.34\n"
    "3 1.50 2.00 6.65\n"
    "4 0.40 0.60 2.45\n"
    "5 0.10 0.15 0.95\n";

struct CasSession {
  const char* nom;
  std::string client;               // the customer's row before the session
  std::string menu;                 // the menu choices with their answers, before option 9
  std::string sauve;                // the row saved after a paid checkout
  std::string place = "100000000";  // the room and the load
};
// Test names and failures show the case by its name.
void PrintTo(const CasSession& c, std::ostream* os) { *os << c.nom; }

class CagnotteSession : public testing::TestWithParam<CasSession> {};

TEST_P(CagnotteSession, SavedBalanceAfterAPaidCheckout) {
  const CasSession& c = GetParam();
  // Customer 1, no budget, the room and the load; option 9 and no deduction.
  const auto r =
      e2e::lancer(e2e::donnees(kArticles, c.client), "2\n1\n0\n" + c.place + "\n" + c.place + "\n" + c.menu + "9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.sortie.find("Attention"), std::string::npos);
  EXPECT_TRUE(r.sortie.ends_with(e2e::textes::kPaye + e2e::textes::kAuRevoir));
  EXPECT_EQ(r.fichiers, e2e::donnees(kArticles, c.sauve));
}

INSTANTIATE_TEST_SUITE_P(
    Cagnotte, CagnotteSession,
    testing::Values(
        CasSession{
            .nom = "AdditionInSinglePrecision", .client = "1 7.30 0\n", .menu = "3\n5\n77\n", .sauve = "1 14.62 0\n"},
        // 1 unit then 3: the kitty is 5.00 plus 10 % of 3 x 0.05, computed
        // afresh: 5.015 in single precision lies below, 5.01 (adding the
        // change's 10 % to the first unit's credit would drift to 5.02).
        CasSession{.nom = "ChangeComputesTheKittyAfresh",
                   .client = "1 5.00 0\n",
                   .menu = "3\n1\n1\n5\n1\n3\n",
                   .sauve = "1 5.01 0\n"},
        // 16777217 units, corrected to 1: the credit of one unit, 1.234,
        // and nothing of the huge line's rounding.
        CasSession{.nom = "HugeQuantityCorrectedToOne",
                   .client = "1 0.00 0\n",
                   .menu = "3\n2\n16777217\n5\n2\n1\n",
                   .sauve = "1 1.23 0\n"},
        CasSession{.nom = "RemovalOfAHugeLine",
                   .client = "1 0.00 0\n",
                   .menu = "3\n2\n16777217\n4\n2\n",
                   .sauve = "1 0.00 0\n"},
        CasSession{.nom = "RemovalFromZero", .client = "1 0.00 0\n", .menu = "3\n1\n1\n4\n1\n", .sauve = "1 0.00 0\n"},
        // Three lines, one of them changed, then the cart emptied.
        CasSession{.nom = "EmptyingComesBackToTheStart",
                   .client = "1 7.30 0\n",
                   .menu = "3\n3\n9\n3\n4\n11\n3\n5\n77\n5\n4\n4\n6\n",
                   .sauve = "1 7.30 0\n"},
        // A quantity typed with a typo, then corrected: the credit of the
        // one unit meant, 7.30 + 0.245 (7.45 if the change's 10 % were
        // taken off the typo's credit).
        CasSession{.nom = "TypoInTheQuantityCorrected",
                   .client = "1 7.30 0\n",
                   .menu = "3\n4\n10000000\n5\n4\n1\n",
                   .sauve = "1 7.55 0\n"},
        CasSession{.nom = "LargestQuantityThenEmptying",
                   .client = "1 7.30 0\n",
                   .menu = "3\n2\n2147483647\n6\n",
                   .sauve = "1 7.30 0\n",
                   .place = "1e10"},
        // Five large lines, then each removed: the start exactly (-0.01
        // when each removal's debit is taken off the balance as it stands).
        CasSession{.nom = "AdditionsAndRemovalsBackToTheStart",
                   .client = "1 0.00 0\n",
                   .menu = "3\n5\n88690\n3\n3\n844\n3\n3\n44346\n3\n2\n65901\n3\n2\n60781\n"
                           "4\n3\n4\n2\n4\n3\n4\n5\n4\n2\n",
                   .sauve = "1 0.00 0\n",
                   .place = "1e10"}),
    [](const testing::TestParamInfo<CasSession>& i) { return std::string(i.param.nom); });

// The sample shop's prices: 0.95 (101), 1.29 (102) and 2.20 (109), and its
// customer 1 at 12.50. With 101 and 109 the kitty is 12.815 summed in double
// precision, just below the tie: 12.81 (single-precision sums make 12.82).
// 102 added then removed leaves the cart as it was, and the kitty too.
TEST(Cagnotte, TheKittyOfACartIsSummedInDoublePrecision) {
  const std::string articles = "101 1.00 1.50 0.95\n102 1.50 1.60 1.29\n109 0.40 0.50 2.20\n";
  const auto r = e2e::lancer(e2e::donnees(articles, "1 12.50 0\n"),
                             "2\n1\n0\n1000\n1000\n3\n101\n1\n3\n109\n1\n3\n102\n1\n4\n102\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  using namespace e2e::textes;
  const std::string l101 = ligne({"101", "1", "1.00", "1.50", "0.95", "1.00", "1.50", "0.95"});
  const std::string l109 = ligne({"109", "1", "0.40", "0.50", "2.20", "0.40", "0.50", "2.20"});
  // The summary after the removal, then the checkout.
  EXPECT_TRUE(r.sortie.ends_with(kArticleSupprime + recap(l101 + l109, pied("3.15", "12.81", "2.00", "1.40"), "") +
                                 kMenuClient + caisseSansDeduction("3.15", "12.81")));
  EXPECT_EQ(r.fichiers, e2e::donnees(articles, "1 12.81 0\n"));
}

// A price edited below 0 by hand debits the kitty: the visit's save refuses
// to take it below 0.00, keeps the file's balance and says so.
TEST(Cagnotte, AVisitThatWouldMakeTheKittyNegativeIsSaidAndRefused) {
  const std::string articles = "1 0.50 0.75 -5.00\n";
  const auto r = e2e::lancer(e2e::donnees(articles, "1 0.20 0\n"), "2\n1\n0\n100\n100\n3\n1\n1\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "Attention : la cagnotte du client 1 serait devenue négative ; elle n'est pas modifiée.\n");
  using namespace e2e::textes;
  const std::string l1 = ligne({"1", "1", "0.50", "0.75", "-5.00", "0.50", "0.75", "-5.00"});
  EXPECT_TRUE(r.sortie.ends_with(ajout("1 ", recap(l1, pied("-5.00", "-0.30", "0.75", "0.50"), "")) + kMenuClient +
                                 caisseSansDeduction("-5.00", "0.20")));
  EXPECT_EQ(r.fichiers, e2e::donnees(articles, "1 0.20 0\n"));
}

}  // namespace
