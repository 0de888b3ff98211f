// The lock that makes several processes' saves of one data file take turns,
// whichever accounts run them: an exclusive record lock (fcntl) on the whole
// of "<file>.lock", beside the file in the directory the walk holds.
//
// The calling sequence, within a save (see remplacement.hpp):
//
//   Verrou v;  // kept for the whole save, its new starts included
//   ... atteindre(chemin, c, e) ...
//   if (!prendreVerrou(v, c, droits, attente, e)) ... e says why ...
//   if (!verrouEnPlace(v, c)) ... the path names another lock: walk again ...
//   ... the save ...
//   lacherVerrou(v);  // or let v go: closing its descriptor releases the lock
//
// Two clients of a network file system may create a missing lock at the
// same moment: the one whose create loses (told EEXIST) opens the lock that
// won, checked as any lock is; nothing fails for it.
//
// A lock is trusted only while it is one empty regular file with one link,
// and not the data file itself: anything else (a link, a FIFO, a hard link
// of another file, a file that holds bytes, such as another data file
// renamed there) is refused by name, and its owner, mode and bytes are never
// touched: that is decided on the file opened, before any change. A file
// opened that has no link left by the time it is looked at lost its name
// in between (another save replaced the lock): the name is opened again, a
// few times. Its rights are read and write for exactly the classes that
// may write the data file, in the data file's group, so that any account
// that may save may take it and none that may not can hold it. A lock whose
// rights are narrower is put right in place (by its owner, or root); one
// whose rights are wider (someone who may not save could have opened it and
// hold it still through that descriptor) is replaced by a fresh one, made
// aside with the right rights and renamed over it, once its holder, if any,
// has let it go or the wait has passed: a save that held the old one finds at
// its rename that the path names another lock, and starts again. Only the
// lock's own descriptor ever opens its inode, so no close of another
// descriptor drops it. The kernel drops it when its holder ends, however it
// ends; the file stays.
#pragma once

#include <chrono>

#include <sys/stat.h>
#include <sys/types.h>

#include "chemin.hpp"
#include "echec.hpp"

// How long a save waits at most for the lock that another session's save of
// the same file holds, unless told otherwise.
inline constexpr std::chrono::milliseconds ATTENTE_VERROU = std::chrono::seconds(10);

// How long a save waits for the lock another process holds, and whom it
// tells that it waits. Tries, with sleeps growing from about 1 ms to about
// 10 ms between them, until `duree` has passed without progress, then
// EAGAIN: the wait is for a holder that is stuck. While other saves make
// progress (the data file replaced since the last look, every second or
// so) the wait goes on, up to ATTENTES_EN_TOUT times `duree` in all:
// waiters are not queued, whichever tries first after the holder lets go
// takes the lock, so under a steady stream of saves one of them may lose
// many turns. After ANNONCE_ATTENTE of waiting, `annonce(chemin)` is called
// once (when given), for the caller to tell the user.
struct Attente {
  std::chrono::milliseconds duree = ATTENTE_VERROU;
  void (*annonce)(const char* chemin) = nullptr;
};

// How many waits a save waits in all at most while the others make
// progress: 60 s for the 10 s wait.
inline constexpr int ATTENTES_EN_TOUT = 6;

// How long a save waits for the lock before it says that it waits.
inline constexpr std::chrono::milliseconds ANNONCE_ATTENTE{1000};

// The lock of one save, held or not.
struct Verrou {
  int fd = -1;               // the lock file, open; locked once taken
  struct stat etat {};       // that file's
  bool attenteDite = false;  // the wait was told
  bool reseau = false;       // on a network file system (surReseau): longer sleeps between tries
  bool attendu = false;      // the last prendreVerrou found it held by another and waited
  Verrou() = default;
  Verrou(const Verrou&) = delete;
  Verrou& operator=(const Verrou&) = delete;
  ~Verrou();
};

// The rights of the lock of a file of mode `mode`: read and write for each
// class (owner, group, others) that may write the file, nothing else.
mode_t droitsVerrou(mode_t mode);

// Holds the lock of the file that `c` found (created with `droits` when
// there is none), waiting for it as `attente` says. A lock `v` already holds
// and that the path still names is kept as it is. False, with `e` set and
// `v` released, when the lock is refused, cannot be made, or is not
// obtained in time (EAGAIN). v.attendu says whether it had to be waited for:
// a lock taken at the first try was held by nobody at that instant.
bool prendreVerrou(Verrou& v, const Cible& c, mode_t droits, const Attente& attente, Echec& e);

// Whether the name "<file>.lock" in the directory `c` holds still names the
// lock file `v` holds, one link only: a lock file deleted, replaced or
// linked elsewhere by hand no longer keeps other saves out. One look at
// the name: on a network file system, one request to the server.
bool verrouEnPlace(const Verrou& v, const Cible& c);

// Releases the lock, its file still open: one request to the server, where
// closing the file makes two; the others may go on while it is closed.
void deverrouiller(const Verrou& v);

// Takes, without waiting, a write lock on the whole of the file open as
// `fd`; whether it was taken.
bool verrouillerEntier(int fd);

// Whether no other process holds a record lock on any part of the file
// open as `fd` (false when that cannot be told).
bool sansDetenteur(int fd);

// Releases the lock and closes its file.
void lacherVerrou(Verrou& v);
