// The cart summary: its table of lines, its totals, the session customer's
// kitty, and the weight, volume and budget warnings raised line by line
// against the running totals, within the 200-byte warnings text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;
using namespace e2e::session_client;
using namespace e2e::textes;

// One addition through option 3, with what its summary shows afterwards:
// the line it appends, the totals and kitty after it, and the warnings that
// this line adds to the warnings text.
struct Ajout {
  // Every field is text, compared byte for byte with the program's output, so amounts are written
  // as printed, with two decimals. `prix`, `cagnotte`, `volume` and `charge` are cumulative values
  // for the whole cart, while `ligne` and `alertes` hold only what this addition contributes.
  // Designated initialisers must follow this order of declaration.
  std::string ref, qte, ligne, prix, cagnotte, volume, charge, alertes;
};

// Appends to `entree` and `sortie` the additions in order, each followed by
// "Contenu du panier : " and the summary of the whole cart.
void ajouter(const std::vector<Ajout>& ajouts, std::string& entree, std::string& sortie) {
  // These start empty on each call, so one call must describe a cart from its first line. A second
  // call for the same session would expect summaries that have forgotten the earlier lines.
  std::string refs, lignes, alertes;
  for (const Ajout& a : ajouts) {
    entree += "3\n" + a.ref + "\n" + a.qte + "\n";
    // The references pile up with a space after each one, the last included: after articles 1 and
    // 2 the text is "1 2 ".
    refs += a.ref + " ";
    lignes += a.ligne;
    // A warning raised by an earlier line stays in every later summary, after those already there.
    // An addition whose warning is expected to be missing gives "" here, and the text then stays
    // as it was.
    alertes += a.alertes;
    // The menu comes before each addition, because it is printed before the 3 is read. `sortie`
    // therefore ends on a summary, and the caller must add the menu that follows the last one. The
    // lines and warnings passed are the accumulated ones, but the totals come from `a` alone,
    // since they are already running totals.
    sortie += kMenuClient + ajout(refs, recap(lignes, pied(a.prix, a.cagnotte, a.volume, a.charge), alertes));
  }
}

// Within each article the weight, the volume and the price differ, and no
// two articles share a value in a column, so that a column taken for
// another shows in a summary.
const std::string kArticles =
    "1 6.00 1.00 2.00\n"
    "2 4.00 1.50 3.00\n"
    "3 0.50 0.25 1.25\n";
// The balances are written with two decimals, as the program saves them, so a save that changes no
// balance leaves the same bytes.
const std::string kClients = "1 12.50 0\n7 3.25 1\n";

/* ==== An empty cart ==== */

TEST(RecapPanier, EmptyCartShowsZeroTotalsAndTheSessionCustomersKitty) {
  // Customer 7 is on the second row and has a suspended card: the summary
  // shows his kitty all the same.
  const Reglages reglages{.client = "7"};
  // Nothing is typed after the 9: with a suspended card the checkout does not ask about the kitty,
  // so there is no answer to give.
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(reglages) + "1\n9\n");
  EXPECT_EQ(r.statut, 0);
  // The first "3.25" is the only value in the totals that is not zero, and it differs from the
  // 12.50 of the first row, so a summary that took the wrong customer would show. The empty first
  // and last arguments of `recap` stand for no lines and no warnings.
  EXPECT_EQ(r.sortie, sortieReglages(reglages) + kMenuClient + recap("", pied("0.00", "3.25", "0.00", "0.00"), "") +
                          kMenuClient + prixTotal("0.00") + kCarteSuspendue + kPaye + kAuRevoir);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

/* ==== Warnings against the running totals ==== */

TEST(RecapPanier, WeightWarningsFollowTheRunningTotalLineByLine) {
  // A maximum load of 10 and lines of 6, 8 and 1.5 kg: nothing after the
  // first line, then 4.00 and 5.50.
  const Reglages reglages{.charge = "10"};
  // `entree` and `sortie` grow side by side: what is typed and what must be printed in return.
  // Anything added to one needs its counterpart in the other, or the comparison at the end fails
  // from that point on.
  std::string entree = entreeReglages(reglages), sortie = sortieReglages(reglages);
  // The columns are reference, quantity, the weight, volume and price of one unit, then the same
  // three for the whole line.
  const std::string l1 = ligne({"1", "1", "6.00", "1.00", "2.00", "6.00", "1.00", "2.00"});
  // Quantity 2 makes the line totals differ from the unit values: 2 x 4.00 = 8.00 kg, 2 x 1.50 =
  // 3.00 litres and 2 x 3.00 = 6.00 euros.
  const std::string l2 = ligne({"2", "2", "4.00", "1.50", "3.00", "8.00", "3.00", "6.00"});
  const std::string l3 = ligne({"3", "3", "0.50", "0.25", "1.25", "1.50", "0.75", "3.75"});
  // The kitty shown grows by a tenth of the running price: 12.50 + 0.20 = 12.70 after 2.00 euros,
  // 12.50 + 0.80 = 13.30 after 8.00, and 12.50 + 1.175 = 13.675, shown as 13.68, after 11.75. The
  // load goes 6.00, 14.00, 15.50, and each warning gives the whole excess over 10 at that point,
  // not the excess the line itself adds.
  ajouter({{.ref = "1",
            .qte = "1",
            .ligne = l1,
            .prix = "2.00",
            .cagnotte = "12.70",
            .volume = "1.00",
            .charge = "6.00",
            .alertes = ""},
           {.ref = "2",
            .qte = "2",
            .ligne = l2,
            .prix = "8.00",
            .cagnotte = "13.30",
            .volume = "4.00",
            .charge = "14.00",
            .alertes = alertePoids("4.00")},
           {.ref = "3",
            .qte = "3",
            .ligne = l3,
            .prix = "11.75",
            .cagnotte = "13.68",
            .volume = "4.75",
            .charge = "15.50",
            .alertes = alertePoids("5.50")}},
          entree, sortie);
  // Option 1 shows the cart again, 9 goes to the checkout, and 0 declines to use the kitty there.
  entree += "1\n9\n0\n";
  // Option 1 must give the same summary as the last addition, with both warnings once each:
  // showing the cart again must not add them a second time.
  sortie += kMenuClient +
            recap(l1 + l2 + l3, pied("11.75", "13.68", "4.75", "15.50"), alertePoids("4.00") + alertePoids("5.50")) +
            kMenuClient + caisseSansDeduction("11.75", "13.68");

  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie);
  EXPECT_EQ(r.erreurs, "");
  // The checkout saves the credited kitty on the session customer's row only. Customer 7's row and
  // the article file keep their bytes.
  EXPECT_EQ(r.fichiers, donnees(kArticles, "1 13.68 0\n7 3.25 1\n"));
}

// One line of two units of article 1 (12 kg, 2 litres, 4.00 euros) against
// the limits of the case.
struct CasLimite {
  // It is also the last part of the test's name in GoogleTest, so it must be unique within the
  // suite and hold only letters, digits and underscores.
  const char* nom;
  Reglages reglages;
  // The whole warnings text expected, in the order weight, volume, budget; empty when no limit is
  // passed.
  std::string alertes;
};
// Test names and failures show the case by its name.
void PrintTo(const CasLimite& c, std::ostream* os) { *os << c.nom; }

// The fixture holds no state. It exists to tie the test body to the cases, so the same class name
// must appear in TEST_P and in INSTANTIATE_TEST_SUITE_P.
class RecapLimites : public testing::TestWithParam<CasLimite> {};

TEST_P(RecapLimites, OneLineAgainstTheThreeLimits) {
  const CasLimite& c = GetParam();
  std::string entree = entreeReglages(c.reglages), sortie = sortieReglages(c.reglages);
  // Only the warnings vary between cases. The limits change neither the line nor the totals: 2 x
  // 6.00 = 12.00 kg, 2 x 1.00 = 2.00 litres, 2 x 2.00 = 4.00 euros, and a kitty of 12.50 + 0.40 =
  // 12.90.
  ajouter({{.ref = "1",
            .qte = "2",
            .ligne = ligne({"1", "2", "6.00", "1.00", "2.00", "12.00", "2.00", "4.00"}),
            .prix = "4.00",
            .cagnotte = "12.90",
            .volume = "2.00",
            .charge = "12.00",
            .alertes = c.alertes}},
          entree, sortie);
  // The input ends at the menu: the program stops without saving.
  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  // One more menu is printed before the program reads the end of its input.
  EXPECT_EQ(r.sortie, sortie + kMenuClient);
  EXPECT_EQ(r.erreurs, "");
  // The summary showed a kitty of 12.90, yet the file still has 12.50: an addition changes the
  // balance for the session only.
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

// Each amount is the total minus its limit. In the first case that is 12 - 10 = 2.00 kg, 2 - 1 =
// 1.00 litre and 4 - 1 = 3.00 euros. A total equal to its limit raises nothing, and one hundredth
// more is enough to warn. A load or volume of 0 is a real limit, passed by the whole total,
// whereas a budget left out raises no warning even at 4.00 euros.
INSTANTIATE_TEST_SUITE_P(
    RecapPanier, RecapLimites,
    testing::Values(CasLimite{.nom = "AllThreePassedInOrder",
                              .reglages = {.budget = "1", .volume = "1", .charge = "10"},
                              .alertes = alertePoids("2.00") + alerteVolume("1.00") + alerteBudget("3.00")},
                    CasLimite{.nom = "TotalsEqualToTheLimits",
                              .reglages = {.budget = "4", .volume = "2", .charge = "12"},
                              .alertes = ""},
                    CasLimite{.nom = "JustAboveTheLimits",
                              .reglages = {.budget = "3.99", .volume = "1.99", .charge = "11.99"},
                              .alertes = alertePoids("0.01") + alerteVolume("0.01") + alerteBudget("0.01")},
                    CasLimite{.nom = "NoBudgetNeverWarns", .reglages = {.volume = "2", .charge = "12"}, .alertes = ""},
                    CasLimite{.nom = "LimitsOfZero",
                              .reglages = {.volume = "0", .charge = "0"},
                              .alertes = alertePoids("12.00") + alerteVolume("2.00")}),
    [](const testing::TestParamInfo<CasLimite>& i) { return std::string(i.param.nom); });

// The check looks at the running total after each line, not at what the line adds, which is why a
// line that weighs nothing can still warn. The final text holds the same 6.00 warning twice.
TEST(RecapPanier, QuantityZeroLineRepeatsAPassedLimitWithTheSameAmount) {
  // A load of 0: a first line of quantity 0 passes nothing (0 is not above
  // 0); 6 kg then passes it by 6.00; a later line of quantity 0 repeats it.
  const Reglages reglages{.charge = "0"};
  std::string entree = entreeReglages(reglages), sortie = sortieReglages(reglages);
  // A line of quantity 0 is still listed, with its unit values and totals of 0.00. Article 2 is
  // added twice and keeps two separate lines, on either side of article 1.
  ajouter({{.ref = "2",
            .qte = "0",
            .ligne = ligne({"2", "0", "4.00", "1.50", "3.00", "0.00", "0.00", "0.00"}),
            .prix = "0.00",
            .cagnotte = "12.50",
            .volume = "0.00",
            .charge = "0.00",
            .alertes = ""},
           {.ref = "1",
            .qte = "1",
            .ligne = ligne({"1", "1", "6.00", "1.00", "2.00", "6.00", "1.00", "2.00"}),
            .prix = "2.00",
            .cagnotte = "12.70",
            .volume = "1.00",
            .charge = "6.00",
            .alertes = alertePoids("6.00")},
           {.ref = "2",
            .qte = "0",
            .ligne = ligne({"2", "0", "4.00", "1.50", "3.00", "0.00", "0.00", "0.00"}),
            .prix = "2.00",
            .cagnotte = "12.70",
            .volume = "1.00",
            .charge = "6.00",
            .alertes = alertePoids("6.00")}},
          entree, sortie);
  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie + kMenuClient);
  EXPECT_EQ(r.erreurs, "");
}

/* ==== A full warnings text ==== */

// Article 4 weighs 1 kg and costs nothing; article 5 weighs 3 kg and costs
// 2.00. With a load of 0 every line raises a weight warning of 49 bytes for
// an amount below 10, of 50 bytes from 10.00 up; the text holds 199 bytes.
// The room of 1000 litres is never passed.
const std::string kArticlesLourds =
    "4 1.00 0.50 0.00\n"
    "5 3.00 0.25 2.00\n";

// The unit values are those of article 4, and the line price stays 0.00 because the article is
// free. Nothing is computed: the caller gives totals that agree with the quantity, such as "9",
// "9.00" and "4.50". These lines leave the price and the kitty unchanged, so they fill the
// warnings text with weight warnings alone.
std::string lignePoids(const char* qte, const char* poidsTot, const char* volTot) {
  return ligne({"4", qte, "1.00", "0.50", "0.00", poidsTot, volTot, "0.00"});
}

struct CasPlein {
  const char* nom;
  Reglages reglages;
  // An addition whose warning no longer fits still has its line and its totals; only its `alertes`
  // leaves that warning out.
  std::vector<Ajout> ajouts;
};
// Test names and failures show the case by its name.
void PrintTo(const CasPlein& c, std::ostream* os) { *os << c.nom; }

class RecapAlertesPleines : public testing::TestWithParam<CasPlein> {};

// The summary after every addition is compared, so a warning cut short, or one that pushed out an
// earlier warning, would show as soon as it appeared.
TEST_P(RecapAlertesPleines, AWarningThatDoesNotFitIsDroppedWhole) {
  const CasPlein& c = GetParam();
  std::string entree = entreeReglages(c.reglages), sortie = sortieReglages(c.reglages);
  ajouter(c.ajouts, entree, sortie);
  const auto r = lancer(donnees(kArticlesLourds, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie + kMenuClient);
  EXPECT_EQ(r.erreurs, "");
}

// In the second case the first line has quantity 9 so that its amount, 9.00, is one byte shorter
// than the 10.00, 11.00 and 12.00 after it; that is what brings the sum to 199 exactly. In the
// third, article 5 takes the load to 15.00 and the price to 2.00. Its weight warning does not fit,
// but its budget warning, 2.00 - 1.50 = 0.50, brings the text to 150 + 48 = 198 bytes. A dropped
// warning therefore does not close the text to the shorter ones that follow.
INSTANTIATE_TEST_SUITE_P(RecapPanier, RecapAlertesPleines,
                         testing::Values(
                             // Four warnings of 49 bytes (196): the fifth would need 49 more.
                             CasPlein{.nom = "FifthWarningOfFour",
                                      .reglages = {.charge = "0"},
                                      .ajouts = {{.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "0.50",
                                                  .charge = "1.00",
                                                  .alertes = alertePoids("1.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "1.00",
                                                  .charge = "2.00",
                                                  .alertes = alertePoids("2.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "1.50",
                                                  .charge = "3.00",
                                                  .alertes = alertePoids("3.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "2.00",
                                                  .charge = "4.00",
                                                  .alertes = alertePoids("4.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "2.50",
                                                  .charge = "5.00",
                                                  .alertes = ""}}},
                             // 49 + 50 + 50 + 50 = 199 bytes fill the text exactly; 13.00 is left out.
                             CasPlein{.nom = "TextFilledToTheLastByte",
                                      .reglages = {.charge = "0"},
                                      .ajouts = {{.ref = "4",
                                                  .qte = "9",
                                                  .ligne = lignePoids("9", "9.00", "4.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "4.50",
                                                  .charge = "9.00",
                                                  .alertes = alertePoids("9.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "5.00",
                                                  .charge = "10.00",
                                                  .alertes = alertePoids("10.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "5.50",
                                                  .charge = "11.00",
                                                  .alertes = alertePoids("11.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "6.00",
                                                  .charge = "12.00",
                                                  .alertes = alertePoids("12.00")},
                                                 {.ref = "4",
                                                  .qte = "1",
                                                  .ligne = lignePoids("1", "1.00", "0.50"),
                                                  .prix = "0.00",
                                                  .cagnotte = "12.50",
                                                  .volume = "6.50",
                                                  .charge = "13.00",
                                                  .alertes = ""}}},
                             // 150 bytes used: the weight warning of 50 would reach 200 and is
                             // dropped, the budget warning of 48 after it still fits.
                             CasPlein{
                                 .nom = "ShorterWarningAfterADroppedOne",
                                 .reglages = {.budget = "1.5", .charge = "0"},
                                 .ajouts = {{.ref = "4",
                                             .qte = "10",
                                             .ligne = lignePoids("10", "10.00", "5.00"),
                                             .prix = "0.00",
                                             .cagnotte = "12.50",
                                             .volume = "5.00",
                                             .charge = "10.00",
                                             .alertes = alertePoids("10.00")},
                                            {.ref = "4",
                                             .qte = "1",
                                             .ligne = lignePoids("1", "1.00", "0.50"),
                                             .prix = "0.00",
                                             .cagnotte = "12.50",
                                             .volume = "5.50",
                                             .charge = "11.00",
                                             .alertes = alertePoids("11.00")},
                                            {.ref = "4",
                                             .qte = "1",
                                             .ligne = lignePoids("1", "1.00", "0.50"),
                                             .prix = "0.00",
                                             .cagnotte = "12.50",
                                             .volume = "6.00",
                                             .charge = "12.00",
                                             .alertes = alertePoids("12.00")},
                                            {.ref = "5",
                                             .qte = "1",
                                             .ligne = ligne({"5", "1", "3.00", "0.25", "2.00", "3.00", "0.25", "2.00"}),
                                             .prix = "2.00",
                                             .cagnotte = "12.70",
                                             .volume = "6.25",
                                             .charge = "15.00",
                                             .alertes = alerteBudget("0.50")}}}),
                         [](const testing::TestParamInfo<CasPlein>& i) { return std::string(i.param.nom); });

}  // namespace
