// Customer-side core: the validated number reads, the customer file, the
// look-ups by key, the kitty arithmetic and the removal of one cart line.
#pragma once

#include <chrono>
#include <string_view>

#include "../commun.hpp"

/* ==== Validated reads ==== */

// The red text verifInt insists with; the cart dialogues give it too for a
// quantity they refuse.
inline constexpr std::string_view ERREUR_ENTIER =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";

// Reads an integer of 0 or more, insisting with ERREUR_ENTIER; the rest of
// the line is discarded after the accepted value.
void verifInt(int* valeur);
// Reads a finite real of 0 or more, insisting with a red text; the rest of
// the line stays in the input.
void verifFloat(float* valeur);

/* ==== The customer file ==== */

// Loads "donnee/client.txt" ("%d %f %d" records) into the columns. Returns
// the number of rows stored, or -1 when the file cannot be read. Keeps what
// it loaded for the save (see fusion.hpp).
int charger_clients(int tabNumClient[], float tabCagnotte[], int tabEtat[], int capacite);
// Rewrites "donnee/client.txt", one "%d %.2f %d\n" line per row, followed by
// any records the loader could not read, under the file's lock, waited for
// `attente` at most. What the session changed since it loaded the file is
// applied to the file as it is now: a kitty moves by the session's net
// change, a card state the session changed takes its value, the records
// other sessions added or deleted stay so. Returns SAUVEGARDE_FAITE, or
// SAUVEGARDE_ECHOUEE after perror.
int sauvegarde_clients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients,
                       std::chrono::milliseconds attente = ATTENTE_VERROU);
// Whether a new customer may not take `numClient`: it is in the table's
// first `nbClients` rows, or begins a line of the unread part of the
// customer file as this session last loaded or saved it.
bool numeroClientPris(int numClient, const int tabNumClient[], int nbClients);
// Whether the last save dropped a kitty change of `numClient`, because
// another session had deleted the customer meanwhile.
bool cagnotte_perdue(int numClient);

/* ==== Look-ups ==== */

// The first row below `nbLignes` whose value equals `valeur`, or -1 (also
// for a count of 0 or less). The article look-up also serves the cart.
int trouver_index_article(int valeur, const int colonne[], int nbLignes);
int trouver_index_client(int valeur, const int colonne[], int nbLignes);

/* ==== Kitty and cart ==== */

// The balance after a change of `prix` euros in the cart: the price times
// TAUX_CAGNOTTE added in double precision, stored back in single precision.
// A debit passes a negative price: negating is exact, so this equals both
// "balance + (-0.1) x price" and "balance - price x 0.1".
float cagnotteApres(float solde, float prix);

// Whether the cart's running totals of weight, volume and price stay finite.
bool totauxFinis(const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[], const float tabPoids[],
                 const float tabVolume[], const float tabPrix[]);

// Removes the first cart line holding `ref`, which must be in the cart, and
// debits the session customer's kitty with 10 % of that line's price.
void supprimer_article(int panierRef[], int panierQte[], int* nbPanier, int ref, int numClient,
                       const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[],
                       float tabCagnotte[]);
