/*
 * Loads the articles, then the customers; a failure on the first is reported and does not stop the
 * second.
 */
#include "chargement.hpp"

#include "core_logic/client.hpp"
#include "core_logic/responsable.hpp"
#include "messages.hpp"

void chargerTables(TableArticles& articles, TableClients& clients) {
  Echec echec;
  articles.nbArticles =
      chargementArticles(articles.tabRef, articles.tabPoids, articles.tabVolume, articles.tabPrix, TAILLE_MAX, &echec);
  // Said before the next load, which is handed the same `echec`.
  if (articles.nbArticles < 0) direEchecLecture(FICHIER_ARTICLES, echec, FICHIER_PAS_LU);
  clients.nbClients = charger_clients(clients.tabNumClient, clients.tabCagnotte, clients.tabEtat, TAILLE_MAX, &echec);
  if (clients.nbClients < 0) direEchecLecture(FICHIER_CLIENTS, echec, FICHIER_PAS_LU);
}
