// Constants shared by both interfaces: table capacity, the removal of a
// table row, card states, the yes/no answers, the loyalty rate, the sizes of
// the fixed texts, the data file names and the results of their saves.
#pragma once

#include <chrono>

// Capacity of every table: articles, customers and cart lines.
inline constexpr int TAILLE_MAX = 100;

// Removes row `ligne` of a table kept as parallel columns: every later row
// of every column moves up by one, then the count drops by one.
template <class... Colonne>
void supprimerLigne(int ligne, int* nbLignes, Colonne*... colonnes) {
  for (int i = ligne; i < *nbLignes - 1; ++i) (..., (colonnes[i] = colonnes[i + 1]));
  --*nbLignes;
}

// Card states of the customer table (`tabEtat`).
inline constexpr int ETAT_ACTIF = 0;
inline constexpr int ETAT_SUSPENDU = 1;

// The yes/no answers differ between the two faces. The customer's questions
// take 1 for yes and 0 for no ("(1 pour Oui, 0 pour Non)"); the manager's
// confirmations take 0 for yes and 1 for no ("( Oui = 0 / Non = 1 )", "Si
// oui, entrez 0 et sinon entrez 1").
inline constexpr int CLIENT_OUI = 1;
inline constexpr int CLIENT_NON = 0;
inline constexpr int RESP_OUI = 0;
inline constexpr int RESP_NON = 1;

// Share of a line's price credited to, and taken back from, the kitty.
inline constexpr double TAUX_CAGNOTTE = 0.1;

// The warnings text `alertes` and the buffer one warning is formatted into.
inline constexpr int TAILLE_ALERTES = 200;
inline constexpr int TAILLE_MESSAGE = 100;

// Longest manager password, in bytes; its buffers hold one byte more.
inline constexpr int TAILLE_MDP = 20;

// Data files, relative to the working directory.
inline constexpr char FICHIER_ARTICLES[] = "donnee/articles.txt";
inline constexpr char FICHIER_CLIENTS[] = "donnee/client.txt";
inline constexpr char FICHIER_MDP[] = "donnee/mdp.txt";

// The results of the table savers (sauvegarde_clients, sauvegardArticles).
inline constexpr int SAUVEGARDE_FAITE = 0;
inline constexpr int SAUVEGARDE_ECHOUEE = -1;

// How long a save waits at most for the lock that another session's save of
// the same file holds.
inline constexpr int ATTENTE_VERROU_S = 10;
inline constexpr std::chrono::milliseconds ATTENTE_VERROU = std::chrono::seconds(ATTENTE_VERROU_S);
