// The words for a failure of the storage floor: what the user is told when
// a data file could not be read or saved, from the Echec the floor handed
// back (stockage/echec.hpp). Every cause the floor finds is worded here.
#pragma once

#include <climits>
#include <cstddef>

#include "../stockage/echec.hpp"

// French words for the user, from an errno: "une autre session
// l'enregistre" for a lock not obtained in time, "plus de place sur le
// disque", "permission refusée", "un autre client a créé le fichier au même
// moment"... and, for a cause this does not know, "erreur inattendue du
// système (code N)" (valid until the next such cause is worded).
const char* raisonEchec(int erreur);

// The cause of a failure in words, held by value:
//   signalerFormat("... : %s.\n", causeEchec(e).texte);
struct Cause {
  char texte[2 * PATH_MAX + 400];
  operator const char*() const { return texte; }
};

// The cause of `e` in French: what a rule of the floor found, its refusal,
// or raisonEchec(e.erreur).
Cause causeEchec(const Echec& e);

// The one sentence that says a save did not happen, "Enregistrement de
// <chemin> impossible", into `texte` (cut to `taille`).
void phraseImpossible(char* texte, std::size_t taille, const char* chemin);

// Said by the callers, on standard error (through the output layer): after
// a failed save of `chemin` (the path as the program names it),
// "Enregistrement de <chemin> impossible : <cause>.\n"; after a failed
// opening of `chemin` for reading, when a rule of the storage floor refused
// it (a link not trusted, a file that is not a regular file, a directory
// that is not the session's), "Lecture de <chemin> impossible : <cause>.\n",
// and nothing when the system refused (the file is missing, say).
void direEchecEnregistrement(const char* chemin, const Echec& e);
void direRefusLecture(const char* chemin, const Echec& e);
