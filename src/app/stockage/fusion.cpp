#include "fusion.hpp"

#include <algorithm>

namespace {

int borne(int nb) { return std::clamp(nb, 0, CAPACITE_TABLE); }

// The row of `cible` that holds the key of row `ligne` of `source` with the
// same rank among the rows of that key, or -1.
int memeRang(Cles source, int ligne, Cles cible, int nbCible) {
  const int cle = source.cle[ligne];
  int rang = 0;
  for (int i = 0; i < ligne; ++i) rang += source.cle[i] == cle;
  for (int i = 0; i < nbCible; ++i)
    if (cible.cle[i] == cle && rang-- == 0) return i;
  return -1;
}

}  // namespace

void fusionner(Cles base, Cles session, Cles fichier, Fusion& fusion) {
  const int nbBase = borne(base.nb), nbSession = borne(session.nb), nbFichier = borne(fichier.nb);

  // For each loaded row, the session row that kept it, or -1. The kept rows
  // come first, in their loaded order; the first session row that matches
  // no later loaded row starts the added ones.
  int garde[CAPACITE_TABLE];
  std::fill_n(garde, nbBase, -1);
  int premierAjout = nbSession;
  for (int i = 0, b = 0; i < nbSession; ++i, ++b) {
    while (b < nbBase && base.cle[b] != session.cle[i]) ++b;
    if (b == nbBase) {
      premierAjout = i;
      break;
    }
    garde[b] = i;
  }

  // For each row of the file now, the loaded row it is.
  int chargee[CAPACITE_TABLE];
  bool retrouvee[CAPACITE_TABLE] = {};
  for (int t = 0; t < nbFichier; ++t) {
    chargee[t] = memeRang(fichier, t, base, nbBase);
    if (chargee[t] >= 0) retrouvee[chargee[t]] = true;
  }

  fusion.nbLignes = 0;
  for (int t = 0; t < nbFichier; ++t) {
    const int b = chargee[t];
    if (b >= 0 && garde[b] < 0) continue;  // deleted by this session
    fusion.lignes[fusion.nbLignes++] = {t, b, b >= 0 ? garde[b] : -1};
  }
  for (int i = premierAjout; i < nbSession; ++i) {
    Provenance* meme = nullptr;
    for (int k = 0; k < fusion.nbLignes && meme == nullptr; ++k) {
      Provenance& p = fusion.lignes[k];
      if (p.base < 0 && p.session < 0 && fichier.cle[p.fichier] == session.cle[i]) meme = &p;
    }
    if (meme != nullptr)
      meme->session = i;
    else
      fusion.lignes[fusion.nbLignes++] = {-1, -1, i};
  }

  fusion.nbAbandons = 0;
  for (int b = 0; b < nbBase; ++b)
    if (garde[b] >= 0 && !retrouvee[b]) fusion.abandons[fusion.nbAbandons++] = {-1, b, garde[b]};
}

Provenance provenanceDe(const Fusion& fusion, int ligneSession) {
  for (int k = 0; k < fusion.nbLignes; ++k)
    if (fusion.lignes[k].session == ligneSession) return fusion.lignes[k];
  for (int k = 0; k < fusion.nbAbandons; ++k)
    if (fusion.abandons[k].session == ligneSession) return fusion.abandons[k];
  return {};
}

float soldeFusionne(float fichier, float base, float session) {
  if (session == base) return fichier;
  if (fichier == base) return session;
  return static_cast<float>(static_cast<double>(fichier) + (static_cast<double>(session) - static_cast<double>(base)));
}
