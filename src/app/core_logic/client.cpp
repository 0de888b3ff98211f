#include "client.hpp"

#include <cmath>
#include <cstdio>

#include "../commun.hpp"
#include "../saisie.hpp"
#include "fichier.hpp"

/* ==== Validated reads ==== */

void verifInt(int* valeur) {
  *valeur = demanderEntier(estPositifOuNul,
                           {stderr, "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m "});
  viderLigne();
}

void verifFloat(float* valeur) {
  *valeur = demanderReel(estReelPositifOuNul,
                         {stderr, "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m "});
}

/* ==== The customer file ==== */

namespace {

// One "%d %f %d" record: number, kitty, card state.
bool lireClient(std::FILE* flux, int& num, float& cagnotte, int& etat) {
  return lireEntierDans(flux, num) == Lu::valeur && lireReelDans(flux, cagnotte) == Lu::valeur &&
         lireEntierDans(flux, etat) == Lu::valeur;
}

bool resteClients(std::FILE* ancien, long& reste) {
  const Parcours p = parcourir(ancien, TAILLE_MAX, [](std::FILE* flux, int) {
    int num, etat;
    float cagnotte;
    return lireClient(flux, num, cagnotte, etat);
  });
  reste = p.reste;
  return !p.erreur;
}

}  // namespace

int charger_clients(int tabNumClient[], float tabCagnotte[], int tabEtat[], int capacite) {
  std::FILE* flux = ouvrirTable(FICHIER_CLIENTS);
  if (flux == nullptr) return -1;
  const Parcours p = parcourir(flux, capacite, [&](std::FILE* f, int ligne) {
    int num, etat;
    float cagnotte;
    if (!lireClient(f, num, cagnotte, etat)) return false;
    if (ligne >= 0) {
      tabNumClient[ligne] = num;
      tabCagnotte[ligne] = cagnotte;
      tabEtat[ligne] = etat;
    }
    return true;
  });
  std::fclose(flux);
  return bilanChargement(p, FICHIER_CLIENTS);
}

int sauvegarde_clients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  const bool fait = remplacerFichier(FICHIER_CLIENTS, 0666, resteClients, [&](std::FILE* sortie) {
    for (int i = 0; i < nbClients; ++i)
      if (std::fprintf(sortie, "%d %.2f %d\n", tabNumClient[i], tabCagnotte[i], tabEtat[i]) < 0) return false;
    return true;
  });
  if (fait) return 0;
  std::perror("fopen");
  return -1;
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

/* ==== Kitty and cart ==== */

float cagnotteApres(float solde, float prix) {
  return static_cast<float>(static_cast<double>(solde) + TAUX_CAGNOTTE * static_cast<double>(prix));
}

bool totauxFinis(const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[],
                 const float tabPoids[], const float tabVolume[], const float tabPrix[]) {
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
  for (int i = 0; i < nbPanier; ++i) {
    const int r = trouver_index_article(panierRef[i], tabRef, TAILLE_MAX);
    if (r < 0) continue;
    const float q = static_cast<float>(panierQte[i]);
    poids += tabPoids[r] * q;
    volume += tabVolume[r] * q;
    prix += tabPrix[r] * q;
  }
  return std::isfinite(poids) && std::isfinite(volume) && std::isfinite(prix);
}

void supprimer_article(int panierRef[], int panierQte[], int* nbPanier, int ref, int numClient,
                       const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[],
                       float tabCagnotte[]) {
  const int r = trouver_index_article(ref, tabRef, TAILLE_MAX);
  const int i = trouver_index_article(ref, panierRef, *nbPanier);
  if (i < 0) return;
  const int q = panierQte[i];
  for (int j = i; j < *nbPanier - 1; ++j) {
    panierRef[j] = panierRef[j + 1];
    panierQte[j] = panierQte[j + 1];
  }
  --*nbPanier;
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  if (k >= 0 && r >= 0) tabCagnotte[k] = cagnotteApres(tabCagnotte[k], -(tabPrix[r] * static_cast<float>(q)));
}
