#include "client.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../balayage.hpp"
#include "../clavier.hpp"
#include "../commun.hpp"
#include "fichier.hpp"
#include "fusion.hpp"
#include "table_fichier.hpp"

/* ==== Validated reads ==== */

void verifInt(int* valeur) {
  *valeur = demanderEntier(estPositifOuNul, {.flux = stderr, .texte = ERREUR_ENTIER});
  viderLigne();
}

void verifFloat(float* valeur) {
  *valeur = demanderReel(
      estReelPositifOuNul,
      {.flux = stderr, .texte = "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m "});
}

/* ==== The customer file ==== */

namespace {

// One record of the customer file.
struct Client {
  int num;
  float cagnotte;
  int etat;
  bool operator==(const Client&) const = default;
};

struct FichierClients {
  using Enregistrement = Client;
  static constexpr const char* chemin = FICHIER_CLIENTS;
  // "%d %f %d": number, kitty, card state.
  static bool lire(std::FILE* flux, Client& c) {
    return lireEntierDans(flux, c.num) == Lu::valeur && lireReelDans(flux, c.cagnotte) == Lu::valeur &&
           lireEntierDans(flux, c.etat) == Lu::valeur;
  }
  static bool ecrire(std::FILE* sortie, const Client& c) {
    return std::fprintf(sortie, "%d %.2f %d\n", c.num, static_cast<double>(c.cagnotte), c.etat) >= 0;
  }
  static int cle(const Client& c) { return c.num; }
  // The kitty moves by this session's net change; a card state this session
  // changed takes its value.
  static Client fusionner(const Client& fichier, const Client& base, const Client& session) {
    return {fichier.num, soldeFusionne(fichier.cagnotte, base.cagnotte, session.cagnotte),
            champFusionne(fichier.etat, base.etat, session.etat)};
  }
};

// The customers whose kitty change the last save dropped, because another
// session had deleted them.
int nbPerdus = 0;
int perdus[TAILLE_MAX];

}  // namespace

int charger_clients(int tabNumClient[], float tabCagnotte[], int tabEtat[], int capacite) {
  return chargerTable<FichierClients>(capacite, [&](int i, const Client& c) {
    tabNumClient[i] = c.num;
    tabCagnotte[i] = c.cagnotte;
    tabEtat[i] = c.etat;
  });
}

int sauvegarde_clients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients,
                       std::chrono::milliseconds attente) {
  nbPerdus = 0;
  const auto ligne = [&](int i) { return Client{tabNumClient[i], tabCagnotte[i], tabEtat[i]}; };
  const auto abandon = [&](const Client& charge, int i) {
    if (tabCagnotte[i] != charge.cagnotte) perdus[nbPerdus++] = tabNumClient[i];
  };
  if (sauverTable<FichierClients>(nbClients, tabNumClient, ligne, attente, abandon)) return SAUVEGARDE_FAITE;
  nbPerdus = 0;
  std::perror("fopen");
  direEchecEnregistrement(FICHIER_CLIENTS);
  return SAUVEGARDE_ECHOUEE;
}

bool numeroClientPris(int numClient, const int tabNumClient[], int nbClients) {
  return trouver_index_client(numClient, tabNumClient, nbClients) >= 0 || cleNonLue<FichierClients>(numClient);
}

bool clients_modifies(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  return tableModifiee<FichierClients>(nbClients, [&](int i) {
    return Client{tabNumClient[i], tabCagnotte[i], tabEtat[i]};
  });
}

bool cagnotte_perdue(int numClient) {
  for (int k = 0; k < nbPerdus; ++k)
    if (perdus[k] == numClient) return true;
  return false;
}

/* ==== Look-ups ==== */

namespace {

int premiereLigne(int valeur, const int colonne[], int nbLignes) {
  for (int i = 0; i < nbLignes; ++i)
    if (colonne[i] == valeur) return i;
  return -1;
}

}  // namespace

int trouver_index_article(int valeur, const int colonne[], int nbLignes) {
  return premiereLigne(valeur, colonne, nbLignes);
}

int trouver_index_client(int valeur, const int colonne[], int nbLignes) {
  return premiereLigne(valeur, colonne, nbLignes);
}

/* ==== Money to the cent ==== */

double centimes(float montant) { return std::round(static_cast<double>(montant) * 100.0); }

// centimes(excess) >= 1, without the rounding: a value rounds half away
// from zero to 1 or more exactly when it is 0.5 or more.
bool depasse(float total, float limite) { return static_cast<double>(total - limite) * 100.0 >= 0.5; }

bool couvre(float montant, float du) { return centimes(montant) >= centimes(du); }

/* ==== Kitty and cart ==== */

namespace {

// Hands each cart line's article row and quantity (in single precision) to
// `ligne`, in cart order.
template <class Ligne>
void parcourirPanier(const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[], Ligne ligne) {
  for (int i = 0; i < nbPanier; ++i) {
    const int r = trouver_index_article(panierRef[i], tabRef, TAILLE_MAX);
    if (r >= 0) ligne(r, static_cast<float>(panierQte[i]));
  }
}

double credit(float prix) { return TAUX_CAGNOTTE * static_cast<double>(prix); }

// The visit in progress, if any: its customer and the kitty it began with.
struct Visite {
  bool ouverte = false;
  int numClient = 0;
  float depart = 0.0f;
};
Visite visite;

bool enVisite(int numClient) { return visite.ouverte && visite.numClient == numClient; }

}  // namespace

float cagnotteApres(float solde, float prix) { return static_cast<float>(static_cast<double>(solde) + credit(prix)); }

float cagnotte_du_panier(float depart, const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[],
                         const float tabPrix[]) {
  double solde = depart;
  parcourirPanier(panierRef, panierQte, nbPanier, tabRef, [&](int r, float q) { solde += credit(tabPrix[r] * q); });
  return static_cast<float>(solde);
}

void debut_visite(int numClient, float depart) { visite = {.ouverte = true, .numClient = numClient, .depart = depart}; }

void fin_visite() { visite = {}; }

float cagnotteApresChangement(int numClient, float solde, float prix, const int panierRef[], const int panierQte[],
                              int nbPanier, const int tabRef[], const float tabPrix[]) {
  if (enVisite(numClient)) return cagnotte_du_panier(visite.depart, panierRef, panierQte, nbPanier, tabRef, tabPrix);
  return cagnotteApres(solde, prix);
}

bool changementFini(int numClient, float solde, float prix, const int panierRef[], const int panierQte[], int nbPanier,
                    const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                    float* cagnotte) {
  float poids = 0.0f, volume = 0.0f, total = 0.0f;
  double fraiche = visite.depart;
  parcourirPanier(panierRef, panierQte, nbPanier, tabRef, [&](int r, float q) {
    poids += tabPoids[r] * q;
    volume += tabVolume[r] * q;
    total += tabPrix[r] * q;
    fraiche += credit(tabPrix[r] * q);
  });
  *cagnotte = enVisite(numClient) ? static_cast<float>(fraiche) : cagnotteApres(solde, prix);
  return std::isfinite(prix) && std::isfinite(*cagnotte) && std::isfinite(poids) && std::isfinite(volume) &&
         std::isfinite(total);
}

void supprimer_article(int panierRef[], int panierQte[], int* nbPanier, int ref, int numClient,
                       const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[],
                       float tabCagnotte[]) {
  // Over TAILLE_MAX rows, as the summary does: a cart reference is always a
  // loaded one, so its first match lies below the count; the session
  // drivers zero their tables, so no row past the count is indeterminate.
  const int r = trouver_index_article(ref, tabRef, TAILLE_MAX);
  const int i = trouver_index_article(ref, panierRef, *nbPanier);
  if (i < 0) return;
  const int q = panierQte[i];
  supprimerLigne(i, nbPanier, panierRef, panierQte);
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  if (k >= 0 && r >= 0)
    tabCagnotte[k] = cagnotteApresChangement(numClient, tabCagnotte[k], -(tabPrix[r] * static_cast<float>(q)),
                                             panierRef, panierQte, *nbPanier, tabRef, tabPrix);
}
