// Why a data file could not be read or saved, as a value.
//
// A step of the storage floor that fails records why in the Echec its
// caller gave it: the system's errno at the failing call and, when a rule of
// the floor's own refused rather than the system, what that rule found (a
// Motif, with the paths and the kind of file it concerns). No word of it is
// French: the interface layer says it (interface/causes.hpp). The failure
// travels with the replacement or the look
// that met it and is copied out once, to the caller that tells the user
// (interface/causes.hpp words it); nothing reads it back from errno or from
// anything kept between calls.
#pragma once

#include <climits>

#include <sys/types.h>

// What a rule of the storage floor found, for the interface layer to word.
// `objet` is the path it concerns, as the walk reached it; where it is the
// data file's own path, as the program names it, `objet` may be empty.
enum class Motif {
  aucun,
  // The symbolic link `objet` belongs neither to the running user nor to
  // the owner of its directory: it is not followed.
  lienNonFiable,
  // `objet` (empty: the file itself) is a file of the kind `genre`, not a
  // regular file.
  pasFichierOrdinaire,
  // The running user may not write `objet` (empty: the file itself).
  ecritureInterdite,
  // `objet` named another file at every one of a save's tries.
  changeSansCesse,
  // The lock `objet` is a file of the kind `genre`, not a regular file.
  verrouPasFichier,
  // The lock `objet` is the data file `autre` itself.
  verrouEstLeFichier,
  // The lock `objet` has other names (hard links): not a safe lock.
  verrouAutresNoms,
  // The lock `objet` holds bytes: some file put in its place, left as it
  // is.
  verrouNonVide,
  // `objet` ("donnee/") is no longer the directory the session began on.
  dossierRemplace,
  // `objet` was not there when the session began; one has been made since.
  dossierApparu,
  // Under a lock held, the data file or its lock was replaced by a program
  // that does not take the lock: there is no cache on this file system to
  // explain it.
  remplaceSansVerrou,
  // The same on a network file system, where it may also be a client's
  // cache that still shows a replaced version of the file.
  remplaceOuCache,
  // The file system that holds `objet` (a directory; its type in `autre`,
  // or "") does not count a file's links: it cannot tell whether the file a
  // save read is still the one its name names.
  liensNonComptes,
};

struct Echec {
  int erreur = 0;              // the errno of the failure, or of the rule's finding; 0 while there is none
  Motif motif = Motif::aucun;  // a rule's finding, or aucun
  char objet[PATH_MAX] = {};   // the path the motif concerns
  char autre[PATH_MAX] = {};   // a second path, where the motif has one
  mode_t genre = 0;            // the kind of file (S_IFMT bits), where the motif has one
  bool operator==(const Echec&) const = default;
  // Whether a rule of the floor's own refused, rather than the system.
  bool refuse() const { return motif != Motif::aucun; }
};

/* ==== For the steps of the storage floor ==== */

// Records the system's failure `erreur` (EIO for 0) in `e`, keeping a
// finding already recorded; returns false.
bool noterEchec(Echec& e, int erreur);
// Records what a rule found, `motif`, concerning the path that `format`
// gives, with the errno that stands for it; returns false.
[[gnu::format(printf, 4, 5)]] bool motiver(Echec& e, int erreur, Motif motif, const char* format, ...);
// The same for a file of mode `mode` that is not the kind the motif asks
// for, its kind kept, with the errno that stands for it: EISDIR for a
// directory, ELOOP for a link, EINVAL for the rest.
[[gnu::format(printf, 4, 5)]] bool motiverGenre(Echec& e, Motif motif, mode_t mode, const char* format, ...);
