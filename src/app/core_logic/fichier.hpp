// Opening a data file safely, and replacing it without ever leaving it half
// written, under a lock that makes several processes' saves of one file take
// turns, whichever accounts run them.
//
// The calling sequence:
//
//   Remplacement r;
//   do {
//     if (!prendreRemplacement(r, chemin, 0666)) {
//       ... errno says why (causeDernierEchec() in French); nothing to undo ...
//     }
//     // Optionally, the file as it is now, read under the lock:
//     if (!ouvrirAncien(r)) return abandonnerRemplacement(r);
//     ... read r.ancien (nullptr when there is no file yet); on a read
//         error, abandonnerRemplacement(r), then continue if aReprendre(r) ...
//     ... write the new content to r.sortie, checking each write ...
//     // Optionally, the old file's bytes from an offset, after the new ones:
//     if (!recopierAncien(r, depuis)) return abandonnerRemplacement(r);
//     if (validerRemplacement(r)) return true;  // or abandonnerRemplacement(r)
//   } while (aReprendre(r));
//   return false;
//
// Every step returns false with errno set when it fails. Once taken, a
// replacement ends with exactly one of validerRemplacement (commit) or
// abandonnerRemplacement (roll back); both release the lock. A failed commit
// has rolled back already; when aReprendre() then says so, the file or its
// lock was replaced meanwhile (a lock file deleted by hand), or a network
// client's cache answered ESTALE (see PATIENCE_CACHE), and the save starts
// again from the file as it is now, after a pause. A Remplacement destroyed while
// still taken rolls back. After a roll back the old file is exactly as it was
// and this writer's temporary file is gone; a process killed at any instant
// leaves the old file or the new one.
//
// What it does. The path is walked one component at a time, and a symbolic
// link on it is followed only when it belongs to the running user or to the
// owner of the directory that holds it (the kernel's protected_symlinks
// rule, whatever the directory's mode, for root too); the file is replaced in
// the directory its links lead to, and the links stay. The data file is
// opened without following a link and checked (a regular file, never opened
// when it is not one, so that a FIFO never blocks), and the save refuses a
// file the running user could not write, the directory's permission not
// being enough (root may). The lock is an exclusive record lock (fcntl) on
// the whole of "<file>.lock", beside the file, never opened through a link
// and never removed: it has the data file's group, and read and write for
// exactly the classes that may write the data file, so that any account that
// may save may take it, and none that may not can hold it. The kernel drops
// it when its holder ends, however it ends. Under the lock, the path must
// still name the lock and the file that was checked (device and inode),
// else the checks are made again; the content is read from the descriptor
// checked. The new content goes to a temporary file of this writer's own
// ("<file>.tmp.XXXXXX"; the ones of killed saves are removed by the next
// save that holds the lock), is synced, renamed over the file after the same
// check again, and the directory is synced. The new file keeps the old one's
// owner and group where the process may set them (owner first, then the
// mode, so that set-id bits stay), and its mode exactly, or gets the new mode
// (under the umask) when there was none; with Droits::imposes, the new mode
// exactly in every case.
#pragma once

#include <chrono>
#include <climits>
#include <cstdio>

#include <sys/stat.h>
#include <sys/types.h>

#include "../commun.hpp"

/* ==== Why a step failed ==== */

// Why a file could not be read or saved, in French words for the user, from
// the errno the steps below left: "une autre session l'enregistre" for a
// lock not obtained in time, "plus de place sur le disque", "permission
// refusée", "un autre client a créé le fichier au même moment"... and, for
// a cause this does not know, "erreur inattendue du système (code N)".
const char* raisonEchec(int erreur);

// The last failure of the steps below (an opening for reading, a step of a
// replacement), kept as errno is, until the next one starts: its errno, and
// when a step refused by a rule of its own rather than because the system
// did, that refusal in French words, naming what it concerns ("le lien
// symbolique donnee/client.txt n'appartient ni à vous ni au propriétaire de
// son répertoire").
struct Echec {
  int erreur = 0;
  char refus[PATH_MAX + 160] = {};
};
const Echec& dernierEchec();
// The last failure's cause in French: its refusal, or raisonEchec(erreur).
const char* causeDernierEchec();
// After a failed save of `chemin` (the path as the program names it, as in
// "donnee/client.txt"): "Enregistrement de <chemin> impossible : <cause>.\n"
// on standard error.
void direEchecEnregistrement(const char* chemin);
// After a failed opening of `chemin` for reading: when a rule of the file
// layer refused it (a link not trusted, a file that is not a regular file),
// "Lecture de <chemin> impossible : <refus>.\n" on standard error; nothing
// when the system refused (the file is missing, say).
void direRefusLecture(const char* chemin);

/* ==== A client's cache ==== */

// A client of a network file system (NFS, GlusterFS's FUSE client) caches
// names and attributes for a while: for a file that another client
// replaced it answers ESTALE, or the name still leads to the file that was
// replaced, until its cache period ends. A save or a load that meets either
// starts again after a pause that grows, doubling from about 5 ms to half a
// second, until its pauses add up to PATIENCE_CACHE: longer than
// GlusterFS's second and NFS's acregmin of 3 s. A save's waits for the lock
// between them do not count: under many saves at once they are the others'
// turns, not the cache. On one machine none of this happens, but for a lock
// file deleted by hand.
inline constexpr std::chrono::milliseconds PATIENCE_CACHE{5000};

// The pauses of one save or one load so far.
struct Patience {
  long long dormi = 0;  // their length, in ns
  int pauses = 0;
};

// Whether the failure that left `erreur` (errno) and dernierEchec() is a
// client's cache showing a file that is no longer there: ESTALE from the
// system, not a refusal of this layer's own.
bool momentDeCache(int erreur);
// Sleeps the next pause and returns true, or returns false, sleeping
// nothing, once the pauses add up to PATIENCE_CACHE.
bool patienter(Patience& p);

/* ==== Reading a data file ==== */

// Opens the data file `chemin` for reading, as a save would reach it:
// through trusted links only, a regular file only, never blocking. When
// `dossier` is given, it receives an O_PATH descriptor (the caller's to
// close) of the directory that the path's own directory part reaches
// ("donnee/" for "donnee/client.txt"), or -1. Returns the descriptor, or -1
// with errno set (EISDIR for a directory, EINVAL for another file that is
// not a regular file, EACCES for a link not trusted) and dernierEchec() too.
// A client's cache that answers ESTALE is waited out, as PATIENCE_CACHE
// says.
int ouvrirDonnee(const char* chemin, int* dossier = nullptr);

/* ==== Replacing a data file ==== */

// The mode a replaced file gets: the old file's, or the new mode when there
// is none; or always the new mode, whatever the old file's was (a secret).
enum class Droits { conserves, imposes };

struct OptionsRemplacement {
  Droits droits = Droits::conserves;
  // How long to wait for the lock that another process holds: tries, with
  // sleeps growing from about 1 ms to about 10 ms between them, until this
  // has passed, then EAGAIN. Waiters are not queued: whichever tries first
  // after the holder lets go takes the lock, so under a steady stream of
  // saves one of them may wait its whole time and fail. After a second of
  // waiting, standard error is told once: "Enregistrement de <chemin> en
  // attente : une autre session l'enregistre...".
  std::chrono::milliseconds attente = ATTENTE_VERROU;
};

// How long a save waits for the lock before it says that it waits.
inline constexpr std::chrono::milliseconds ANNONCE_ATTENTE{1000};

// One replacement in progress. Only `sortie` and `ancien` are the caller's.
struct Remplacement {
  std::FILE* sortie = nullptr;  // the new content, to be written
  std::FILE* ancien = nullptr;  // the old file, after ouvrirAncien; nullptr when there is none

  const char* chemin = nullptr;  // the path as the program names it
  int dossier = -1;              // O_PATH: the directory that holds the file, its links followed
  char nom[NAME_MAX + 1] = {};   // the file's name in it
  char vu[PATH_MAX] = {};        // the directory as the walk reached it, for messages
  int donnee = -1;               // the file as checked, until ouvrirAncien takes it over
  struct stat etat {};           // that file's, when it exists
  bool existe = false;
  int verrou = -1;  // the lock file, locked, while the replacement is taken
  struct stat etatVerrou {};
  char temporaire[NAME_MAX + 1] = {};  // this writer's temporary file, in `dossier`
  int essais = 0;                      // of this save, its new starts included
  bool attenteDite = false;            // the wait for the lock was told
  bool reprendre = false;              // see aReprendre
  Patience cache;                      // the pauses of this save's new starts

  Remplacement() = default;
  Remplacement(const Remplacement&) = delete;
  Remplacement& operator=(const Remplacement&) = delete;
  ~Remplacement();
};

// Takes the lock of `chemin`, waiting for it as `options` says, checks the
// file as it is now, and creates this writer's temporary file, open as
// `sortie`. Called again on the same Remplacement when aReprendre() says so.
bool prendreRemplacement(Remplacement& r, const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options = {});
// Opens the old file as it is now, under the lock, for reading from its
// start, from the descriptor that was checked; `ancien` stays nullptr when
// the file does not exist.
bool ouvrirAncien(Remplacement& r);
// Copies the old file from the byte `depuis` to its end after what is
// written; needs ouvrirAncien, and does nothing when there is no old file.
bool recopierAncien(Remplacement& r, long depuis);
// Makes the new content the file's, durably, and releases the lock.
bool validerRemplacement(Remplacement& r);
// Removes the temporary file and releases the lock; returns false, with
// errno kept from the failure that led here (EIO when none was set).
bool abandonnerRemplacement(Remplacement& r);
// Whether the last commit or roll back failed only because the path no
// longer named the lock or the file it checked, or because a client's cache
// answered ESTALE: the save is to start again, and prendreRemplacement
// pauses first. Once PATIENCE_CACHE has passed, prendreRemplacement fails
// with ESTALE and a refusal that names the shared directory's cache and
// where the manual says how to set it.
bool aReprendre(const Remplacement& r);
