// The cart summary: its table of lines, its totals, the session customer's
// kitty, and the weight, volume and budget warnings raised line by line
// against the running totals, within the 200-byte warnings text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;

/* ==== Fixed texts of the customer session ==== */

const std::string kOuverture =
    "Choix de l'interface: \n"
    "1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\n"
    "Vous choisissez l'interface n°: "
    "Vous avez choisi l'interface client.\n"
    "Veuillez saisir votre numéro de client : "
    "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
const std::string kInviteBudget = "Entrez le budget à ne pas dépasser : ";
const std::string kInvitesLimites =
    "Veuillez saisir la taille disponible du véhicule (en litres) : "
    "Veuillez saisir la charge maximale autorisée (en kg) : ";

const std::string kMenu =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n"
    "+----------------------------------------------------------------+\n"
    "|| Que voulez-vous faire ?\t\t\t\t\t||\n"
    "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
    "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
    "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
    "||\t4 : Supprimer un article du panier. \t\t\t||\n"
    "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
    "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
    "||\t9 : Quitter.\t\t\t\t\t\t||\n"
    "+----------------------------------------------------------------+\n"
    "Vous choisissez: ";

const std::string kInvitesAjout = "Entrez la référence de l'article : Entrez la quantité : ";
const std::string kRecapTete = "Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";
const std::string kQuestionCagnotte =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";

// The session set-up: customer number, budget (empty for none), volume, load.
struct Reglages {
  std::string client = "1";
  std::string budget = "";
  std::string volume = "1000";
  std::string charge = "1000";
};

std::string entreeReglages(const Reglages& r) {
  return "2\n" + r.client + "\n" + (r.budget.empty() ? "0\n" : "1\n" + r.budget + "\n") + r.volume + "\n" +
         r.charge + "\n";
}

std::string sortieReglages(const Reglages& r) {
  return kOuverture + (r.budget.empty() ? "" : kInviteBudget) + kInvitesLimites;
}

// One table line of the summary, from its eight printed fields.
std::string ligne(std::initializer_list<const char*> champs) {
  std::string s;
  for (const char* c : champs) s += (s.empty() ? "" : "\t ") + std::string(c);
  return s + "\n";
}

std::string pied(const std::string& prix, const std::string& cagnotte, const std::string& volume,
                 const std::string& charge) {
  return "Prix total à payer: " + prix + " euros\nCagnotte totale : " + cagnotte + " euros\nVolume utilise : " +
         volume + " litres\nCharge Actuelle: " + charge + " kg\n";
}

std::string alertePoids(const std::string& m) { return "Dépassement de la charge autorisée de " + m + " kg.\n"; }
std::string alerteVolume(const std::string& m) { return "Dépassement du volume autorisé de " + m + " litres.\n"; }
std::string alerteBudget(const std::string& m) { return "Dépassement du budget autorisé de " + m + " euros.\n"; }

std::string recap(const std::string& lignes, const std::string& piedTexte, const std::string& alertes) {
  return kRecapTete + lignes + piedTexte + (alertes.empty() ? "" : "Attention : \n" + alertes);
}

// One addition through option 3, with what its summary shows afterwards:
// the line it appends, the totals and kitty after it, and the warnings that
// this line adds to the warnings text.
struct Ajout {
  std::string ref, qte, ligne, prix, cagnotte, volume, charge, alertes;
};

// Appends to `entree` and `sortie` the additions in order, each followed by
// "Contenu du panier : " and the summary of the whole cart.
void ajouter(const std::vector<Ajout>& ajouts, std::string& entree, std::string& sortie) {
  std::string refs, lignes, alertes;
  for (const Ajout& a : ajouts) {
    entree += "3\n" + a.ref + "\n" + a.qte + "\n";
    refs += a.ref + " ";
    lignes += a.ligne;
    alertes += a.alertes;
    sortie += kMenu + kInvitesAjout + "Contenu du panier : " + refs + "\n" +
              recap(lignes, pied(a.prix, a.cagnotte, a.volume, a.charge), alertes);
  }
}

const std::string kArticles =
    "1 6.00 1.00 2.00\n"
    "2 4.00 1.00 1.00\n"
    "3 0.50 0.50 1.00\n";
const std::string kClients = "1 12.50 0\n7 3.25 1\n";

/* ==== An empty cart ==== */

TEST(RecapPanier, EmptyCartShowsZeroTotalsAndTheSessionCustomersKitty) {
  // Customer 7 is on the second row and has a suspended card: the summary
  // shows his kitty all the same.
  const Reglages reglages{.client = "7"};
  const auto r = lancer(donnees(kArticles, kClients), entreeReglages(reglages) + "1\n9\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortieReglages(reglages) + kMenu + recap("", pied("0.00", "3.25", "0.00", "0.00"), "") +
                          kMenu +
                          "Prix total à payer: 0.00 euros\n"
                          "Vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n"
                          "Payement effectué.\n"
                          "Au revoir !\n");
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

/* ==== Warnings against the running totals ==== */

TEST(RecapPanier, WeightWarningsFollowTheRunningTotalLineByLine) {
  // A maximum load of 10 and lines of 6, 8 and 1.5 kg: nothing after the
  // first line, then 4.00 and 5.50.
  const Reglages reglages{.charge = "10"};
  std::string entree = entreeReglages(reglages), sortie = sortieReglages(reglages);
  const std::string l1 = ligne({"1", "1", "6.00", "1.00", "2.00", "6.00", "1.00", "2.00"});
  const std::string l2 = ligne({"2", "2", "4.00", "1.00", "1.00", "8.00", "2.00", "2.00"});
  const std::string l3 = ligne({"3", "3", "0.50", "0.50", "1.00", "1.50", "1.50", "3.00"});
  ajouter({{"1", "1", l1, "2.00", "12.70", "1.00", "6.00", ""},
           {"2", "2", l2, "4.00", "12.90", "3.00", "14.00", alertePoids("4.00")},
           {"3", "3", l3, "7.00", "13.20", "4.50", "15.50", alertePoids("5.50")}},
          entree, sortie);
  entree += "1\n9\n0\n";
  sortie += kMenu +
            recap(l1 + l2 + l3, pied("7.00", "13.20", "4.50", "15.50"), alertePoids("4.00") + alertePoids("5.50")) +
            kMenu + "Prix total à payer: 7.00 euros\nCagnotte totale : 13.20 euros\n" + kQuestionCagnotte +
            "Payement effectué.\nAu revoir !\n";

  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, "1 13.20 0\n7 3.25 1\n"));
}

// One line of two units of article 1 (12 kg, 2 litres, 4.00 euros) against
// the limits of the case.
struct CasLimite {
  const char* nom;
  Reglages reglages;
  std::string alertes;
};

class RecapLimites : public testing::TestWithParam<CasLimite> {};

TEST_P(RecapLimites, OneLineAgainstTheThreeLimits) {
  const CasLimite& c = GetParam();
  std::string entree = entreeReglages(c.reglages), sortie = sortieReglages(c.reglages);
  ajouter({{"1", "2", ligne({"1", "2", "6.00", "1.00", "2.00", "12.00", "2.00", "4.00"}), "4.00", "12.90", "2.00",
            "12.00", c.alertes}},
          entree, sortie);
  // The input ends at the menu: the program stops without saving.
  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie + kMenu);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

INSTANTIATE_TEST_SUITE_P(
    RecapPanier, RecapLimites,
    testing::Values(
        CasLimite{"AllThreePassedInOrder", {.budget = "1", .volume = "1", .charge = "10"},
                  alertePoids("2.00") + alerteVolume("1.00") + alerteBudget("3.00")},
        CasLimite{"TotalsEqualToTheLimits", {.budget = "4", .volume = "2", .charge = "12"}, ""},
        CasLimite{"JustAboveTheLimits", {.budget = "3.99", .volume = "1.99", .charge = "11.99"},
                  alertePoids("0.01") + alerteVolume("0.01") + alerteBudget("0.01")},
        CasLimite{"NoBudgetNeverWarns", {.volume = "2", .charge = "12"}, ""},
        CasLimite{"LimitsOfZero", {.volume = "0", .charge = "0"}, alertePoids("12.00") + alerteVolume("2.00")}),
    [](const testing::TestParamInfo<CasLimite>& i) { return std::string(i.param.nom); });

TEST(RecapPanier, QuantityZeroLineRepeatsAPassedLimitWithTheSameAmount) {
  // A load of 0: a first line of quantity 0 passes nothing (0 is not above
  // 0); 6 kg then passes it by 6.00; a later line of quantity 0 repeats it.
  const Reglages reglages{.charge = "0"};
  std::string entree = entreeReglages(reglages), sortie = sortieReglages(reglages);
  ajouter({{"2", "0", ligne({"2", "0", "4.00", "1.00", "1.00", "0.00", "0.00", "0.00"}), "0.00", "12.50", "0.00",
            "0.00", ""},
           {"1", "1", ligne({"1", "1", "6.00", "1.00", "2.00", "6.00", "1.00", "2.00"}), "2.00", "12.70", "1.00",
            "6.00", alertePoids("6.00")},
           {"2", "0", ligne({"2", "0", "4.00", "1.00", "1.00", "0.00", "0.00", "0.00"}), "2.00", "12.70", "1.00",
            "6.00", alertePoids("6.00")}},
          entree, sortie);
  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie + kMenu);
  EXPECT_EQ(r.erreurs, "");
}

/* ==== A full warnings text ==== */

// Article 4 weighs 1 kg and costs nothing; article 5 weighs 1 kg and costs
// 2.00. With a load of 0 every line raises a weight warning of 49 bytes for
// an amount below 10, of 50 bytes from 10.00 up; the text holds 199 bytes.
const std::string kArticlesLourds =
    "4 1.00 0.00 0.00\n"
    "5 1.00 0.00 2.00\n";

std::string lignePoids(const char* qte, const char* poidsTot) {
  return ligne({"4", qte, "1.00", "0.00", "0.00", poidsTot, "0.00", "0.00"});
}

struct CasPlein {
  const char* nom;
  Reglages reglages;
  std::vector<Ajout> ajouts;
};

class RecapAlertesPleines : public testing::TestWithParam<CasPlein> {};

TEST_P(RecapAlertesPleines, AWarningThatDoesNotFitIsDroppedWhole) {
  const CasPlein& c = GetParam();
  std::string entree = entreeReglages(c.reglages), sortie = sortieReglages(c.reglages);
  ajouter(c.ajouts, entree, sortie);
  const auto r = lancer(donnees(kArticlesLourds, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, sortie + kMenu);
  EXPECT_EQ(r.erreurs, "");
}

INSTANTIATE_TEST_SUITE_P(
    RecapPanier, RecapAlertesPleines,
    testing::Values(
        // Four warnings of 49 bytes (196): the fifth would need 49 more.
        CasPlein{"FifthWarningOfFour",
                 {.charge = "0"},
                 {{"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "1.00", alertePoids("1.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "2.00", alertePoids("2.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "3.00", alertePoids("3.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "4.00", alertePoids("4.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "5.00", ""}}},
        // 49 + 50 + 50 + 50 = 199 bytes fill the text exactly; 13.00 is left out.
        CasPlein{"TextFilledToTheLastByte",
                 {.charge = "0"},
                 {{"4", "9", lignePoids("9", "9.00"), "0.00", "12.50", "0.00", "9.00", alertePoids("9.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "10.00", alertePoids("10.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "11.00", alertePoids("11.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "12.00", alertePoids("12.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "13.00", ""}}},
        // 150 bytes used: the weight warning of 50 would reach 200 and is
        // dropped, the budget warning of 48 after it still fits.
        CasPlein{"ShorterWarningAfterADroppedOne",
                 {.budget = "1.5", .charge = "0"},
                 {{"4", "10", lignePoids("10", "10.00"), "0.00", "12.50", "0.00", "10.00", alertePoids("10.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "11.00", alertePoids("11.00")},
                  {"4", "1", lignePoids("1", "1.00"), "0.00", "12.50", "0.00", "12.00", alertePoids("12.00")},
                  {"5", "1", ligne({"5", "1", "1.00", "0.00", "2.00", "1.00", "0.00", "2.00"}), "2.00", "12.70",
                   "0.00", "13.00", alerteBudget("0.50")}}}),
    [](const testing::TestParamInfo<CasPlein>& i) { return std::string(i.param.nom); });

}  // namespace
