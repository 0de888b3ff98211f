// Replacing a file without ever leaving it half written, under a lock that
// makes several processes' saves of one file take turns.
//
// The calling sequence:
//
//   Remplacement r;
//   if (!prendreRemplacement(r, chemin, 0666)) {
//     ... errno says why; nothing changed, nothing to undo ...
//   }
//   // Optionally, the file as it is now, read under the lock:
//   if (!ouvrirAncien(r)) return abandonnerRemplacement(r);
//   ... read r.ancien (nullptr when there is no file yet) ...
//   ... write the new content to r.sortie, checking each write ...
//   // Optionally, the old file's bytes from an offset, after the new ones:
//   if (!recopierAncien(r, depuis)) return abandonnerRemplacement(r);
//   return validerRemplacement(r);  // or abandonnerRemplacement(r)
//
// Every step returns false with errno set when it fails. Once taken, a
// replacement ends with exactly one of validerRemplacement (commit) or
// abandonnerRemplacement (roll back); both release the lock. A failed commit
// has rolled back already. A Remplacement destroyed while still taken rolls
// back. After a roll back the old file is exactly as it was and no temporary
// file is left; a process killed at any instant leaves the old file or the
// new one.
//
// What it does: the lock is an exclusive record lock (fcntl) on the whole of
// "<file>.lock", created empty beside the file and never removed; the kernel
// drops it when its holder ends, however it ends, so no lock is ever left
// stale, and it works on a shared network directory. The new content goes to
// "<file>.tmp" (which only the holder of the lock ever writes), is synced,
// renamed over the file, and the directory is synced. When the path is a
// symbolic link, the file it points to is replaced, in its own directory, and
// the link stays. The new file keeps the old one's owner and group where the
// process may set them, and its mode exactly, or gets the new mode (under the
// umask) when there was none; with Droits::imposes, the new mode exactly in
// every case.
#pragma once

#include <chrono>
#include <climits>
#include <cstdio>

#include <sys/types.h>

#include "../commun.hpp"

// The mode a replaced file gets: the old file's, or the new mode when there
// is none; or always the new mode, whatever the old file's was (a secret).
enum class Droits { conserves, imposes };

struct OptionsRemplacement {
  Droits droits = Droits::conserves;
  // How long to wait for the lock that another process holds: tries, with
  // sleeps growing from about 1 ms to about 10 ms between them, until this
  // has passed, then EAGAIN. Waiters are not queued: whichever tries first
  // after the holder lets go takes the lock, so under a steady stream of
  // saves one of them may wait its whole time and fail.
  std::chrono::milliseconds attente = ATTENTE_VERROU;
};

// One replacement in progress. Only `sortie` and `ancien` are the caller's.
struct Remplacement {
  std::FILE* sortie = nullptr;  // the new content, to be written
  std::FILE* ancien = nullptr;  // the old file, after ouvrirAncien; nullptr when there is none

  char reel[PATH_MAX] = {};  // the file the path names, its symbolic links followed
  char temporaire[PATH_MAX] = {};
  int verrou = -1;  // the lock file, locked, while the replacement is taken
  bool existe = false;

  Remplacement() = default;
  Remplacement(const Remplacement&) = delete;
  Remplacement& operator=(const Remplacement&) = delete;
  ~Remplacement();
};

// Takes the lock of `chemin`, waiting for it as `options` says, and creates
// the temporary file, open as `sortie`.
bool prendreRemplacement(Remplacement& r, const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options = {});
// Opens the old file as it is now, under the lock, for reading from its
// start; `ancien` stays nullptr when the file does not exist.
bool ouvrirAncien(Remplacement& r);
// Copies the old file from the byte `depuis` to its end after what is
// written; needs ouvrirAncien, and does nothing when there is no old file.
bool recopierAncien(Remplacement& r, long depuis);
// Makes the new content the file's, durably, and releases the lock.
bool validerRemplacement(Remplacement& r);
// Removes the temporary file and releases the lock; returns false, with
// errno kept from the failure that led here (EIO when none was set).
bool abandonnerRemplacement(Remplacement& r);

// Why a file could not be read or saved, in French words for the user, from
// the errno the steps above left: "une autre session l'enregistre" for a
// lock not obtained in time, "plus de place sur le disque", "permission
// refusée"... and the C library's own words for a cause this does not know.
const char* raisonEchec(int erreur);
