// The manager dialogues: the session and its menu, the catalogue listing,
// article and customer administration, the login and the password change.
#pragma once

/* ==== Session and menu ==== */

// Runs a whole manager session; returns after option 12 and its saves.
void global_resp();
// Prints the menu and reads a choice from 0 to 12.
void menu_resp(int* choix);
void affiche_resp();

/* ==== Articles ==== */

void affichArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                    int nbArticles);
void affichUnArticle(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                     int nbArticles);
// Reads the new reference and, when it is not in the table yet, its weight,
// volume and price.
void affichAjoutArticle(int* ref, float* poids, float* volume, float* prix, const int tabRef[], int nbArticles);
void affichSupprimerArticle(int* ref);
void affichModifierArticle(int* ref, float* poids, float* volume, float* prix);

/* ==== Customers ==== */

void affichUnClient(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients);
void affichClients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients);
// Reads the new number; returns true, after its text, when it is already in
// the table.
bool affichAjoutClient(const int tabNumClient[], int nbClients, int* num);
void affichModifClient(const int tabNumClient[], int tabEtat[], int nbClients);
void suppressionClient(int tabNumClient[], float tabCagnotte[], int tabEtat[], int* nbClients);

/* ==== Password ==== */

// One login attempt: 0 right password, -1 password file missing or damaged,
// -2 wrong password.
int affichageConnexion();
void affichModifMDP();
