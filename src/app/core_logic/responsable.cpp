#include "responsable.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../commun.hpp"
#include "../interface/interface_resp.hpp"
#include "../saisie.hpp"
#include "client.hpp"
#include "fichier.hpp"

/* ==== The article file ==== */

namespace {

// One "%d %f %f %f" record: reference, weight, volume, price.
bool lireArticle(std::FILE* flux, int& ref, float& poids, float& volume, float& prix) {
  return lireEntierDans(flux, ref) == Lu::valeur && lireReelDans(flux, poids) == Lu::valeur &&
         lireReelDans(flux, volume) == Lu::valeur && lireReelDans(flux, prix) == Lu::valeur;
}

bool resteArticles(std::FILE* ancien, long& reste) {
  const Parcours p = parcourir(ancien, TAILLE_MAX, [](std::FILE* flux, int) {
    int ref;
    float poids, volume, prix;
    return lireArticle(flux, ref, poids, volume, prix);
  });
  reste = p.reste;
  return !p.erreur;
}

}  // namespace

int chargementArticles(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int capacite) {
  std::FILE* flux = ouvrirTable(FICHIER_ARTICLES);
  if (flux == nullptr) return -1;
  const Parcours p = parcourir(flux, capacite, [&](std::FILE* f, int ligne) {
    int ref;
    float poids, volume, prix;
    if (!lireArticle(f, ref, poids, volume, prix)) return false;
    if (ligne >= 0) {
      tabRef[ligne] = ref;
      tabPoids[ligne] = poids;
      tabVolume[ligne] = volume;
      tabPrix[ligne] = prix;
    }
    return true;
  });
  std::fclose(flux);
  return bilanChargement(p, FICHIER_ARTICLES);
}

int sauvegardArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles) {
  const bool fait = remplacerFichier(FICHIER_ARTICLES, 0666, resteArticles, [&](std::FILE* sortie) {
    for (int i = 0; i < nbArticles; ++i)
      if (std::fprintf(sortie, "\t %d\t  %.2f\t %.2f\t %.2f\n", tabRef[i], tabPoids[i], tabVolume[i], tabPrix[i]) <
          0)
        return false;
    return true;
  });
  if (fait) return 0;
  std::fputs("\n Problème ouverture ficher\n", stderr);
  return -1;
}

/* ==== Article operations ==== */

int ajouterArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles,
                   int capacite) {
  if (*nbArticles < 0) *nbArticles = 0;
  int ref = 0;
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
  affichAjoutArticle(&ref, &poids, &volume, &prix, tabRef, *nbArticles);
  if (*nbArticles >= capacite) {
    std::fputs("Tableau plein !", stderr);
    return -2;
  }
  if (trouver_index_article(ref, tabRef, *nbArticles) >= 0) {
    std::fputs("\t /!/ Article déjà existant. /!/ \n", stderr);
    return -1;
  }
  const int n = (*nbArticles)++;
  tabRef[n] = ref;
  tabPoids[n] = poids;
  tabVolume[n] = volume;
  tabPrix[n] = prix;
  return 0;
}

void rechercheRefArticle(const int tabRef[], int ref, int* ligne, int nbArticles) {
  *ligne = trouver_index_article(ref, tabRef, nbArticles);
  if (*ligne < 0) std::fputs("\t Article non trouvé.\n", stderr);
}

void supprimerArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles) {
  int ref = 0, k = -1;
  affichSupprimerArticle(&ref);
  rechercheRefArticle(tabRef, ref, &k, *nbArticles);
  if (k < 0) return;
  for (int i = k; i < *nbArticles - 1; ++i) {
    tabRef[i] = tabRef[i + 1];
    tabPoids[i] = tabPoids[i + 1];
    tabVolume[i] = tabVolume[i + 1];
    tabPrix[i] = tabPrix[i + 1];
  }
  --*nbArticles;
}

void modifierArticle(const int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int nbArticles) {
  int ref = 0, k = -1;
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
  affichModifierArticle(&ref, &poids, &volume, &prix);
  rechercheRefArticle(tabRef, ref, &k, nbArticles);
  if (k < 0) return;
  tabPoids[k] = poids;
  tabVolume[k] = volume;
  tabPrix[k] = prix;
}

/* ==== Customer registration ==== */

void ajouterClient(int tabNumClient[], float tabCagnotte[], int tabEtat[], int* nbClients, int capacite) {
  if (*nbClients < 0) *nbClients = 0;
  int num = 0;
  if (affichAjoutClient(tabNumClient, *nbClients, &num)) return;
  if (*nbClients >= capacite) {
    std::fputs("Tableau plein !", stderr);
    return;
  }
  const int n = (*nbClients)++;
  tabNumClient[n] = num;
  tabCagnotte[n] = 0.0f;
  tabEtat[n] = ETAT_ACTIF;
}

/* ==== Password ==== */

namespace {

// The offset is taken with the shift in 64 bits; the remainder keeps the
// sign of the dividend, so a negative shift from a hand-edited file gives a
// byte below the first letter, as it always has.
char decaler(char premiere, signed char c, int decalage) {
  const std::int64_t rang = (static_cast<std::int64_t>(c) - premiere + decalage) % 26;
  return static_cast<char>(premiere + rang);
}

}  // namespace

void chiffrementCesar(char texte[], int decalage) {
  const std::size_t n = std::strlen(texte);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<signed char>(texte[i]);
    if (c >= 'a' && c <= 'z') texte[i] = decaler('a', c, decalage);
    else if (c >= 'A' && c <= 'Z') texte[i] = decaler('A', c, decalage);
  }
}

void dechiffrerCesar(char texte[], int decalage) { chiffrementCesar(texte, decalage); }

int decodageMDP(char mot[]) {
  std::FILE* flux = std::fopen(FICHIER_MDP, "r");
  if (flux == nullptr) return -1;
  char stocke[TAILLE_MDP + 1];
  int decalage = 0;
  const std::size_t longueur = lireMotDans(flux, stocke, sizeof stocke);
  const bool lisible = longueur > 0 && longueur <= TAILLE_MDP && lireEntierDans(flux, decalage) == Lu::valeur;
  std::fclose(flux);
  if (!lisible) return -1;
  dechiffrerCesar(mot, decalage);
  return std::strcmp(mot, stocke) == 0 ? 0 : -2;
}

int verifModifMDP(char nouveau[], const char confirmation[], int decalage) {
  if (std::strcmp(nouveau, confirmation) != 0) {
    std::fputs("\tLes mot de passe ne sont pas identiques !\n", stderr);
    return -1;
  }
  return enregistrerMotDePasse(nouveau, decalage);
}

int enregistrerMotDePasse(char motDePasse[], int decalage) {
  const bool fait = remplacerFichier(FICHIER_MDP, 0600, nullptr, [&](std::FILE* sortie) {
    chiffrementCesar(motDePasse, decalage);
    return std::fprintf(sortie, "%s %d", motDePasse, decalage) >= 0;
  });
  if (fait) return 0;
  std::fputs("Erreur lors de l'ouverture du fichier.\n", stderr);
  return -1;
}
