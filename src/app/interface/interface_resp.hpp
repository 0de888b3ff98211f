// The manager dialogues: the session and its menu, the catalogue listing,
// article and customer administration, the login and the password change.
#pragma once

/* ==== Session and menu ==== */

// Runs a whole manager session; returns after option 12 and its saves.
void global_resp();
// Prints the menu and reads a choice from 0 to 12.
void menu_resp(int* choix);
// Prints the greeting and the manager's menu; reads nothing.
void affiche_resp();

/* ==== Articles ==== */

// Lists the table's articles: reference, weight, volume, price; asks nothing.
void affichArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                    int nbArticles);
// Asks a reference and prints that article, or that it is not found.
void affichUnArticle(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                     int nbArticles);
// Reads the new reference and, when it is not in the table yet, its weight,
// volume and price.
void affichAjoutArticle(int* ref, float* poids, float* volume, float* prix, const int tabRef[], int nbArticles);
// Reads the reference of the article to delete.
void affichSupprimerArticle(int* ref);
// Reads the reference of the article to change, then its new weight, volume
// and price.
void affichModifierArticle(int* ref, float* poids, float* volume, float* prix);

/* ==== Customers ==== */

// Asks a customer number and prints that customer, or that it is not found.
void affichUnClient(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients);
// Lists the table's customers: number, kitty, card state; asks nothing.
void affichClients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients);
// Reads the new number; returns true, after its text, when it is already in
// the table.
bool affichAjoutClient(const int tabNumClient[], int nbClients, int* num);
// Asks a customer number, then whether to suspend (or reactivate) the card,
// and changes its state on yes.
void affichModifClient(const int tabNumClient[], int tabEtat[], int nbClients);
// Asks a customer number and a confirmation, then removes the customer's row.
void suppressionClient(int tabNumClient[], float tabCagnotte[], int tabEtat[], int* nbClients);

/* ==== Password ==== */

// One login attempt: MDP_CORRECT (0) right password, MDP_FICHIER_ILLISIBLE
// (-1) password file missing or damaged, MDP_INCORRECT (-2) wrong password
// (see responsable.hpp).
int affichageConnexion();
// Asks a confirmation, the new password twice and its shift, then saves it
// and says whether it was changed.
void affichModifMDP();
