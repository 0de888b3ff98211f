// Every sentence the program says about a data file, and why: the causes of
// a failure (from the Echec the storage floor hands back, stockage/echec.hpp,
// or from an errno), the lines of a load, a save, a wait for a lock, a file
// that vanished, a refusal, and the perror("fopen") lines that the loaders
// and savers print as their own. The callers decide when each is said; the
// words are here, and nowhere else.
#pragma once

#include <climits>
#include <cstddef>

#include "stockage/echec.hpp"

/* ==== Causes ==== */

// A cause in words, held by value:
//   signalerFormat("... : %s.\n", causeEchec(e).texte);
struct Cause {
  char texte[2 * PATH_MAX + 400];
  operator const char*() const { return texte; }
};

// French words for the user, from an errno: "une autre session
// l'enregistre" for a lock not obtained in time, "plus de place sur le
// disque", "permission refusée", "un autre client a créé le fichier au même
// moment"... and, for a cause this does not know, "erreur inattendue du
// système (code N)".
Cause raisonEchec(int erreur);

// The cause of `e` in French: what a rule of the storage floor found, or
// raisonEchec(e.erreur).
Cause causeEchec(const Echec& e);

// Why standard output could not be written, from its errno (0 for an
// unknown cause): "plus de place sur le disque", "la sortie est fermée"...
Cause causeSortie(int erreur);

/* ==== Loads ==== */

// What perror("fopen") writes for `erreur`, as the loaders and the customer
// file's saver report a file they could not open: "fopen: <the system's
// words>\n".
void direFopen(int erreur);

// After a load or a login that could not read `chemin` ("donnee/client.txt"):
// "Lecture de <chemin> impossible : <cause><suite>.\n", the cause in French
// from the failure the reader handed back, or `sansErreur` when the system
// reported nothing (the file opened, but what it holds could not be taken).
// Nothing when a rule of the storage floor refused the file: direRefusLecture
// said it already.
void direEchecLecture(const char* chemin, const Echec& echec, const char* sansErreur, const char* suite = "");
// The cause for a table file that opened but could not be read to its end.
inline constexpr char FICHIER_PAS_LU[] = "il n'a pas pu être lu jusqu'au bout";

// After a failed opening of `chemin` for reading, when a rule of the
// storage floor refused it (a link not trusted, a file that is not a
// regular file, a directory that is not the session's): "Lecture de
// <chemin> impossible : <cause>.\n"; nothing when the system refused (the
// file is missing, say).
void direRefusLecture(const char* chemin, const Echec& e);

// What a load met past its records: "Tableau plein" (no line feed) for a
// record past the capacity; "Attention : enregistrement <numero> illisible
// dans <chemin> ; la suite du fichier est conservée.\n" for a record that
// does not yield its values.
void direTableauPlein();
void direIllisible(int numero, const char* chemin);

/* ==== Saves ==== */

// "Enregistrement de <chemin> en attente : une autre session
// l'enregistre...\n": a save that has waited a second for its lock.
void annoncerAttente(const char* chemin);

// "Attention : <chemin> avait disparu ; il est recréé à partir de cette
// session.\n": a save that found the file this session loaded vanished.
void direDisparu(const char* chemin);

// "Enregistrement de <chemin> impossible : <cause>.\n", after a failed save
// of `chemin` (the path as the program names it).
void direEchecEnregistrement(const char* chemin, const Echec& e);

// "\n Problème ouverture ficher\n": the article file's saver's own text
// for a save it could not make.
void direEchecArticles();

// The manager's option 12 after a save of `fichier` that failed: the
// file, why, and the way to go on.
void direEchecOption12(const char* fichier, const Echec& e);

// A visit's save of the customer file that failed, in red: at the end of
// the visit, its kitty not recorded; at a deduction, not made.
void direEchecVisite(const Echec& e);
void direEchecDeduction(const Echec& e);
