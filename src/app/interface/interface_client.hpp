// The customer dialogues: the session and its menu, the cart summary, the
// cart operations and the checkout.
#pragma once

/* ==== Session and menu ==== */

// Runs a whole customer session; returns after the checkout and the save.
void global_client();
// Asks the customer's number until the table holds it, an optional budget
// (left as it was when declined), the vehicle's room and its maximum load.
void configurer_session_client(const int tabNumClient[], int nbClients, double* budget, float* volumeVehicule,
                               float* chargeMax, int* numClient);
// Prints the menu and reads a choice from 0 to 6, or 9.
void menu_client(int* choix);
// Prints the greeting and the customer's menu; reads nothing.
void affiche_client();

/* ==== Cart summary ==== */

// Prints each cart line, the totals, the kitty and a warning for each total
// over the load, the room or the budget; changes nothing.
void affiche_recap_panier(const int panierRef[], int nbPanier, const int tabRef[], const float tabPoids[],
                          const float tabVolume[], const float tabPrix[], const int panierQte[],
                          const float tabCagnotte[], float volumeVehicule, float chargeMax, float budget, int numClient,
                          const int tabNumClient[], int nbClients);

/* ==== Cart operations ==== */

// Asks a catalogue reference and a quantity, appends the line to the cart,
// credits the kitty and prints the cart; nothing is asked when the cart is
// full or no article is loaded.
void ajouter_article_au_panier(int numClient, const int tabRef[], const float tabPoids[], const float tabVolume[],
                               const float tabPrix[], const int tabNumClient[], float tabCagnotte[], int nbArticles,
                               float volumeVehicule, float chargeMax, float budget, int nbClients, int panierRef[],
                               int panierQte[], int* nbPanier);
// Asks a reference until the cart holds it, removes that line and debits the
// kitty; nothing is asked when the cart is empty.
void supprimer_article_du_panier(int panierRef[], int panierQte[], int* nbPanier, float tabCagnotte[], int numClient,
                                 const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[]);
// Asks a reference until the cart holds it and the line's new quantity, and
// moves the kitty by the change; nothing is asked when the cart is empty.
// The weights and volumes come last: a new quantity is refused when it would
// make the cart's totals overflow.
void modifier_quantite_article_panier(int panierRef[], int panierQte[], int* nbPanier, float tabCagnotte[],
                                      int numClient, const float tabPrix[], const int tabRef[], int nbClients,
                                      const int tabNumClient[], const float tabPoids[], const float tabVolume[]);
// Removes every cart line, debiting the kitty for each; asks nothing.
void reinitialiser_panier(int panierRef[], int panierQte[], int* nbPanier, float tabCagnotte[], int numClient,
                          const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[]);

/* ==== Checkout ==== */

// Totals the cart against the budget and the card, offers the kitty, prints
// the verdict; returns whether the payment was made.
bool quitter_application(const int panierRef[], int nbPanier, const int tabRef[], const float tabPoids[],
                         const float tabVolume[], const float tabPrix[], const int panierQte[], float tabCagnotte[],
                         float budget, int numClient, const int tabNumClient[], int nbClients, const int tabEtat[]);
// Takes `montant` from the customer's kitty; returns whether it was taken.
bool deduire_cagnotte(int numClient, const int tabNumClient[], float tabCagnotte[], int nbClients, float montant);
