#include "client.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../balayage.hpp"
#include "../clavier.hpp"
#include "../commun.hpp"
#include "fichier.hpp"
#include "fusion.hpp"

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

// The customer file's rows, as a session loaded them or as the file is now.
struct LignesClients {
  int nb = 0;
  int num[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  int etat[TAILLE_MAX];
  NumerosNonLus nonLus;  // of the unread part after the rows
};

// What this session loaded, and the customers whose kitty change the last
// save dropped because another session had deleted them.
Instantane<LignesClients> charge;
int nbPerdus = 0;
int perdus[TAILLE_MAX];

// One "%d %f %d" record: number, kitty, card state.
bool lireClient(std::FILE* flux, int& num, float& cagnotte, int& etat) {
  return lireEntierDans(flux, num) == Lu::valeur && lireReelDans(flux, cagnotte) == Lu::valeur &&
         lireEntierDans(flux, etat) == Lu::valeur;
}

// Walks the customer file, handing each record that has a row to `garder`.
template <class Garder>
Parcours parcourirClients(std::FILE* flux, int capacite, Garder garder) {
  return parcourir(flux, capacite, [&](std::FILE* f, int ligne) {
    int num, etat;
    float cagnotte;
    if (!lireClient(f, num, cagnotte, etat)) return false;
    if (ligne >= 0) garder(ligne, num, cagnotte, etat);
    return true;
  });
}

void poser(LignesClients& l, int ligne, int num, float cagnotte, int etat) {
  l.num[ligne] = num;
  l.cagnotte[ligne] = cagnotte;
  l.etat[ligne] = etat;
}

LignesClients copie(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nb) {
  LignesClients l{};
  l.nb = std::clamp(nb, 0, TAILLE_MAX);
  for (int i = 0; i < l.nb; ++i) poser(l, i, tabNumClient[i], tabCagnotte[i], tabEtat[i]);
  return l;
}

// One row of the merged table: the file's values, this session's, or the
// file's with this session's changes.
bool ecrireClient(std::FILE* sortie, const Provenance& p, const LignesClients& fichier, const LignesClients& base,
                  const int tabNumClient[], const float tabCagnotte[], const int tabEtat[]) {
  int num, etat;
  float cagnotte;
  const int f = p.fichier, b = p.base, i = p.session;
  if (i < 0) {
    num = fichier.num[f], cagnotte = fichier.cagnotte[f], etat = fichier.etat[f];
  } else if (b < 0) {
    num = tabNumClient[i], cagnotte = tabCagnotte[i], etat = tabEtat[i];
  } else {
    num = fichier.num[f];
    cagnotte = soldeFusionne(fichier.cagnotte[f], base.cagnotte[b], tabCagnotte[i]);
    etat = champFusionne(fichier.etat[f], base.etat[b], tabEtat[i]);
  }
  return std::fprintf(sortie, "%d %.2f %d\n", num, static_cast<double>(cagnotte), etat) >= 0;
}

}  // namespace

int charger_clients(int tabNumClient[], float tabCagnotte[], int tabEtat[], int capacite) {
  LignesClients lu{};
  std::FILE* flux = ouvrirTable(FICHIER_CLIENTS);
  if (flux == nullptr) {
    charge.prendre(lu);  // nothing loaded: every record of the file is another session's
    return -1;
  }
  const Parcours p = parcourirClients(flux, capacite, [&](int ligne, int num, float cagnotte, int etat) {
    tabNumClient[ligne] = num;
    tabCagnotte[ligne] = cagnotte;
    tabEtat[ligne] = etat;
    if (ligne < TAILLE_MAX) poser(lu, ligne, num, cagnotte, etat);
  });
  if (!p.erreur) releverNumeros(flux, p.reste, lu.nonLus);
  std::fclose(flux);
  lu.nb = p.erreur ? 0 : std::min(p.nbLignes, TAILLE_MAX);
  charge.prendre(lu);
  return bilanChargement(p, FICHIER_CLIENTS);
}

int sauvegarde_clients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  LignesClients actuel{};
  const auto relire = [&actuel](std::FILE* ancien, long& reste) {
    const Parcours p = parcourirClients(ancien, TAILLE_MAX, [&](int ligne, int num, float cagnotte, int etat) {
      poser(actuel, ligne, num, cagnotte, etat);
    });
    actuel.nb = p.nbLignes;
    reste = p.reste;
    if (!p.erreur) releverNumeros(ancien, p.reste, actuel.nonLus);
    return !p.erreur;
  };
  Fusion fusion;
  const bool fait = remplacerFichier(FICHIER_CLIENTS, 0666, relire, [&](std::FILE* sortie) {
    // Without a snapshot of this file, the file now is what the session loaded.
    const LignesClients* instantane = charge.ici();
    const LignesClients& base = instantane != nullptr ? *instantane : actuel;
    fusionner({base.num, base.nb}, {tabNumClient, nbClients}, {actuel.num, actuel.nb}, fusion);
    for (int k = 0; k < fusion.nbLignes; ++k)
      if (!ecrireClient(sortie, fusion.lignes[k], actuel, base, tabNumClient, tabCagnotte, tabEtat)) return false;
    nbPerdus = 0;
    for (int k = 0; k < fusion.nbAbandons; ++k) {
      const Provenance& a = fusion.abandons[k];
      if (tabCagnotte[a.session] != base.cagnotte[a.base]) perdus[nbPerdus++] = tabNumClient[a.session];
    }
    return true;
  });
  if (fait) {
    // The next save of this session counts only the changes made after this one.
    LignesClients ecrit = copie(tabNumClient, tabCagnotte, tabEtat, nbClients);
    ecrit.nonLus = actuel.nonLus;
    charge.prendre(ecrit);
    return 0;
  }
  nbPerdus = 0;
  std::perror("fopen");
  return -1;
}

bool numero_non_lu(int numClient) { return charge.nonLu(numClient); }

bool clients_modifies(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  const LignesClients table = copie(tabNumClient, tabCagnotte, tabEtat, nbClients);
  const LignesClients& pris = charge.lignes();
  if (table.nb != pris.nb) return true;
  for (int i = 0; i < table.nb; ++i)
    if (table.num[i] != pris.num[i] || table.cagnotte[i] != pris.cagnotte[i] || table.etat[i] != pris.etat[i])
      return true;
  return false;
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
