// Entry point: asks which interface to run and hands over to it.
#include <cstdio>

#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/saisie.hpp"

namespace {

void inviteInterface() { afficher("Vous choisissez l'interface n°: "); }

bool estInterface(int v) { return v == 1 || v == 2; }

}  // namespace

// Prints the interface dialogue and returns 1 (manager) or 2 (customer).
// Whatever follows the accepted number on its line stays in the input.
int choixInterface() {
  afficher(
      "Choix de l'interface: \n"
      "1. Interface 'responsable': Pour les responsables\n"
      "2. Interface 'Client'     : Pour les clients\n");
  inviteInterface();
  const int choix =
      demanderEntier(estInterface, {stdout, "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ", false, nullptr,
                                    inviteInterface});
  afficher(choix == 1 ? "Vous avez choisi l'interface responsable.\n" : "Vous avez choisi l'interface client.\n");
  return choix;
}

int main() {
  if (choixInterface() == 1) {
    if (affichageConnexion() == 0) global_resp();
  } else {
    global_client();
  }
  return 0;
}
