// Constants shared by both interfaces: table capacity, the two tables, the
// removal of a table row, card states, the yes/no answers, the loyalty rate,
// the sizes of the fixed texts, the data file names and the results of their
// saves.
//
// What the program keeps between calls is in one named object per concern
// (a table file's memory, the keyboard's, the output's...), each documented
// where it is declared; everything else lives in the session drivers'
// tables and is passed down by address.
#pragma once

#include <chrono>

// Capacity of every table: articles, customers and cart lines.
inline constexpr int TAILLE_MAX = 100;

// The two tables a session declares, once, as its own storage for the whole
// session: parallel columns with their counts, every row zero until loaded
// (the cart's look-ups run over all TAILLE_MAX rows, and a row past the
// count must never hold an indeterminate value). The operations take the
// columns they read or write, by address, never the tables whole.
struct TableArticles {
  int tabRef[TAILLE_MAX]{};
  float tabPoids[TAILLE_MAX]{}, tabVolume[TAILLE_MAX]{}, tabPrix[TAILLE_MAX]{};
  int nbArticles = 0;
};
struct TableClients {
  int tabNumClient[TAILLE_MAX]{};
  float tabCagnotte[TAILLE_MAX]{};
  int tabEtat[TAILLE_MAX]{};
  int nbClients = 0;
};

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

// The data files' directory and the data files, relative to the working
// directory.
inline constexpr char DOSSIER_DONNEES[] = "donnee";
inline constexpr char FICHIER_ARTICLES[] = "donnee/articles.txt";
inline constexpr char FICHIER_CLIENTS[] = "donnee/client.txt";
inline constexpr char FICHIER_MDP[] = "donnee/mdp.txt";

// The results of the table savers (sauvegarde_clients, sauvegardArticles).
inline constexpr int SAUVEGARDE_FAITE = 0;
inline constexpr int SAUVEGARDE_ECHOUEE = -1;

// The wait the program's saves use: ATTENTE_VERROU (stockage/verrou.hpp:
// 10 s), or, for tests that
// would otherwise sleep it out, the milliseconds that the environment
// variable DRIVE_ATTENTE_VERROU_MS gives (from 10 ms to 10 minutes; read
// once). Meant for tests only.
std::chrono::milliseconds attenteVerrou();
