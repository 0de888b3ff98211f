#include "verrou.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "patience.hpp"

namespace {

/* ==== Waiting for the lock ==== */

// The sleeps between two tries for a lock another process holds, in ms:
// short at first, for a save that is about to end, then 10 ms. A save holds
// the lock for a millisecond or so, and a lock let go is idle until a
// waiter's next try, so the sleeps stay short; each is drawn (pauseNs), so
// that savers that found the lock taken at one instant do not all try
// again at the same instants.
constexpr int kPausesMs[] = {1, 2, 5, 10};
// On a network file system each try is a request to the server, where the
// lock is kept, and a save holds the lock for tens of milliseconds: the
// sleeps grow to 50 ms, so that many waiters do not flood the server, and
// with many waiting one of them still tries soon after the lock is let go.
constexpr int kPausesReseauMs[] = {1, 2, 5, 10, 20, 50};

template <std::size_t N>
int pauseApres(const int (&pauses)[N], std::size_t essai) {
  return pauses[std::min(essai, N - 1)];
}

// A record lock of kind `type` on the whole file: from the start, to the end.
struct flock entier(short type) {
  struct flock verrou {};
  verrou.l_type = type;
  verrou.l_whence = SEEK_SET;
  return verrou;
}

bool essayer(int fd) { return verrouillerEntier(fd); }

// What the data file `c` found is now, device and inode: its saves by
// others show as a new inode each. Opened as a path only, so that the look
// costs what a stat does (and a test's hook on openat sees it).
struct Vue {
  bool existe = false;
  dev_t peripherique = 0;
  ino_t inode = 0;
  bool operator==(const Vue&) const = default;
};

Vue regarder(const Cible& c) {
  const int fd = openat(c.dossier, c.nom, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat etat {};
  const bool vu = fd >= 0 && fstat(fd, &etat) == 0;
  if (fd >= 0) close(fd);
  return vu ? Vue{true, etat.st_dev, etat.st_ino} : Vue{};
}

// How often a waiting save looks whether the others make progress: every
// second, or four times in its wait when that is shorter.
std::int64_t intervalleDeVue(std::int64_t duree) { return std::min<std::int64_t>(1'000'000'000, duree / 4); }

// Tries for the lock on `v` until the wait has passed without progress:
// another save that replaced the data file `c` since the last look is
// progress, and the wait starts again from there, up to ATTENTES_EN_TOUT
// waits in all; EAGAIN then. The kernel never queues us, so another process
// may take the lock between two of our tries.
bool attendre(Verrou& v, const Cible& c, const Attente& attente, Echec& e) {
  const std::int64_t debut = maintenantNs();
  const std::int64_t duree = std::chrono::nanoseconds(attente.duree).count();
  const std::int64_t fin = debut + ATTENTES_EN_TOUT * duree;
  std::int64_t limite = debut + duree;
  const std::int64_t annonce = debut + std::chrono::nanoseconds(ANNONCE_ATTENTE).count();
  const std::int64_t intervalle = intervalleDeVue(duree);
  std::int64_t prochaineVue = debut + intervalle;
  Vue vue = c.existe ? Vue{true, c.etat.st_dev, c.etat.st_ino} : Vue{};
  std::uint64_t graine = graineNeuve();
  for (std::size_t essai = 0;; ++essai) {
    if (essayer(v.fd)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return noterEchec(e, errno);
    const std::int64_t maintenant = maintenantNs();
    if (maintenant >= prochaineVue || maintenant >= limite) {
      const Vue nouvelle = regarder(c);
      if (!(nouvelle == vue)) limite = std::min(fin, maintenant + duree);  // the others go on
      vue = nouvelle;
      prochaineVue = maintenant + intervalle;
    }
    if (maintenant >= limite) return noterEchec(e, EAGAIN);
    if (maintenant >= annonce && !v.attenteDite) {
      if (attente.annonce != nullptr) attente.annonce(c.chemin);
      v.attenteDite = true;
    }
    const int pause = v.reseau ? pauseApres(kPausesReseauMs, essai) : pauseApres(kPausesMs, essai);
    std::int64_t sommeil = std::min(limite - maintenant, pauseNs(pause, graine));
    if (!v.attenteDite) sommeil = std::min(sommeil, annonce - maintenant);
    dormirNs(sommeil);
  }
}

/* ==== The lock file ==== */

// How many times the lock's name is opened, at most, while what it opens
// has no link left by the time it is looked at.
constexpr int kReouvertures = 5;

// The lock's name beside the file `c` found.
bool nomVerrou(char (&nom)[NAME_MAX + 1], const Cible& c) { return nomDe(nom, c.nom, ".lock"); }

// Refuses the lock `v` unless it is one empty regular file with one link,
// and not the data file; nothing is changed in a lock refused. A file that
// holds bytes is some file put in the lock's place (another data file
// renamed there, say): giving it the lock's rights, or renaming a fresh lock
// over it, would show or delete what it holds.
bool verifier(const Verrou& v, const Cible& c, Echec& e) {
  const mode_t mode = v.etat.st_mode;
  if (!S_ISREG(mode)) return motiverGenre(e, Motif::verrouPasFichier, mode, "%s%s.lock", c.vu, c.nom);
  if (c.existe && memeFichier(v.etat, c.etat)) {
    std::snprintf(e.autre, sizeof e.autre, "%s", c.chemin);
    return motiver(e, EINVAL, Motif::verrouEstLeFichier, "%s%s.lock", c.vu, c.nom);
  }
  if (v.etat.st_nlink > 1) return motiver(e, EMLINK, Motif::verrouAutresNoms, "%s%s.lock", c.vu, c.nom);
  if (v.etat.st_size != 0) return motiver(e, EINVAL, Motif::verrouNonVide, "%s%s.lock", c.vu, c.nom);
  return true;
}

// Opens `nom` in `dossier` for reading and writing, created with `droits`
// when there is none, never through a link, never blocking. Two clients of
// a network file system that create it at once may both find it missing,
// and the one whose create comes second is told EEXIST (GlusterFS's FUSE
// client does so even without O_EXCL): that one opens the file that the
// other made, as it would have found it a moment later. Should that one
// vanish in between, it is created again. What is opened so is checked as
// any lock is (verifier).
int ouvrirOuCreer(int dossier, const char* nom, mode_t droits) {
  constexpr int kDrapeaux = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  constexpr int kEssais = 10;
  for (int essai = 1;; ++essai) {
    const int fd = openat(dossier, nom, kDrapeaux | O_CREAT, droits);
    if (fd >= 0 || errno != EEXIST) return fd;
    const int existant = openat(dossier, nom, kDrapeaux);
    if (existant >= 0 || errno != ENOENT || essai == kEssais) return existant;
  }
}

// Opens "<file>.lock" beside the file into `v`, and looks at what it
// opened, once: created with `droits` when there is none, never through a
// link, never blocking, a regular file only: what the name holds is looked
// at first and not opened unless it is a regular file.
bool ouvrirNom(Verrou& v, const Cible& c, mode_t droits, Echec& e) {
  char nom[NAME_MAX + 1];
  if (!nomVerrou(nom, c)) return noterEchec(e, ENAMETOOLONG);
  const int vu = openat(c.dossier, nom, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (vu >= 0) {
    struct stat avant {};
    const bool lu = fstat(vu, &avant) == 0;
    close(vu);
    if (lu && !S_ISREG(avant.st_mode))
      return motiverGenre(e, Motif::verrouPasFichier, avant.st_mode, "%s%s", c.vu, nom);
  }
  v.fd = ouvrirOuCreer(c.dossier, nom, droits);
  if (v.fd < 0 && errno == ELOOP) return motiverGenre(e, Motif::verrouPasFichier, S_IFLNK, "%s%s", c.vu, nom);
  if (v.fd < 0) return noterEchec(e, errno);
  if (fstat(v.fd, &v.etat) == 0) return true;
  noterEchec(e, errno);
  fermerFd(v.fd);
  return false;
}

// Opens the lock (ouvrirNom) and checks what was opened (verifier). A file
// with no link left lost its name between the opening and the look: another
// save replaced a lock whose rights were too wide, or someone removed it.
// The name is opened again, a few times; a name that loses its file at
// every opening fails as a file replaced under the save (ESTALE), which the
// save starts again for (see remplacement.hpp).
bool ouvrir(Verrou& v, const Cible& c, mode_t droits, Echec& e) {
  for (int essai = 1;; ++essai) {
    if (!ouvrirNom(v, c, droits, e)) return false;
    if (v.etat.st_nlink != 0) break;
    fermerFd(v.fd);
    if (essai == kReouvertures) return noterEchec(e, ESTALE);
  }
  if (verifier(v, c, e)) return true;
  fermerFd(v.fd);
  return false;
}

// The group the lock is to have: the data file's, or the lock's own when
// there is no data file.
gid_t groupeVoulu(const Verrou& v, const Cible& c) { return c.existe ? c.etat.st_gid : v.etat.st_gid; }

// Whether the lock `v` grants more than `droits`: a class that may not
// write the data file may open it, or its group is not the data file's.
bool tropOuvert(const Verrou& v, const Cible& c, mode_t droits) {
  const mode_t mode = v.etat.st_mode & 07777;
  if ((mode & ~droits) != 0) return true;
  return (mode & (S_IRGRP | S_IWGRP)) != 0 && v.etat.st_gid != groupeVoulu(v, c);
}

// Gives the lock `fd` (described by `etat`) its data file's group, and, run
// as root, its data file's owner, then exactly `droits`: the owner first, a
// change of owner may clear mode bits. Only by its owner or root; a lock of
// another account is left as it is. Nothing here stops a save: a lock its
// owner has not put right yet still locks.
void donnerDroits(int fd, struct stat& etat, const Cible& c, mode_t droits, gid_t groupe) {
  const uid_t moi = geteuid();
  if (etat.st_uid != moi && moi != 0) return;
  const uid_t proprietaire = moi == 0 && c.existe ? c.etat.st_uid : etat.st_uid;
  const bool donne = proprietaire != etat.st_uid || groupe != etat.st_gid;
  if (donne && fchown(fd, proprietaire, groupe) == 0) {
    etat.st_uid = proprietaire;
    etat.st_gid = groupe;
  }
  if ((donne || (etat.st_mode & 07777) != droits) && fchmod(fd, droits) == 0)
    etat.st_mode = (etat.st_mode & ~07777) | droits;
}

// Puts a fresh lock with `droits` in the place of `v`, whose rights are too
// wide: made aside, given its rights, locked, then renamed over the old
// one. The old lock is waited for first (`tenu` says whether it was taken)
// so that a save holding it ends before it is replaced. False, `v` left as
// it was, when the replacement cannot be made (a sticky directory where the
// old lock is another account's, say).
bool remplacer(Verrou& v, const Cible& c, mode_t droits) {
  char cree[NAME_MAX + 1];
  int fd = creerTemporaire(c.dossier, c.nom, 0600, cree);
  if (fd < 0) return false;
  struct stat etat {};
  char nom[NAME_MAX + 1];
  bool fait = fstat(fd, &etat) == 0 && nomVerrou(nom, c);
  if (fait) {
    donnerDroits(fd, etat, c, droits, groupeVoulu(v, c));
    fait = (etat.st_mode & 07777) == droits && etat.st_gid == groupeVoulu(v, c) && essayer(fd) &&
           renameat(c.dossier, cree, c.dossier, nom) == 0;
  }
  if (!fait) {
    unlinkat(c.dossier, cree, 0);
    close(fd);
    return false;
  }
  lacherVerrou(v);  // the old one goes: its waiters find it out of place
  v.fd = fd;
  v.etat = etat;
  return true;
}

}  // namespace

Verrou::~Verrou() { lacherVerrou(*this); }

void lacherVerrou(Verrou& v) { fermerFd(v.fd); }

mode_t droitsVerrou(mode_t mode) {
  mode_t droits = 0;
  if ((mode & S_IWUSR) != 0) droits |= S_IRUSR | S_IWUSR;
  if ((mode & S_IWGRP) != 0) droits |= S_IRGRP | S_IWGRP;
  if ((mode & S_IWOTH) != 0) droits |= S_IROTH | S_IWOTH;
  return droits;
}

bool verrouEnPlace(const Verrou& v, const Cible& c) {
  // The name's look tells the links of the file it names: when that is the
  // lock held, its own.
  char nom[NAME_MAX + 1];
  struct stat ici {};
  return v.fd >= 0 && nomVerrou(nom, c) && fstatat(c.dossier, nom, &ici, AT_SYMLINK_NOFOLLOW) == 0 &&
         memeFichier(ici, v.etat) && ici.st_nlink == 1;
}

void deverrouiller(const Verrou& v) {
  struct flock verrou = entier(F_UNLCK);
  if (v.fd >= 0) fcntl(v.fd, F_SETLK, &verrou);
}

bool verrouillerEntier(int fd) {
  struct flock verrou = entier(F_WRLCK);
  return fcntl(fd, F_SETLK, &verrou) == 0;
}

bool sansDetenteur(int fd) {
  struct flock verrou = entier(F_WRLCK);
  return fcntl(fd, F_GETLK, &verrou) == 0 && verrou.l_type == F_UNLCK;
}

bool prendreVerrou(Verrou& v, const Cible& c, mode_t droits, const Attente& attente, Echec& e) {
  v.attendu = false;
  if (v.fd >= 0 && verrouEnPlace(v, c)) {  // held since an earlier try of this save
    if (verifier(v, c, e)) return true;
    lacherVerrou(v);
    return false;
  }
  lacherVerrou(v);
  if (!ouvrir(v, c, droits, e)) return false;
  if (tropOuvert(v, c, droits)) {
    // Whoever opened it while it was too open may hold it still: it is
    // replaced rather than put right. The old one is waited for first (at
    // most the wait), so that a save that holds it ends first.
    Echec attendu;
    v.attendu = true;
    const bool tenu = attendre(v, c, attente, attendu);
    if (!tenu && attendu.erreur != EAGAIN) {
      e = attendu;
      lacherVerrou(v);
      return false;
    }
    if (remplacer(v, c, droits) || tenu) return true;
    e = attendu;
    lacherVerrou(v);
    return false;
  }
  donnerDroits(v.fd, v.etat, c, droits, groupeVoulu(v, c));
  if (essayer(v.fd)) return true;
  v.attendu = true;
  if (attendre(v, c, attente, e)) return true;
  lacherVerrou(v);
  return false;
}
