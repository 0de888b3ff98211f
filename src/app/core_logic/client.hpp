// Customer-side core: the validated number reads, the customer file, the
// look-ups by key, the kitty arithmetic and the removal of one cart line.
#pragma once

#include <chrono>
#include <string_view>

#include "../commun.hpp"
#include "../stockage/table.hpp"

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

/* ==== What the table files' loads and saves say ==== */

// A wait of `duree` for a save's lock, told by annoncerAttente
// (messages.hpp).
Attente attenteDite(std::chrono::milliseconds duree);
// The loader's messages for what a load of `chemin` met (messages.hpp), and
// the table's count: perror("fopen") and the refusal for a file that could
// not be read, and -1, why in `*echec` when it is given (no cause for a
// file opened but not read to its end); "Tableau plein" for records past
// the capacity; a word for a record that could not be read.
int bilanChargement(const Chargement& bilan, const char* chemin, Echec* echec);
// After a save that found the file this session loaded vanished, says so
// (direDisparu).
void direSiDisparu(const BilanSauvegarde& bilan, const char* chemin);
// Copies a save's failure to the caller's `vers`, when it asks for it.
void copierEchec(const Echec& echec, Echec* vers);

/* ==== The customer file ==== */

// Loads "donnee/client.txt" ("%d %f %d" records) into the columns. Returns
// the number of rows stored, or -1 when the file cannot be read, with why in
// `*echec` when it is given (see bilanChargement). Keeps what it loaded for
// the save (see stockage/table.hpp).
int charger_clients(int tabNumClient[], float tabCagnotte[], int tabEtat[], int capacite, Echec* echec = nullptr);
// Rewrites "donnee/client.txt", one "%d %.2f %d\n" line per row, followed by
// any records the loader could not read, under the file's lock, waited for
// `attente` at most. What the session changed since it loaded the file is
// applied to the file as it is now: a kitty moves by the session's net
// change, a card state the session changed takes its value, the records
// other sessions added or deleted stay so; a change that would leave a
// balance below 0.00 is refused, the file's balance kept. What the save met
// of other sessions' changes is then in signalements_clients(). Returns
// SAUVEGARDE_FAITE, or SAUVEGARDE_ECHOUEE after perror, with why in
// `*echec` when it is given.
int sauvegarde_clients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients,
                       std::chrono::milliseconds attente = attenteVerrou(), Echec* echec = nullptr);
// Whether a new customer may not take `numClient`: it is in the table's
// first `nbClients` rows, or begins a line of the unread part of the
// customer file as this session last loaded or saved it.
bool numeroClientPris(int numClient, const int tabNumClient[], int nbClients);
// Whether the last save dropped a kitty change of `numClient`, because
// another session had deleted the customer meanwhile.
bool cagnotte_perdue(int numClient);
// The records where the last save of the customer file met other sessions'
// changes (none after a failed save).
const Signalements& signalements_clients();
// What either side says of a customer whose kitty change a save refused
// (Conflit::refusee); "%d" is the customer's number.
inline constexpr char ALERTE_CAGNOTTE_REFUSEE[] =
    "Attention : la cagnotte du client %d serait devenue négative ; elle n'est pas modifiée.\n";
// Whether the table differs from the file as this session last loaded or
// saved it: changes that no save has written yet.
bool clients_modifies(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients);

/* ==== A kitty against the file now ==== */

// The kitty and the card state of `numClient` as the customer file holds
// them now, read without the lock: the kitty with this session's own change
// since it loaded or last saved the file (its credits) added, as a save
// would count it, the card state as the file holds it. False, leaving both
// alone, when the file cannot be read or no longer holds the customer. The
// file is reached as a save reaches it; a link on the way that the walk does
// not trust is said as the load says it.
bool cagnotte_actuelle(int numClient, const int tabNumClient[], const float tabCagnotte[], int nbClients,
                       float* cagnotte, int* etat);

// How a deduction from the kitty ended.
enum class Deduction { faite, insuffisante, suspendue, clientAbsent, echouee };

// Takes `montant` from the kitty of `numClient` in the customer file, under
// its lock, waited for `attente` at most: the balance is the file's now plus
// this session's own change since it loaded or last saved the file, the
// deduction is refused when `montant` shows more than that balance shows,
// or when the file holds the card suspended, and what is left is the balance
// shown less the amount shown (see reste_apres). The file then holds the new
// balance, the credits it counted included, and so does tabCagnotte; the
// session's next save counts its changes from there, so the deduction is
// made once. Only that record is written: for a customer visit, which
// changes nothing else and no card state. Deduction::echouee and the
// refusals leave the file and the table as they were; after
// Deduction::echouee, `*echec` (when given) says why. The balance the
// deduction counted under the lock, when it got that far (a refusal of
// the amount included), is in `*solde` when given; otherwise `*solde` is
// left alone.
Deduction deduire_du_fichier(int numClient, const int tabNumClient[], float tabCagnotte[], int nbClients, float montant,
                             std::chrono::milliseconds attente = attenteVerrou(), Echec* echec = nullptr,
                             float* solde = nullptr);

/* ==== Look-ups ==== */

// The first row below `nbLignes` whose value equals `valeur`, or -1 (also
// for a count of 0 or less). The article look-up also serves the cart.
int trouver_index_article(int valeur, const int colonne[], int nbLignes);
int trouver_index_client(int valeur, const int colonne[], int nbLignes);

/* ==== Money as the screen shows it ==== */

// Every decision on an amount, a weight or a volume is made on what the
// screen shows of it: its hundredths as "%.2f" prints them.

// The hundredths "%.2f" prints for `x`: x times 100 rounded half to even.
// The product is exact in double precision for every single-precision
// value, so ties are the ties the screen rounds; an infinite value stays
// infinite and passes every limit.
double centimes(float x);
// Whether `total` shows more than `limite` shows.
bool depasse(float total, float limite);
// How far `total` shows beyond `limite`, in hundredths: what the two show
// apart (negative when within).
double centimes_au_dela(float total, float limite);
// The same in units (euros, kg, litres), for "%.2f": what every warning
// and the minimum to deduct print.
double au_dela(float total, float limite);
// Whether `montant` shows at least `du` hundredths.
bool couvre(float montant, double du);
// What is left of `solde` once `montant` is taken from it: the balance shown
// less the amount shown. Taking the whole balance shown leaves exactly 0.
float reste_apres(float solde, float montant);

/* ==== The cart, line by line ==== */

// Hands each cart line to `ligne(i, r, q)`, in cart order: its index in the
// cart, its article row (the first of the TAILLE_MAX rows of `tabRef` that
// holds its reference) and its quantity in single precision. A line whose
// reference no row holds is passed over.
template <class Ligne>
void pour_chaque_ligne(const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[], Ligne ligne) {
  for (int i = 0; i < nbPanier; ++i) {
    const int r = trouver_index_article(panierRef[i], tabRef, TAILLE_MAX);
    if (r >= 0) ligne(i, r, static_cast<float>(panierQte[i]));
  }
}

// Weight (kg), volume (litres) and price (euros).
struct Mesures {
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
};

// One cart line: where it stands and what it weighs, fills and costs (unit
// value times quantity, in single precision).
struct LignePanier {
  int indice;   // in the cart
  int article;  // its article row
  Mesures mesures;
};

// Walks the cart as pour_chaque_ligne does, handing each line to
// `ligne(LignePanier, Mesures)` with the cart's running totals up to and
// including it, and returns the totals: each line's measures added in cart
// order, in single precision. The summary, the checkout and the check of a
// change all total the cart so, and agree to the bit.
template <class Ligne>
Mesures totaliser_panier(const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[],
                         const float tabPoids[], const float tabVolume[], const float tabPrix[], Ligne ligne) {
  Mesures totaux;
  pour_chaque_ligne(panierRef, panierQte, nbPanier, tabRef, [&](int i, int r, float q) {
    const LignePanier l{i, r, {tabPoids[r] * q, tabVolume[r] * q, tabPrix[r] * q}};
    totaux.poids += l.mesures.poids;
    totaux.volume += l.mesures.volume;
    totaux.prix += l.mesures.prix;
    ligne(l, totaux);
  });
  return totaux;
}

/* ==== Kitty and cart ==== */

// The balance after a change of `prix` euros in the cart: the price times
// TAUX_CAGNOTTE added in double precision, stored back in single precision.
// A debit passes a negative price: negating is exact, so this equals both
// "balance + (-0.1) x price" and "balance - price x 0.1".
float cagnotteApres(float solde, float prix);

// The kitty that carries exactly the cart's credit: `depart` plus 10 % of
// each line's price (unit price times quantity, in single precision), summed
// in double precision in cart order, stored in single precision. For one
// line this is cagnotteApres; an empty cart gives `depart` exactly.
float cagnotte_du_panier(float depart, const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[],
                         const float tabPrix[]);

// The visit of `numClient` begins with the kitty at `depart`: until it ends,
// every change of the cart computes that customer's kitty afresh from the
// cart (cagnotte_du_panier), so that a corrected or emptied cart leaves no
// trace of rounding in it.
void debut_visite(int numClient, float depart);
void fin_visite();
// The kitty of `numClient`, now `solde`, after a change of the cart whose
// price is `prix` (negative for a debit) and which left the cart as given:
// computed afresh from the cart for the customer of the visit, moved by 10 %
// of `prix` (cagnotteApres) for any other.
float cagnotteApresChangement(int numClient, float solde, float prix, const int panierRef[], const int panierQte[],
                              int nbPanier, const int tabRef[], const float tabPrix[]);
// The same kitty, in `*cagnotte`, and whether the change keeps it, its price
// and the cart's running totals of weight, volume and price finite: the
// cart is weighed once for all of them.
bool changementFini(int numClient, float solde, float prix, const int panierRef[], const int panierQte[], int nbPanier,
                    const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                    float* cagnotte);

// Removes the first cart line holding `ref`, which must be in the cart, and
// debits the session customer's kitty with 10 % of that line's price (see
// cagnotteApresChangement).
void supprimer_article(int panierRef[], int panierQte[], int* nbPanier, int ref, int numClient,
                       const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[],
                       float tabCagnotte[]);
