// The trusted path walk: how a data file's path is reached, one component
// at a time, on descriptors, so that what is checked is what is used.
//
// The calling sequence:
//
//   Cible c;
//   Echec e;
//   if (!atteindre("donnee/client.txt", c, e)) ... e says why ...
//   // c.dossier: the directory that holds the file, open; c.nom: its name
//   // there; c.existe, c.etat: the file as the walk found it.
//   const int fd = ouvrirCible(c, e);  // the file itself, checked
//   ... later: fstatat(c.dossier, c.nom, ...) compared with c.etat ...
//
// Every component is opened with O_PATH | O_NOFOLLOW relative to its
// parent's descriptor. A symbolic link is checked and read through the one
// descriptor that opened it (fstat, then readlinkat(fd, "")): it is followed
// only when it belongs to the running user or to the owner of the directory
// that holds it, the kernel's protected_symlinks rule, whatever the
// directory's mode, for root too. Everything after the walk (the file's
// opening, the lock, the temporary file, the rename) is made relative to the
// directory descriptor it hands back; a name is never resolved again. A
// check made later looks at the name in the directory the walk holds and
// compares device and inode with what the walk found.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

#include "echec.hpp"

/* ==== A directory, whatever path reaches it ==== */

// A directory as the system knows it: renamed or moved, it is the same
// directory. Its birth time, where the file system keeps one, tells a
// directory made later under a reused inode from it.
struct IdentiteDossier {
  dev_t peripherique = 0;
  ino_t inode = 0;
  std::int64_t naissanceNs = 0;  // 0 where the file system keeps none
  bool operator==(const IdentiteDossier&) const = default;
};

// What is open as `fd`, as an IdentiteDossier; nullopt when it cannot be
// looked at.
std::optional<IdentiteDossier> identiteDe(int fd);

/* ==== The walk ==== */

// Where a data file's path leads. Owns its descriptor.
struct Cible {
  const char* chemin = nullptr;  // the path as the program names it
  int dossier = -1;              // O_PATH: the directory that holds the file, its links followed
  char nom[NAME_MAX + 1] = {};   // the file's name in it
  char vu[PATH_MAX] = {};        // that directory as the walk reached it, for messages: "" or ending with '/'
  bool existe = false;           // whether the name names anything there
  struct stat etat {};           // what it names, when it exists
  struct stat etatDossier {};    // the directory's
  // The directory that the path's own directory part reaches ("donnee/"
  // for "donnee/client.txt"), its links followed: what a session's
  // snapshot of the file belongs to.
  std::optional<IdentiteDossier> dossierDuChemin;

  Cible() = default;
  Cible(const Cible&) = delete;
  Cible& operator=(const Cible&) = delete;
  ~Cible();
  void fermer();
};

// Walks `chemin` to the file it names, through trusted links only, into
// `c` (emptied first). A missing last component is no failure: c.existe is
// false. False, with `e` set, when the path cannot be walked or a link on it
// is not trusted (EACCES and its refusal).
bool atteindre(const char* chemin, Cible& c, Echec& e);

// Opens the file `c` found, for reading, relative to its directory, without
// following a link and without ever blocking; refused when it is not a
// regular file (EISDIR for a directory, EINVAL for another kind) or when
// the name no longer names the file the walk checked (ESTALE). Returns the
// descriptor, or -1 with `e` set.
int ouvrirCible(const Cible& c, Echec& e);

// Opens the name that `c` found, as ouvrirCible does, whatever it names
// now, and looks at what it opened into `ouvert`. Returns the descriptor,
// or minus the errno: ESTALE when the name is gone or is a link now, or
// names a file that the server no longer has.
int ouvrirLeNom(const Cible& c, struct stat& ouvert);

// Opens the data file `chemin` for reading, as a save would reach it: the
// walk, then ouvrirCible. A missing file fails with ENOENT. When `dossier`
// is given, it receives the identity of the directory the path's own
// directory part reaches (nullopt when the walk did not get there). A
// client's cache that answers ESTALE is waited out (patience.hpp); past
// its bound, the opening fails with refuserRemplace's finding.
int ouvrirDonnee(const char* chemin, Echec& e, std::optional<IdentiteDossier>* dossier = nullptr);

/* ==== On a network file system ==== */

// Whether the directory open as `dossier` is on a file system whose clients
// keep a view of their own (NFS, FUSE, SMB, Ceph...): a name there may be
// answered from a client's cache after another machine replaced its file.
bool surReseau(int dossier);

// Whether the directory that holds `chemin` is on such a file system, as
// far as its path leads now ("." for a bare name): for a save that could
// not walk to its file, to know how to wait before it tries again. False
// when it cannot be told.
bool surReseauDuChemin(const char* chemin);

// Asks the server whether the name that `c` found names, there and now, the
// file open as `fd`: a client that answers from its cache may have opened a
// file that another machine has replaced since, and read it from that cache
// too. A hard link to the name is made under a temporary name
// ("<file>.tmp.XXXXXX") and removed at once: making it goes to the server,
// which links what the name names for it, and its answer carries the link
// count the server holds. The file open is the one named when it has one
// link more than it had; otherwise the name was a client's stale view (or
// named another file by then). The answer also carries the file's size:
// one that is not `taille`, the size the caller read the file at, means
// the read went by a client's stale view of it (a short read, say), and is
// no confirmation either. 0 when the name is confirmed, or when the file
// system makes no hard links (nothing to ask it with); ESTALE for a stale
// view; EOPNOTSUPP when the file system does not count links (the link
// just made shows one name only), so that nothing can tell; another errno
// when the link cannot be looked at.
int confirmerNom(const Cible& c, int fd, off_t taille);

// The type of the file system that holds the directory open as `dossier`,
// as /proc/self/mountinfo names it ("fuse.sshfs", "nfs4"), into `type`;
// "" when it cannot be told.
void typeDeSysteme(int dossier, char (&type)[64]);

/* ==== Small helpers of the storage floor ==== */

// Whether two stat results are one file (device and inode).
inline bool memeFichier(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Closes `fd` when it is open, and leaves it -1.
void fermerFd(int& fd);

// `fichier` followed by `suffixe` into `nom`; false when that is too long.
bool nomDe(char (&nom)[NAME_MAX + 1], const char* fichier, const char* suffixe);

// Creates a file of this process's own in `dossier`, beside the file `nom`:
// "<nom>.tmp.XXXXXX" (random letters), created exclusively, never through a
// link, with `mode` (under the umask); its name into `cree`. Returns its
// descriptor, or minus the errno of the failure.
int creerTemporaire(int dossier, const char* nom, mode_t mode, char (&cree)[NAME_MAX + 1]);
// Whether the entry `nom` is such a file of `fichier`, or the plain
// "<fichier>.tmp" that a save killed in an older install may have left.
bool estTemporaireDe(std::string_view nom, std::string_view fichier);

/* ==== The shop a session holds ==== */

// The shop a session works on: the directory that holds its data files
// ("donnee"), as it was when the session began. A session holds it from its
// first look to its last save: a name that leads to another directory
// later (renamed, swapped for a link, made anew) is refused, and nothing is
// read or written through it.
//
// The calling sequence:
//
//   tenirMagasin("donnee");  // at the start of a session, before any load
//   ... every walk (atteindre) to "donnee/<file>" checks the directory it
//       reaches against the one held (verifierMagasin) ...
//
// A process that holds no shop (a unit test, say) checks nothing.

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
