// Manager-side core: the article file, the article table operations, the
// registration of a customer, the Caesar shift and the password file.
//
// Each table operation (ajouterArticle, supprimerArticle, modifierArticle,
// ajouterClient) runs its own dialogue first, by design: it calls the
// manager interface's affich... function, then changes the table. That the
// core calls the interface here is intended, not a layering slip.
#pragma once

#include <chrono>

#include "../commun.hpp"
#include "../stockage/table.hpp"

/* ==== The article file ==== */

// Loads "donnee/articles.txt" ("%d %f %f %f" records) into the columns.
// Returns the number of rows stored, or -1 when the file cannot be read,
// with why in `*echec` when it is given (see bilanChargement). Keeps what it
// loaded for the save (see stockage/table.hpp).
int chargementArticles(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int capacite,
                       Echec* echec = nullptr);
// Rewrites "donnee/articles.txt", one "\t %d\t  %.2f\t %.2f\t %.2f\n" line
// per row, followed by any records the loader could not read, under the
// file's lock, waited for `attente` at most. What the session changed since
// it loaded the file is applied to the file as it is now: a field the
// session changed takes its value, the records other sessions added or
// deleted stay so. What the save met of other sessions' changes is then in
// signalementsArticles(). Returns SAUVEGARDE_FAITE, or SAUVEGARDE_ECHOUEE
// after its error text, with why in `*echec` when it is given.
int sauvegardArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles, std::chrono::milliseconds attente = attenteVerrou(), Echec* echec = nullptr);
// The records where the last save of the article file met other sessions'
// changes (none after a failed save).
const Signalements& signalementsArticles();
// Whether a new article may not take `ref`: it is in the table's first
// `nbArticles` rows, or begins a line of the unread part of the article file
// as this session last loaded or saved it.
bool referencePrise(int ref, const int tabRef[], int nbArticles);
// Whether the table differs from the file as this session last loaded or
// saved it: changes that no save has written yet.
bool articlesModifies(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles);

/* ==== Article operations (each runs its dialogue first) ==== */

// The results of ajouterArticle.
inline constexpr int AJOUT_FAIT = 0, AJOUT_EXISTANT = -1, AJOUT_TABLE_PLEINE = -2;

// Returns AJOUT_FAIT added, AJOUT_EXISTANT reference already present,
// AJOUT_TABLE_PLEINE table full. A table whose load failed (count -1) is
// taken as empty.
int ajouterArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles, int capacite);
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
// Shifts forward too, on purpose: the login shifts the typed word with the
// stored shift and compares the two shifted texts, so nothing is ever shifted
// back and the clear password exists only in the typed word.
void dechiffrerCesar(char texte[], int decalage);

// The results of decodageMDP and of the login (affichageConnexion).
inline constexpr int MDP_CORRECT = 0, MDP_FICHIER_ILLISIBLE = -1, MDP_INCORRECT = -2;
// The results of verifModifMDP and enregistrerMotDePasse.
inline constexpr int MDP_ENREGISTRE = 0, MDP_NON_ENREGISTRE = -1;

// Shifts the typed word in place with the stored shift and compares it with
// the stored text: MDP_CORRECT equal, MDP_FICHIER_ILLISIBLE file missing or
// damaged, MDP_INCORRECT different. What the file held is kept for the
// password changes of the session (enregistrerMotDePasse). With
// MDP_FICHIER_ILLISIBLE, `*pourquoi` (when given) says why the file could not
// be opened, or has no cause (erreur 0) for a file read that holds no
// password and shift.
int decodageMDP(char mot[], Echec* pourquoi = nullptr);
// Saves `nouveau` when it equals `confirmation`: MDP_ENREGISTRE saved,
// MDP_NON_ENREGISTRE otherwise.
int verifModifMDP(char nouveau[], const char confirmation[], int decalage);
// Shifts the password in place and replaces "donnee/mdp.txt" with "%s %d",
// under the file's lock. A file that holds another password than the one
// this session read there at its login, or wrote there since, was changed by
// another session: it is left as it is, and the password is not shifted; a
// missing or damaged file is written anew. Returns MDP_ENREGISTRE, or
// MDP_NON_ENREGISTRE after its error text.
int enregistrerMotDePasse(char motDePasse[], int decalage);

// How sauverMotDePasse ended: written; left as it is, changed by another
// session, or not the running user's to set (see below); failed, why in its
// Echec.
enum class SauvegardeMdp { faite, changeeAilleurs, interdite, echouee };
// The save of enregistrerMotDePasse, without a word. With
// `proprietaireSeul`, the file is written only for root, its owner, or,
// when there is none, the owner of donnee/: checked on the file and
// directory the save holds under the lock.
SauvegardeMdp sauverMotDePasse(char motDePasse[], int decalage, bool proprietaireSeul, Echec& echec);
