// Editing the cart: additions, removals, changes of quantity and emptying,
// each moving the session customer's kitty by 10 % of the price concerned;
// the full and the empty cart; the references refused; the quantities that
// would take a total or the kitty to infinity.
#include <gtest/gtest.h>

#include <string>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;
using namespace e2e::session_client;
using namespace e2e::textes;

/* ==== Texts of cart editing ==== */

const std::string kReinitialise = "\033[32mLe panier a été réinitialisé avec succès.\033[0m\n";
const std::string kPasDansLePanier =
    "\033[31mERREUR : Article non trouvé dans le panier. Veuillez entrer une référence valide :\033[0m ";
const std::string kArticleInconnu =
    "\033[31mERREUR : Article non trouvé. Veuillez entrer une référence valide :\033[0m ";
const std::string kPanierPlein = "\033[31mERREUR : Le panier est plein.\033[0m\n";
const std::string kPanierVide = "\033[31mERREUR : Le panier est vide.\033[0m\n";

// Within each article the weight, the volume and the price differ, and no
// two articles share a value in a column, so that a column taken for
// another shows in a summary.
const std::string kArticles =
    "10 1.50 0.75 2.50\n"
    "20 2.00 0.50 4.00\n"
    "30 0.25 1.25 1.20\n";
const std::string kClients = "1 5.00 0\n2 0.00 1\n";
const Reglages kReglages;

std::string ligne10(const char* q, const char* poidsTot, const char* volTot, const char* prix) {
  return ligne({"10", q, "1.50", "0.75", "2.50", poidsTot, volTot, prix});
}

/* ==== Additions and removals ==== */

TEST(Panier, SameArticleTwiceMakesTwoLinesAndRemovalTakesTheFirst) {
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(kReglages) + "3\n10\n2\n3\n10\n3\n4\n10\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  const std::string l2 = ligne10("2", "3.00", "1.50", "5.00"), l3 = ligne10("3", "4.50", "2.25", "7.50");
  EXPECT_EQ(r.sortie, sortieReglages(kReglages) +                                                            //
                          kMenuClient + ajout("10 ", recap(l2, pied("5.00", "5.50", "1.50", "3.00"), "")) +  //
                          kMenuClient + ajout("10 10 ", recap(l2 + l3, pied("12.50", "6.25", "3.75", "7.50"), "")) +
                          // The line of 2 goes, with its credit of 0.50.
                          kMenuClient + kInviteSuppression + kArticleSupprime +
                          recap(l3, pied("7.50", "5.75", "2.25", "4.50"), "") + kMenuClient +
                          caisseSansDeduction("7.50", "5.75"));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, "1 5.75 0\n2 0.00 1\n"));
}

TEST(Panier, QuantityZeroAddsALineWithoutCredit) {
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(kReglages) + "3\n20\n0\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(kReglages) + kMenuClient +
                          ajout("20 ", recap(ligne({"20", "0", "2.00", "0.50", "4.00", "0.00", "0.00", "0.00"}),
                                             pied("0.00", "5.00", "0.00", "0.00"), "")) +
                          kMenuClient + caisseSansDeduction("0.00", "5.00"));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

/* ==== Changing a quantity ==== */

struct CasQuantite {
  const char* nom;
  const char* qte;
  std::string ligne;
  std::string prix, cagnotte, volume, charge;
};
// Test names and failures show the case by its name.
void PrintTo(const CasQuantite& c, std::ostream* os) { *os << c.nom; }

class PanierQuantite : public testing::TestWithParam<CasQuantite> {};

TEST_P(PanierQuantite, NewQuantityMovesTheKittyByTheDifference) {
  // A line of 2 units at 2.50 has credited 0.50; the change moves the kitty
  // by 10 % of (old - new) x 2.50 and keeps the line, even at 0.
  const CasQuantite& c = GetParam();
  const auto r =
      lancer(donnees(kArticles, kClients), entreeReglages(kReglages) + "3\n10\n2\n5\n10\n" + c.qte + "\n1\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie,
            sortieReglages(kReglages) + kMenuClient +
                ajout("10 ", recap(ligne10("2", "3.00", "1.50", "5.00"), pied("5.00", "5.50", "1.50", "3.00"), "")) +
                kMenuClient + kInvitesModification + kQuantiteModifiee +  //
                kMenuClient + recap(c.ligne, pied(c.prix, c.cagnotte, c.volume, c.charge), "") + kMenuClient +
                caisseSansDeduction(c.prix, c.cagnotte));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, "1 " + c.cagnotte + " 0\n2 0.00 1\n"));
}

INSTANTIATE_TEST_SUITE_P(Panier, PanierQuantite,
                         testing::Values(CasQuantite{.nom = "Up",
                                                     .qte = "4",
                                                     .ligne = ligne10("4", "6.00", "3.00", "10.00"),
                                                     .prix = "10.00",
                                                     .cagnotte = "6.00",
                                                     .volume = "3.00",
                                                     .charge = "6.00"},
                                         CasQuantite{.nom = "Down",
                                                     .qte = "1",
                                                     .ligne = ligne10("1", "1.50", "0.75", "2.50"),
                                                     .prix = "2.50",
                                                     .cagnotte = "5.25",
                                                     .volume = "0.75",
                                                     .charge = "1.50"},
                                         CasQuantite{.nom = "Same",
                                                     .qte = "2",
                                                     .ligne = ligne10("2", "3.00", "1.50", "5.00"),
                                                     .prix = "5.00",
                                                     .cagnotte = "5.50",
                                                     .volume = "1.50",
                                                     .charge = "3.00"},
                                         CasQuantite{.nom = "ToZeroKeepsTheLine",
                                                     .qte = "0",
                                                     .ligne = ligne10("0", "0.00", "0.00", "0.00"),
                                                     .prix = "0.00",
                                                     .cagnotte = "5.00",
                                                     .volume = "0.00",
                                                     .charge = "0.00"}),
                         [](const testing::TestParamInfo<CasQuantite>& i) { return std::string(i.param.nom); });

/* ==== Emptying ==== */

TEST(Panier, EmptyingBringsTheKittyBackToItsStartingBalance) {
  // Additions, a change of quantity and a removal before the cart is
  // emptied: the paid checkout then saves the balance the session began with.
  const std::string l30x7 = ligne({"30", "7", "0.25", "1.25", "1.20", "1.75", "8.75", "8.40"});
  const std::string l30x5 = ligne({"30", "5", "0.25", "1.25", "1.20", "1.25", "6.25", "6.00"});
  const std::string l30x2 = ligne({"30", "2", "0.25", "1.25", "1.20", "0.50", "2.50", "2.40"});
  const std::string l20x3 = ligne({"20", "3", "2.00", "0.50", "4.00", "6.00", "1.50", "12.00"});
  const std::string l10x1 = ligne10("1", "1.50", "0.75", "2.50");
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(kReglages) +
                                                          "3\n30\n7\n"
                                                          "3\n20\n3\n"
                                                          "3\n10\n1\n"
                                                          "5\n30\n5\n"
                                                          "4\n20\n"
                                                          "3\n30\n2\n"
                                                          "6\n1\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie,
            sortieReglages(kReglages) +  //
                kMenuClient + ajout("30 ", recap(l30x7, pied("8.40", "5.84", "8.75", "1.75"), "")) + kMenuClient +
                ajout("30 20 ", recap(l30x7 + l20x3, pied("20.40", "7.04", "10.25", "7.75"), "")) + kMenuClient +
                ajout("30 20 10 ", recap(l30x7 + l20x3 + l10x1, pied("22.90", "7.29", "11.00", "9.25"), "")) +
                kMenuClient + kInvitesModification + kQuantiteModifiee +  //
                kMenuClient + kInviteSuppression + kArticleSupprime +
                recap(l30x5 + l10x1, pied("8.50", "5.85", "7.00", "2.75"), "") + kMenuClient +
                ajout("30 10 30 ", recap(l30x5 + l10x1 + l30x2, pied("10.90", "6.09", "9.50", "3.25"), "")) +
                kMenuClient + kReinitialise +                                        //
                kMenuClient + recap("", pied("0.00", "5.00", "0.00", "0.00"), "") +  //
                kMenuClient + caisseSansDeduction("0.00", "5.00"));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

/* ==== Refused references ==== */

TEST(Panier, ReferenceOfTheTableThatIsNotInTheCartIsRefused) {
  // 20 is an article but not in the cart: refused by the change of quantity
  // and by the removal; -1 gets the integer text, not the cart's.
  const auto r = lancer(donnees(kArticles, kClients),
                        entreeReglages(kReglages) + "3\n10\n1\n3\n30\n1\n5\n20\n10\n3\n4\n20\n-1\n30\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  const std::string l10 = ligne10("1", "1.50", "0.75", "2.50");
  const std::string l30 = ligne({"30", "1", "0.25", "1.25", "1.20", "0.25", "1.25", "1.20"});
  EXPECT_EQ(r.sortie,
            sortieReglages(kReglages) +  //
                kMenuClient + ajout("10 ", recap(l10, pied("2.50", "5.25", "0.75", "1.50"), "")) + kMenuClient +
                ajout("10 30 ", recap(l10 + l30, pied("3.70", "5.37", "2.00", "1.75"), "")) + kMenuClient +
                kInvitesModification + kQuantiteModifiee +  //
                kMenuClient + kInviteSuppression + kArticleSupprime +
                recap(ligne10("3", "4.50", "2.25", "7.50"), pied("7.50", "5.75", "2.25", "4.50"), "") +  //
                kMenuClient + caisseSansDeduction("7.50", "5.75"));
  EXPECT_EQ(r.erreurs, kPasDansLePanier + kPasDansLePanier + kErreurEntier);
  EXPECT_EQ(r.fichiers, donnees(kArticles, "1 5.75 0\n2 0.00 1\n"));
}

TEST(Panier, UnknownReferenceIsRefusedAtTheAddition) {
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(kReglages) + "3\n99\nabc\n20\n1\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(kReglages) + kMenuClient +
                          ajout("20 ", recap(ligne({"20", "1", "2.00", "0.50", "4.00", "2.00", "0.50", "4.00"}),
                                             pied("4.00", "5.40", "0.50", "2.00"), "")) +
                          kMenuClient);
  EXPECT_EQ(r.erreurs, kArticleInconnu + kErreurEntier);
}

/* ==== The full and the empty cart ==== */

TEST(Panier, HundredAndFirstAdditionIsRefusedBeforeAnyQuestion) {
  // One line of 10 then 99 lines of quantity 0 of 30 fill the cart.
  std::string entree = entreeReglages(kReglages) + "3\n10\n1\n";
  std::string sortie = sortieReglages(kReglages), refs = "10 ", lignes = ligne10("1", "1.50", "0.75", "2.50");
  sortie += kMenuClient + ajout(refs, recap(lignes, pied("2.50", "5.25", "0.75", "1.50"), ""));
  for (int i = 1; i < 100; ++i) {
    entree += "3\n30\n0\n";
    refs += "30 ";
    lignes += ligne({"30", "0", "0.25", "1.25", "1.20", "0.00", "0.00", "0.00"});
    sortie += kMenuClient + ajout(refs, recap(lignes, pied("2.50", "5.25", "0.75", "1.50"), ""));
  }
  // The refusal reads nothing: the 9 that follows is the next menu choice.
  entree += "3\n9\n0\n";
  sortie += kMenuClient + kMenuClient + caisseSansDeduction("2.50", "5.25");

  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie);
  EXPECT_EQ(r.erreurs, kPanierPlein);
  EXPECT_EQ(r.fichiers, donnees(kArticles, "1 5.25 0\n2 0.00 1\n"));
}

TEST(Panier, EmptyCartRefusesRemovalAndChangeAndEmptiesQuietly) {
  // Nothing is read after either refusal: each following number is the next
  // menu choice. The removal is still followed by the summary.
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(kReglages) + "4\n5\n6\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(kReglages) +                                              //
                          kMenuClient + recap("", pied("0.00", "5.00", "0.00", "0.00"), "") +  //
                          kMenuClient + kMenuClient + kReinitialise + kMenuClient +
                          caisseSansDeduction("0.00", "5.00"));
  EXPECT_EQ(r.erreurs, kPanierVide + kPanierVide);
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

/* ==== Quantities that would overflow ==== */

// 2^127 euros: one unit is finite, two are not.
// With no article loaded no reference could ever be accepted: the addition
// is refused at once, whether the file is empty or missing, and the numbers
// that follow are menu choices again.
TEST(Panier, AdditionWithoutAnyArticleIsRefusedBeforeAnyQuestion) {
  const std::string kAucunArticle = "\033[31mERREUR : Aucun article disponible.\033[0m\n";
  for (const auto& articles : {std::optional<std::string>(""), std::optional<std::string>()}) {
    const auto r = lancer(donnees(articles, kClients), entreeReglages(kReglages) + "3\n9\n0\n");
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, sortieReglages(kReglages) + kMenuClient + kMenuClient + caisseSansDeduction("0.00", "5.00"));
    EXPECT_EQ(r.erreurs, (articles ? "" : chargementAbsent("donnee/articles.txt")) + kAucunArticle);
    EXPECT_EQ(r.fichiers, donnees(articles, kClients));
  }
}

const std::string kArticlesHors = kArticles + "66 3.00 2.25 1.7014118346046923e38\n";
const char kPrixHors[] = "170141183460469231731687303715884105728.00";
// 10 % of it, in single precision.
const char kCagnotteHors[] = "17014118599577043218814610670929051648.00";

TEST(Panier, QuantityThatWouldMakeATotalInfiniteIsRefused) {
  // Two units at the addition, one more unit on a second line, and two
  // units at the change of quantity would each take the price total to
  // infinity: verifInt's text and a new quantity.
  const auto r = lancer(donnees(kArticlesHors, kClients),
                        entreeReglages(kReglages) + "3\n66\n2\n1\n3\n66\n1\n0\n5\n66\n2\n1\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  const std::string l1 = ligne({"66", "1", "3.00", "2.25", kPrixHors, "3.00", "2.25", kPrixHors});
  const std::string l0 = ligne({"66", "0", "3.00", "2.25", kPrixHors, "0.00", "0.00", "0.00"});
  EXPECT_EQ(r.sortie, sortieReglages(kReglages) +  //
                          kMenuClient + ajout("66 ", recap(l1, pied(kPrixHors, kCagnotteHors, "2.25", "3.00"), "")) +
                          kMenuClient +
                          ajout("66 66 ", recap(l1 + l0, pied(kPrixHors, kCagnotteHors, "2.25", "3.00"), "")) +
                          kMenuClient + kInvitesModification + kQuantiteModifiee +  //
                          kMenuClient + caisseSansDeduction(kPrixHors, kCagnotteHors));
  EXPECT_EQ(r.erreurs, kErreurEntier + kErreurEntier + kErreurEntier);
  EXPECT_EQ(r.fichiers, donnees(kArticlesHors, std::string("1 ") + kCagnotteHors + " 0\n2 0.00 1\n"));
}

TEST(Panier, QuantityThatWouldMakeTheKittyInfiniteIsRefused) {
  // A balance at the largest single-precision value: a credit of 10 % of
  // 2^127 would overflow it, a quantity of 0 credits nothing.
  const char kMax[] = "340282346638528859811704183484516925440.00";
  const std::string clients = std::string("3 ") + kMax + " 0\n";
  const Reglages reglages{.client = "3"};
  const auto r = lancer(donnees(kArticlesHors, clients), entreeReglages(reglages) + "3\n66\n1\n0\n9\n0\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(reglages) + kMenuClient +
                          ajout("66 ", recap(ligne({"66", "0", "3.00", "2.25", kPrixHors, "0.00", "0.00", "0.00"}),
                                             pied("0.00", kMax, "0.00", "0.00"), "")) +
                          kMenuClient + caisseSansDeduction("0.00", kMax));
  EXPECT_EQ(r.erreurs, kErreurEntier);
  EXPECT_EQ(r.fichiers, donnees(kArticlesHors, clients));
}

}  // namespace
