// Why a data file could not be read or saved, as a value.
//
// A step of the storage floor that fails records why in the Echec its
// caller gave it: the system's errno at the failing call and, when a rule of
// the floor's own refused rather than the system, what that rule found (a
// Motif, with the path it concerns), or that refusal worded ("le lien
// symbolique donnee/client.txt n'appartient ni à vous ni au propriétaire de
// son répertoire"). The failure travels with the replacement or the look
// that met it and is copied out once, to the caller that tells the user
// (interface/causes.hpp words it); nothing reads it back from errno or from
// anything kept between calls.
#pragma once

#include <climits>

// What a rule of the storage floor found, for the interface layer to word.
enum class Motif {
  aucun,
  // `objet` ("donnee/") is no longer the directory the session began on.
  dossierRemplace,
  // `objet` was not there when the session began; one has been made since.
  dossierApparu,
  // Under a lock held, `objet` (a data file or its lock) was replaced by a
  // program that does not take the lock: there is no cache on this file
  // system to explain it.
  remplaceSansVerrou,
  // The same on a network file system, where it may also be a client's
  // cache that still shows a replaced version of `objet`.
  remplaceOuCache,
  // The lock `objet` ("donnee/client.txt.lock") holds bytes: some file put
  // in its place, left as it is.
  verrouNonVide,
};

struct Echec {
  int erreur = 0;                   // the errno of the failure, 0 while there is none
  Motif motif = Motif::aucun;       // a rule's finding, or aucun
  char objet[PATH_MAX] = {};        // the path the motif concerns
  char refus[PATH_MAX + 160] = {};  // a refusal of the floor's own, worded, or ""
  bool operator==(const Echec&) const = default;
  // Whether a rule of the floor's own refused, rather than the system.
  bool refuse() const { return motif != Motif::aucun || refus[0] != '\0'; }
};

/* ==== For the steps of the storage floor ==== */

// Records the system's failure `erreur` (EIO for 0) in `e`, keeping a
// refusal already recorded; returns false.
bool noterEchec(Echec& e, int erreur);
// Records a refusal of the floor's own, in French, with the errno that
// stands for it; returns false.
[[gnu::format(printf, 3, 4)]] bool refuser(Echec& e, int erreur, const char* format, ...);
// Records what a rule found, `motif`, concerning the path that `format`
// gives, with the errno that stands for it; returns false.
[[gnu::format(printf, 4, 5)]] bool motiver(Echec& e, int erreur, Motif motif, const char* format, ...);
