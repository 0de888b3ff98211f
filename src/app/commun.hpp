// Constants shared by both interfaces: table capacity, card states, the
// loyalty rate, the sizes of the fixed texts and the data file names.
#pragma once

// Capacity of every table: articles, customers and cart lines.
inline constexpr int TAILLE_MAX = 100;

// Card states of the customer table (`tabEtat`).
inline constexpr int ETAT_ACTIF = 0;
inline constexpr int ETAT_SUSPENDU = 1;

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
