// Start-up: the interface dialogue and what reaches the customer session.
//
// Plan (byte for byte on stdout, stderr and the data files):
// - each refused interface choice (0, 3, -1, a word, a number beyond 32 bits)
//   prints the uncoloured error text and the prompt again, and discards its
//   line; then 2 with a customer number on the same line;
// - whatever follows an accepted choice stays in the input;
// - an empty line is no attempt;
// - choice 1 with a missing password file: exit 0, no manager menu;
// - end of input at the first prompt: exit 0.
#include <gtest/gtest.h>

#include <string>

#include "support/session.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;

const std::string kArticles = "\t 101\t  1.00\t 1.50\t 0.95\n";
const std::string kClients = "1 12.50 0\n";

const std::string kChoix =
    "Choix de l'interface: \n"
    "1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\n"
    "Vous choisissez l'interface n°: ";
const std::string kInvite = "Vous choisissez l'interface n°: ";
const std::string kErreurChoix = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ";
const std::string kClient = "Vous avez choisi l'interface client.\n";
const std::string kNumero = "Veuillez saisir votre numéro de client : ";
const std::string kBudgetQ = "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
const std::string kVolume = "Veuillez saisir la taille disponible du véhicule (en litres) : ";
const std::string kCharge = "Veuillez saisir la charge maximale autorisée (en kg) : ";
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
// Checkout of an empty cart, active card, no budget, kitty 12.50, answer 0.
const std::string kFin =
    "Prix total à payer: 0.00 euros\n"
    "Cagnotte totale : 12.50 euros\n"
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : "
    "Payement effectué.\n"
    "Au revoir !\n";
// After the customer number: no budget, volume 10, load 20, then option 9
// and the kitty question answered 0.
const std::string kSuiteEntree = "0\n10\n20\n9\n0\n";
const std::string kSuiteSortie = kBudgetQ + kVolume + kCharge + kMenu + kFin;

TEST(Demarrage, RefusedChoiceThenCustomerInterface) {
  const auto r = lancer(donnees(kArticles, kClients), "3\n2 1");
  EXPECT_EQ(r.statut, 0);
  const std::string attendu = kChoix +
                              "ERREUR : Veuillez entrer un choix valide (1 ou 2) : Vous choisissez l'interface n°: "
                              "Vous avez choisi l'interface client.\n"
                              "Veuillez saisir votre numéro de client : ";
  EXPECT_EQ(r.sortie.substr(0, attendu.size()), attendu);
}

// Each refused entry: the error text, the prompt again on the same line, the
// rest of the line discarded (so "junk" after it is never read).
class ChoixRefuse : public testing::TestWithParam<const char*> {};

TEST_P(ChoixRefuse, ErrorThenPromptThenLineDiscarded) {
  const std::string entree = std::string(GetParam()) + " junk 2\n2 1\n" + kSuiteEntree;
  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoix + kErreurChoix + kInvite + kClient + kNumero + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers.at("donnee/client.txt"), kClients);
  EXPECT_EQ(r.fichiers.at("donnee/articles.txt"), kArticles);
}

INSTANTIATE_TEST_SUITE_P(Demarrage, ChoixRefuse,
                         testing::Values("0", "3", "-1", "abc", "99999999999", "4294967298", "-4294967295"));

TEST(Demarrage, SeveralRefusalsThenCustomerNumberOnTheSameLine) {
  const auto r = lancer(donnees(kArticles, kClients), "0\n3\n-1\nabc\n99999999999\n2 1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoix + e2e::fois(kErreurChoix + kInvite, 5) + kClient + kNumero + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers.at("donnee/client.txt"), kClients);
}

// "2x": 2 is accepted and nothing is discarded, so "x" meets the customer
// number, which verifInt refuses with its own text.
TEST(Demarrage, RestOfTheLineAfterTheChoiceStaysInTheInput) {
  const auto r = lancer(donnees(kArticles, kClients), "2x\n1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoix + kClient + kNumero + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ");
}

// "2 7": the 7 is the customer number; unknown, so the customer-number text.
TEST(Demarrage, NumberAfterTheChoiceIsTheCustomerNumber) {
  const auto r = lancer(donnees(kArticles, kClients), "2 7\n1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoix + kClient + kNumero + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "\033[31mERREUR : Veuillez entrer un numéro de client valide :\033[0m ");
}

TEST(Demarrage, EmptyLinesAreNoAttempt) {
  const auto r = lancer(donnees(kArticles, kClients), "\n\n   \n\t\n2\n\n1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoix + kClient + kNumero + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "");
}

TEST(Demarrage, ManagerInterfaceWithMissingPasswordFileEndsWithoutMenu) {
  const auto r = lancer(donnees(kArticles, kClients), "1\nsecret\n12\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoix +
                          "Vous avez choisi l'interface responsable.\n"
                          "Entrer le mot de passe responsable : "
                          "\t Problème ouverture fichier !\n");
  EXPECT_EQ(r.erreurs, "");
  // Nothing loaded, nothing saved, no password file made.
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
  EXPECT_TRUE(r.autres.empty());
}

TEST(Demarrage, ManagerInterfaceChosenAfterARefusal) {
  const auto r = lancer(donnees(kArticles, kClients), "5\n1 secret\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoix + kErreurChoix + kInvite +
                          "Vous avez choisi l'interface responsable.\n"
                          "Entrer le mot de passe responsable : "
                          "\t Problème ouverture fichier !\n");
  EXPECT_EQ(r.erreurs, "");
}

TEST(Demarrage, EndOfInputAtTheFirstPrompt) {
  const auto r = lancer(donnees(kArticles, kClients), "");
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoix);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

// The text is printed before the discard, which then meets the end.
TEST(Demarrage, EndOfInputInsideTheDiscardOfARefusedChoice) {
  const auto r = lancer(donnees(kArticles, kClients), "3 and no line feed");
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoix + kErreurChoix);
  EXPECT_EQ(r.erreurs, "");
}

}  // namespace
