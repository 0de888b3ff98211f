// The shop a session works on: the directory that holds its data files
// ("donnee"), as it was when the session began. A session holds it from its
// first look to its last save: a name that leads to another directory
// later (renamed, swapped for a link, made anew) is refused, and nothing is
// read or written through it.
//
// The calling sequence:
//
//   tenirMagasin("donnee");  // at the start of a session, before any load
//   ... every walk (chemin.hpp) to "donnee/<file>" checks the directory it
//       reaches against the one held (verifierMagasin) ...
//
// A process that holds no shop (a unit test, say) checks nothing.
#pragma once

#include <optional>
#include <string_view>

#include "chemin.hpp"
#include "echec.hpp"

// Holds, as this session's shop, the directory that `dossier` leads to now,
// through the trusted walk; or, when it leads to none (missing, or a walk
// refused), that the session began without one: no directory made there
// later is ever used.
void tenirMagasin(const char* dossier);

// Holds, as this session's shop at `dossier`, the directory open as `fd`
// (one this process made or checked itself). False when it cannot be
// looked at.
bool tenirMagasin(const char* dossier, int fd);

// Holds no shop any more: every directory is taken as it comes.
void lacherMagasin();

// Whether `atteint`, the directory that the directory part `dossier` of a
// path leads to now, is the session's shop: true when `dossier` is not the
// shop's path, or when no shop is held. Otherwise false, with `e` set to
// ENOENT and the motif dossierRemplace (another directory) or dossierApparu
// (the session began without one).
bool verifierMagasin(std::string_view dossier, const IdentiteDossier& atteint, Echec& e);
