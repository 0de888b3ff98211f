// Why a data file could not be read or saved, in French words for the user.
//
// A step of the storage floor that fails records why in the Echec its
// caller gave it: the system's errno at the failing call, and, when a rule
// of the floor's own refused rather than the system, that refusal worded in
// French, naming what it concerns ("le lien symbolique donnee/client.txt
// n'appartient ni à vous ni au propriétaire de son répertoire"). The failure
// travels with the replacement or the look that met it and is copied out
// once, to the caller that tells the user; nothing reads it back from errno
// or from anything kept between calls.
#pragma once

#include <climits>
#include <cstddef>

struct Echec {
  int erreur = 0;                   // the errno of the failure, 0 while there is none
  char refus[PATH_MAX + 160] = {};  // a refusal of the floor's own, or ""
  bool operator==(const Echec&) const = default;
};

// French words for the user, from an errno: "une autre session
// l'enregistre" for a lock not obtained in time, "plus de place sur le
// disque", "permission refusée", "un autre client a créé le fichier au même
// moment"... and, for a cause this does not know, "erreur inattendue du
// système (code N)" (valid until the next such cause is worded).
const char* raisonEchec(int erreur);

// The cause of `e` in French: its refusal, or raisonEchec(e.erreur).
const char* causeEchec(const Echec& e);

// The one sentence that says a save did not happen, "Enregistrement de
// <chemin> impossible", into `texte` (cut to `taille`).
void phraseImpossible(char* texte, std::size_t taille, const char* chemin);

// Said by the callers, on standard error (through the output layer): after
// a failed save of `chemin` (the path as the program names it),
// "Enregistrement de <chemin> impossible : <cause>.\n"; after a failed
// opening of `chemin` for reading, when a rule of the storage floor refused
// it (a link not trusted, a file that is not a regular file), "Lecture de
// <chemin> impossible : <refus>.\n", and nothing when the system refused
// (the file is missing, say).
void direEchecEnregistrement(const char* chemin, const Echec& e);
void direRefusLecture(const char* chemin, const Echec& e);

/* ==== For the steps of the storage floor ==== */

// Records the system's failure `erreur` (EIO for 0) in `e`, keeping a
// refusal already worded; returns false.
bool noterEchec(Echec& e, int erreur);
// Records a refusal of the floor's own, in French, with the errno that
// stands for it; returns false.
[[gnu::format(printf, 3, 4)]] bool refuser(Echec& e, int erreur, const char* format, ...);
