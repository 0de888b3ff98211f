// Start-up: the interface dialogue and what reaches the customer session.
#include <gtest/gtest.h>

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

TEST(Demarrage, RefusedChoiceThenCustomerInterface) {
  const auto r = lancer(donnees(kArticles, kClients), "3\n2 1");
  EXPECT_EQ(r.statut, 0);
  const std::string attendu = kChoix +
                              "ERREUR : Veuillez entrer un choix valide (1 ou 2) : Vous choisissez l'interface n°: "
                              "Vous avez choisi l'interface client.\n"
                              "Veuillez saisir votre numéro de client : ";
  EXPECT_EQ(r.sortie.substr(0, attendu.size()), attendu);
}

}  // namespace
