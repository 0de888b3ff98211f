// Manager-side core: the article file, the article table operations, the
// registration of a customer, the Caesar shift and the password file.
#pragma once

/* ==== The article file ==== */

// Loads "donnee/articles.txt" ("%d %f %f %f" records) into the columns.
// Returns the number of rows stored, or -1 when the file cannot be read.
// Keeps what it loaded for the save (see fusion.hpp).
int chargementArticles(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int capacite);
// Rewrites "donnee/articles.txt", one "\t %d\t  %.2f\t %.2f\t %.2f\n" line
// per row, followed by any records the loader could not read, under the
// file's lock. What the session changed since it loaded the file is applied
// to the file as it is now: a field the session changed takes its value, the
// records other sessions added or deleted stay so. Returns 0, or -1 after
// its error text.
int sauvegardArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles);

// Whether `ref` begins a line of the unread part of the article file as
// this session last loaded or saved it (see NumerosNonLus).
bool referenceNonLue(int ref);
/* ==== Article operations (each runs its dialogue first) ==== */

// Returns 0 added, -1 reference already present, -2 table full. A table
// whose load failed (count -1) is taken as empty.
int ajouterArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles,
                   int capacite);
void supprimerArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles);
void modifierArticle(const int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int nbArticles);
// Stores through `ligne` the first row holding `ref`, or -1 after
// "\t Article non trouvé.\n" on standard error.
void rechercheRefArticle(const int tabRef[], int ref, int* ligne, int nbArticles);

/* ==== Customer registration ==== */

// Registers the number the dialogue reads, with a kitty of 0 and an active
// card, unless it is already present or the table is full.
void ajouterClient(int tabNumClient[], float tabCagnotte[], int tabEtat[], int* nbClients, int capacite);

/* ==== Password ==== */

// The forward shift, in place: letters move by `decalage` modulo 26 within
// their case (computed in 64 bits, so no shift overflows); other bytes stay.
void chiffrementCesar(char texte[], int decalage);
void dechiffrerCesar(char texte[], int decalage);

// Shifts the typed word in place with the stored shift and compares it with
// the stored text: 0 equal, -1 file missing or damaged, -2 different.
int decodageMDP(char mot[]);
// Saves `nouveau` when it equals `confirmation`: 0 saved, -1 otherwise.
int verifModifMDP(char nouveau[], const char confirmation[], int decalage);
// Shifts the password in place and replaces "donnee/mdp.txt" with "%s %d".
// Returns 0, or -1 after its error text.
int enregistrerMotDePasse(char motDePasse[], int decalage);
