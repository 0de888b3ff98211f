#include "responsable.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../balayage.hpp"
#include "../commun.hpp"
#include "../interface/interface_resp.hpp"
#include "client.hpp"
#include "fichier.hpp"
#include "fusion.hpp"

/* ==== The article file ==== */

namespace {

// The article file's rows, as a session loaded them or as the file is now.
struct LignesArticles {
  int nb = 0;
  int ref[TAILLE_MAX];
  float poids[TAILLE_MAX], volume[TAILLE_MAX], prix[TAILLE_MAX];
  NumerosNonLus nonLus;  // of the unread part after the rows
};

// What this session loaded.
Instantane<LignesArticles> charge;

// One "%d %f %f %f" record: reference, weight, volume, price.
bool lireArticle(std::FILE* flux, int& ref, float& poids, float& volume, float& prix) {
  return lireEntierDans(flux, ref) == Lu::valeur && lireReelDans(flux, poids) == Lu::valeur &&
         lireReelDans(flux, volume) == Lu::valeur && lireReelDans(flux, prix) == Lu::valeur;
}

// Walks the article file, handing each record that has a row to `garder`.
template <class Garder>
Parcours parcourirArticles(std::FILE* flux, int capacite, Garder garder) {
  return parcourir(flux, capacite, [&](std::FILE* f, int ligne) {
    int ref;
    float poids, volume, prix;
    if (!lireArticle(f, ref, poids, volume, prix)) return false;
    if (ligne >= 0) garder(ligne, ref, poids, volume, prix);
    return true;
  });
}

void poser(LignesArticles& l, int ligne, int ref, float poids, float volume, float prix) {
  l.ref[ligne] = ref;
  l.poids[ligne] = poids;
  l.volume[ligne] = volume;
  l.prix[ligne] = prix;
}

LignesArticles copie(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                     int nb) {
  LignesArticles l{};
  l.nb = std::clamp(nb, 0, TAILLE_MAX);
  for (int i = 0; i < l.nb; ++i) poser(l, i, tabRef[i], tabPoids[i], tabVolume[i], tabPrix[i]);
  return l;
}

// One row of the merged table: the file's values, this session's, or the
// file's with the fields this session changed.
bool ecrireArticle(std::FILE* sortie, const Provenance& p, const LignesArticles& fichier, const LignesArticles& base,
                   const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[]) {
  int ref;
  float poids, volume, prix;
  const int f = p.fichier, b = p.base, i = p.session;
  if (i < 0) {
    ref = fichier.ref[f], poids = fichier.poids[f], volume = fichier.volume[f], prix = fichier.prix[f];
  } else if (b < 0) {
    ref = tabRef[i], poids = tabPoids[i], volume = tabVolume[i], prix = tabPrix[i];
  } else {
    ref = fichier.ref[f];
    poids = champFusionne(fichier.poids[f], base.poids[b], tabPoids[i]);
    volume = champFusionne(fichier.volume[f], base.volume[b], tabVolume[i]);
    prix = champFusionne(fichier.prix[f], base.prix[b], tabPrix[i]);
  }
  return std::fprintf(sortie, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref, static_cast<double>(poids),
                      static_cast<double>(volume), static_cast<double>(prix)) >= 0;
}

}  // namespace

int chargementArticles(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int capacite) {
  LignesArticles lu{};
  std::FILE* flux = ouvrirTable(FICHIER_ARTICLES);
  if (flux == nullptr) {
    charge.prendre(lu);  // nothing loaded: every record of the file is another session's
    return -1;
  }
  const Parcours p = parcourirArticles(flux, capacite, [&](int ligne, int ref, float poids, float volume, float prix) {
    tabRef[ligne] = ref;
    tabPoids[ligne] = poids;
    tabVolume[ligne] = volume;
    tabPrix[ligne] = prix;
    if (ligne < TAILLE_MAX) poser(lu, ligne, ref, poids, volume, prix);
  });
  if (!p.erreur) releverNumeros(flux, p.reste, lu.nonLus);
  std::fclose(flux);
  lu.nb = p.erreur ? 0 : std::min(p.nbLignes, TAILLE_MAX);
  charge.prendre(lu);
  return bilanChargement(p, FICHIER_ARTICLES);
}

int sauvegardArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles) {
  LignesArticles actuel{};
  const auto relire = [&actuel](std::FILE* ancien, long& reste) {
    const Parcours p =
        parcourirArticles(ancien, TAILLE_MAX, [&](int ligne, int ref, float poids, float volume, float prix) {
          poser(actuel, ligne, ref, poids, volume, prix);
        });
    actuel.nb = p.nbLignes;
    reste = p.reste;
    if (!p.erreur) releverNumeros(ancien, p.reste, actuel.nonLus);
    return !p.erreur;
  };
  Fusion fusion;
  const bool fait = remplacerFichier(FICHIER_ARTICLES, 0666, relire, [&](std::FILE* sortie) {
    // Without a snapshot of this file, the file now is what the session loaded.
    const LignesArticles* instantane = charge.ici();
    const LignesArticles& base = instantane != nullptr ? *instantane : actuel;
    fusionner({base.ref, base.nb}, {tabRef, nbArticles}, {actuel.ref, actuel.nb}, fusion);
    for (int k = 0; k < fusion.nbLignes; ++k)
      if (!ecrireArticle(sortie, fusion.lignes[k], actuel, base, tabRef, tabPoids, tabVolume, tabPrix)) return false;
    return true;
  });
  if (fait) {
    // The next save of this session counts only the changes made after this one.
    LignesArticles ecrit = copie(tabRef, tabPoids, tabVolume, tabPrix, nbArticles);
    ecrit.nonLus = actuel.nonLus;
    charge.prendre(ecrit);
    return 0;
  }
  std::fputs("\n Problème ouverture ficher\n", stderr);
  return -1;
}

bool referenceNonLue(int ref) { return charge.nonLu(ref); }

bool articlesModifies(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles) {
  const LignesArticles table = copie(tabRef, tabPoids, tabVolume, tabPrix, nbArticles);
  const LignesArticles& pris = charge.lignes();
  if (table.nb != pris.nb) return true;
  for (int i = 0; i < table.nb; ++i)
    if (table.ref[i] != pris.ref[i] || table.poids[i] != pris.poids[i] || table.volume[i] != pris.volume[i] ||
        table.prix[i] != pris.prix[i])
      return true;
  return false;
}

/* ==== Article operations ==== */

int ajouterArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles, int capacite) {
  if (*nbArticles < 0) *nbArticles = 0;
  int ref = 0;
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
  affichAjoutArticle(&ref, &poids, &volume, &prix, tabRef, *nbArticles);
  if (*nbArticles >= capacite) {
    std::fputs("Tableau plein !", stderr);
    return AJOUT_TABLE_PLEINE;
  }
  if (trouver_index_article(ref, tabRef, *nbArticles) >= 0 || referenceNonLue(ref)) {
    std::fputs("\t /!/ Article déjà existant. /!/ \n", stderr);
    return AJOUT_EXISTANT;
  }
  const int n = (*nbArticles)++;
  tabRef[n] = ref;
  tabPoids[n] = poids;
  tabVolume[n] = volume;
  tabPrix[n] = prix;
  return AJOUT_FAIT;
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
  supprimerLigne(k, nbArticles, tabRef, tabPoids, tabVolume, tabPrix);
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
    if (c >= 'a' && c <= 'z')
      texte[i] = decaler('a', c, decalage);
    else if (c >= 'A' && c <= 'Z')
      texte[i] = decaler('A', c, decalage);
  }
}

void dechiffrerCesar(char texte[], int decalage) { chiffrementCesar(texte, decalage); }

int decodageMDP(char mot[]) {
  std::FILE* flux = ouvrirLecture(FICHIER_MDP);
  if (flux == nullptr) return MDP_FICHIER_ILLISIBLE;
  char stocke[TAILLE_MDP + 1];
  int decalage = 0;
  const std::size_t longueur = lireMotDans(flux, stocke, sizeof stocke);
  const bool lisible = longueur > 0 && longueur <= TAILLE_MDP && lireEntierDans(flux, decalage) == Lu::valeur;
  std::fclose(flux);
  if (!lisible) return MDP_FICHIER_ILLISIBLE;
  dechiffrerCesar(mot, decalage);
  return std::strcmp(mot, stocke) == 0 ? MDP_CORRECT : MDP_INCORRECT;
}

int verifModifMDP(char nouveau[], const char confirmation[], int decalage) {
  if (std::strcmp(nouveau, confirmation) != 0) {
    std::fputs("\tLes mot de passe ne sont pas identiques !\n", stderr);
    return MDP_NON_ENREGISTRE;
  }
  return enregistrerMotDePasse(nouveau, decalage);
}

int enregistrerMotDePasse(char motDePasse[], int decalage) {
  // A secret: readable and writable by its owner only, whatever it was.
  const bool fait = remplacerFichier(
      FICHIER_MDP, 0600, nullptr,
      [&](std::FILE* sortie) {
        chiffrementCesar(motDePasse, decalage);
        return std::fprintf(sortie, "%s %d", motDePasse, decalage) >= 0;
      },
      Droits::imposes);
  if (fait) return MDP_ENREGISTRE;
  std::fputs("Erreur lors de l'ouverture du fichier.\n", stderr);
  return MDP_NON_ENREGISTRE;
}
