// Saying in French why a data file could not be read (after the reader's
// own text), or why standard output could not be written.
#pragma once

#include "commun.hpp"
#include "interface/causes.hpp"

// After a load or a login that could not read `chemin` ("donnee/client.txt"):
// "Lecture de <chemin> impossible : <cause><suite>.\n" on standard error,
// the cause in French from the failure the reader handed back, or
// `sansErreur` when the system reported nothing (the file opened, but what
// it holds could not be taken). Nothing when a rule of the storage floor
// refused the file: its refusal was said already.
void direEchecLecture(const char* chemin, const Echec& echec, const char* sansErreur, const char* suite = "");

// Why standard output could not be written, from its errno (0 for an
// unknown cause): "plus de place sur le disque", "la sortie est fermée"...
const char* causeSortie(int erreur);

// The cause for a table file that opened but could not be read to its end.
inline constexpr char kFichierPasLu[] = "il n'a pas pu être lu jusqu'au bout";

// Loads both tables of a session from their files, as each driver begins:
// a table whose file cannot be read is left empty (its count -1) after the
// loader's words and direEchecLecture's.
void chargerTables(TableArticles& articles, TableClients& clients);
