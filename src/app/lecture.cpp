/*
 * Loads a session's two tables and turns read or output failures into French messages, preferring
 * the system's error and falling back on a given text.
 */
#include "lecture.hpp"

#include <cerrno>
#include <cstdio>

#include "core_logic/client.hpp"
#include "core_logic/responsable.hpp"
#include "sortie.hpp"

const char* causeSortie(int erreur) {
  if (erreur == EBADF) return "la sortie est fermée";
  // An unknown cause, 0, is worded as a general input/output error.
  return raisonEchec(erreur != 0 ? erreur : EIO);
}

void direEchecLecture(const char* chemin, const Echec& echec, const char* sansErreur, const char* suite) {
  if (echec.refuse()) return;
  signalerFormat("Lecture de %s impossible : %s%s.\n", chemin,
                 echec.erreur != 0 ? raisonEchec(echec.erreur) : sansErreur, suite);
}

void chargerTables(TableArticles& articles, TableClients& clients) {
  Echec echec;
  articles.nbArticles =
      chargementArticles(articles.tabRef, articles.tabPoids, articles.tabVolume, articles.tabPrix, TAILLE_MAX, &echec);
  // Reported before the customer load, which reuses the same `echec`.
  if (articles.nbArticles < 0) direEchecLecture(FICHIER_ARTICLES, echec, kFichierPasLu);
  clients.nbClients = charger_clients(clients.tabNumClient, clients.tabCagnotte, clients.tabEtat, TAILLE_MAX, &echec);
  if (clients.nbClients < 0) direEchecLecture(FICHIER_CLIENTS, echec, kFichierPasLu);
}
