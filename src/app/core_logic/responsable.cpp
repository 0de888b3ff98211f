#include "responsable.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "../balayage.hpp"
#include "../commun.hpp"
#include "../interface/interface_resp.hpp"
#include "client.hpp"
#include "fichier.hpp"
#include "fusion.hpp"
#include "table_fichier.hpp"

/* ==== The article file ==== */

namespace {

// One record of the article file.
struct Article {
  int ref;
  float poids, volume, prix;
  bool operator==(const Article&) const = default;
};

struct FichierArticles {
  using Enregistrement = Article;
  static constexpr const char* chemin = FICHIER_ARTICLES;
  // "%d %f %f %f": reference, weight, volume, price.
  static bool lire(std::FILE* flux, Article& a) {
    return lireEntierDans(flux, a.ref) == Lu::valeur && lireReelDans(flux, a.poids) == Lu::valeur &&
           lireReelDans(flux, a.volume) == Lu::valeur && lireReelDans(flux, a.prix) == Lu::valeur;
  }
  static bool ecrire(std::FILE* sortie, const Article& a) {
    return std::fprintf(sortie, "\t %d\t  %.2f\t %.2f\t %.2f\n", a.ref, static_cast<double>(a.poids),
                        static_cast<double>(a.volume), static_cast<double>(a.prix)) >= 0;
  }
  static int cle(const Article& a) { return a.ref; }
  // Each field this session changed takes its value.
  static Article fusionner(const Article& fichier, const Article& base, const Article& session) {
    return {fichier.ref, champFusionne(fichier.poids, base.poids, session.poids),
            champFusionne(fichier.volume, base.volume, session.volume),
            champFusionne(fichier.prix, base.prix, session.prix)};
  }
};

}  // namespace

int chargementArticles(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int capacite) {
  return chargerTable<FichierArticles>(capacite, [&](int i, const Article& a) {
    tabRef[i] = a.ref;
    tabPoids[i] = a.poids;
    tabVolume[i] = a.volume;
    tabPrix[i] = a.prix;
  });
}

int sauvegardArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles, std::chrono::milliseconds attente) {
  const auto ligne = [&](int i) { return Article{tabRef[i], tabPoids[i], tabVolume[i], tabPrix[i]}; };
  if (sauverTable<FichierArticles>(nbArticles, tabRef, ligne, attente, [](const Article&, int) {}))
    return SAUVEGARDE_FAITE;
  std::fputs("\n Problème ouverture ficher\n", stderr);
  direEchecEnregistrement(FICHIER_ARTICLES);
  return SAUVEGARDE_ECHOUEE;
}

bool referencePrise(int ref, const int tabRef[], int nbArticles) {
  return trouver_index_article(ref, tabRef, nbArticles) >= 0 || cleNonLue<FichierArticles>(ref);
}

bool articlesModifies(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles) {
  return tableModifiee<FichierArticles>(nbArticles, [&](int i) {
    return Article{tabRef[i], tabPoids[i], tabVolume[i], tabPrix[i]};
  });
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
  if (referencePrise(ref, tabRef, *nbArticles)) {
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
  const int fd = ouvrirDonnee(FICHIER_MDP);
  std::FILE* flux = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (flux == nullptr) {
    if (fd >= 0) close(fd);
    direRefusLecture(FICHIER_MDP);
    return MDP_FICHIER_ILLISIBLE;
  }
  passerMarqueOrdre(flux);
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
  Remplacement r;
  bool chiffre = false;
  do {  // again when the path named another file by the time of the rename
    if (!prendreRemplacement(r, FICHIER_MDP, 0600, {.droits = Droits::imposes})) break;
    if (!chiffre) chiffrementCesar(motDePasse, decalage);
    chiffre = true;
    const bool ecrit = std::fprintf(r.sortie, "%s %d", motDePasse, decalage) >= 0;
    if (ecrit ? validerRemplacement(r) : abandonnerRemplacement(r)) return MDP_ENREGISTRE;
  } while (aReprendre(r));
  std::fputs("Erreur lors de l'ouverture du fichier.\n", stderr);
  direEchecEnregistrement(FICHIER_MDP);
  return MDP_NON_ENREGISTRE;
}
