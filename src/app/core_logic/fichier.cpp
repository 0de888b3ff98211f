#include "fichier.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* ==== The lock ==== */

std::int64_t maintenantNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void dormirNs(std::int64_t duree) {
  const timespec t{static_cast<time_t>(duree / 1000000000), static_cast<long>(duree % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);  // a signal only cuts one sleep short
}

// The sleeps between two tries for a lock another process holds, in ms:
// short at first, for a save that is about to end, then 10 ms. A save holds
// the lock for a millisecond or so, and a lock let go is idle until a
// waiter's next try: longer sleeps (SQLite's go up to 100 ms) made 200
// saves at once take twice as long again, and a try costs a system call.
constexpr int kPausesMs[] = {1, 2, 5, 10};

// A pause drawn between half and one and a half times `ms`. Savers that
// found the lock taken at one instant would otherwise all try again at the
// same instants, and only one of them could take it each time.
std::int64_t pauseNs(int ms, std::uint64_t& graine) {
  graine = graine * 6364136223846793005u + 1442695040888963407u;
  const std::int64_t moyenne = std::int64_t{ms} * 1000000;
  return moyenne / 2 + static_cast<std::int64_t>((graine >> 33) % static_cast<std::uint64_t>(moyenne));
}

// Tries for the lock on `fd` until `attente` has passed; EAGAIN then. The
// kernel never queues us, so another process may take the lock between two
// of our tries.
bool attendreVerrou(int fd, struct flock& verrou, std::chrono::milliseconds attente) {
  const std::int64_t limite = maintenantNs() + std::chrono::nanoseconds(attente).count();
  std::uint64_t graine =
      static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(limite);
  for (std::size_t essai = 0;; ++essai) {
    if (fcntl(fd, F_SETLK, &verrou) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    const std::int64_t reste = limite - maintenantNs();
    if (reste <= 0) {
      errno = EAGAIN;
      return false;
    }
    const int pause = kPausesMs[std::min(essai, std::size(kPausesMs) - 1)];
    dormirNs(std::min(reste, pauseNs(pause, graine)));
  }
}

// Opens "<chemin>.lock" and locks it whole; returns its descriptor, or -1
// with errno set.
int prendreVerrou(const char* chemin, mode_t mode, std::chrono::milliseconds attente) {
  char nom[PATH_MAX];
  const int n = std::snprintf(nom, sizeof nom, "%s.lock", chemin);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof nom) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = open(nom, O_RDWR | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct flock verrou {};
  verrou.l_type = F_WRLCK;
  verrou.l_whence = SEEK_SET;  // from the start, to the end: the whole file
  if (attendreVerrou(fd, verrou, attente)) return fd;
  const int erreur = errno;
  close(fd);
  errno = erreur;
  return -1;
}

/* ==== Paths ==== */

// The file `chemin` names, its symbolic links followed, into `reel`: the
// path itself when it is not a link, or names nothing yet. A link's target
// is taken from the link's own directory when it is relative.
bool suivreLiens(const char* chemin, char (&reel)[PATH_MAX]) {
  if (std::snprintf(reel, sizeof reel, "%s", chemin) >= static_cast<int>(sizeof reel)) {
    errno = ENAMETOOLONG;
    return false;
  }
  for (int saut = 0; saut < 40; ++saut) {
    char cible[PATH_MAX];
    const ssize_t n = readlink(reel, cible, sizeof cible);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return false;
      errno = 0;
      return true;  // not a link, or nothing there yet
    }
    if (static_cast<std::size_t>(n) >= sizeof cible) {
      errno = ENAMETOOLONG;
      return false;
    }
    cible[n] = '\0';
    const char* barre = std::strrchr(reel, '/');
    const int dossier = cible[0] == '/' || barre == nullptr ? 0 : static_cast<int>(barre - reel) + 1;
    char suivant[PATH_MAX];
    if (std::snprintf(suivant, sizeof suivant, "%.*s%s", dossier, reel, cible) >= static_cast<int>(sizeof suivant)) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(reel, suivant, sizeof reel);
  }
  errno = ELOOP;
  return false;
}

// Makes the rename itself durable; the new content is already in place.
void synchroniserDossier(const char* chemin) {
  char dossier[PATH_MAX];
  std::snprintf(dossier, sizeof dossier, "%s", chemin);
  char* barre = std::strrchr(dossier, '/');
  if (barre == nullptr)
    std::strcpy(dossier, ".");
  else
    barre[barre == dossier ? 1 : 0] = '\0';  // "/f" is in "/"
  const int fd = open(dossier, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

/* ==== The steps ==== */

// Removes what a replacement left and releases the lock, keeping errno.
void nettoyer(Remplacement& r) {
  const int erreur = errno;
  if (r.sortie != nullptr) std::fclose(r.sortie);
  if (r.temporaire[0] != '\0') unlink(r.temporaire);
  if (r.ancien != nullptr) std::fclose(r.ancien);
  r.sortie = r.ancien = nullptr;
  r.temporaire[0] = '\0';
  if (r.verrou >= 0) close(r.verrou);  // closing the lock file releases the lock
  r.verrou = -1;
  errno = erreur;
}

bool echouer(Remplacement& r) {
  nettoyer(r);
  return false;
}

// The temporary file, created anew; one left by a killed save is replaced.
int creerTemporaire(const char* nom, mode_t mode) {
  int fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST && unlink(nom) == 0) fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  return fd;
}

// Creates the temporary file with the old file's owner and mode (`etat`,
// when it exists) and opens it as `sortie`.
bool ouvrirTemporaire(Remplacement& r, const struct stat& etat, mode_t modeNeuf, Droits droits) {
  const int n = std::snprintf(r.temporaire, sizeof r.temporaire, "%s.tmp", r.reel);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof r.temporaire) {
    r.temporaire[0] = '\0';
    errno = ENAMETOOLONG;
    return false;
  }
  const bool impose = droits == Droits::imposes;
  const mode_t mode = r.existe && !impose ? etat.st_mode & 07777 : modeNeuf;
  const int fd = creerTemporaire(r.temporaire, impose ? modeNeuf & 0700 : mode);
  if (fd < 0) {
    r.temporaire[0] = '\0';
    return false;
  }
  // The owner first: changing it may clear the set-id bits. Where the
  // process may not give the file away, it goes on as its own.
  if (r.existe && fchown(fd, etat.st_uid, etat.st_gid) != 0) errno = 0;
  if (((r.existe || impose) && fchmod(fd, mode) != 0) || (r.sortie = fdopen(fd, "w")) == nullptr) {
    const int erreur = errno;
    close(fd);
    errno = erreur;
    return false;
  }
  return true;
}

}  // namespace

Remplacement::~Remplacement() {
  if (verrou >= 0) nettoyer(*this);
}

bool prendreRemplacement(Remplacement& r, const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options) {
  r.temporaire[0] = '\0';
  if (!suivreLiens(chemin, r.reel)) return false;
  r.verrou = prendreVerrou(r.reel, modeNeuf, options.attente);
  if (r.verrou < 0) return false;
  errno = 0;
  struct stat etat {};
  r.existe = stat(r.reel, &etat) == 0;
  if (!r.existe && errno != ENOENT) return echouer(r);
  if (r.existe && !S_ISREG(etat.st_mode)) {
    errno = S_ISDIR(etat.st_mode) ? EISDIR : EINVAL;
    return echouer(r);
  }
  errno = 0;
  if (!ouvrirTemporaire(r, etat, modeNeuf, options.droits)) return echouer(r);
  errno = 0;
  return true;
}

bool ouvrirAncien(Remplacement& r) {
  if (!r.existe || r.ancien != nullptr) return true;
  errno = 0;
  r.ancien = std::fopen(r.reel, "r");
  return r.ancien != nullptr;
}

bool recopierAncien(Remplacement& r, long depuis) {
  if (r.ancien == nullptr) return true;
  if (std::fseek(r.ancien, depuis, SEEK_SET) != 0) return false;
  char bloc[4096];
  std::size_t n;
  while ((n = std::fread(bloc, 1, sizeof bloc, r.ancien)) > 0)
    if (std::fwrite(bloc, 1, n, r.sortie) != n) return false;
  if (std::ferror(r.ancien) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

bool validerRemplacement(Remplacement& r) {
  if (r.sortie == nullptr) {  // not taken, or already ended
    errno = EINVAL;
    return false;
  }
  if (std::fflush(r.sortie) != 0 || std::ferror(r.sortie) || fsync(fileno(r.sortie)) != 0) return echouer(r);
  const int ferme = std::fclose(r.sortie);
  r.sortie = nullptr;
  if (ferme != 0 || std::rename(r.temporaire, r.reel) != 0) return echouer(r);
  r.temporaire[0] = '\0';
  synchroniserDossier(r.reel);
  nettoyer(r);
  return true;
}

bool abandonnerRemplacement(Remplacement& r) {
  if (errno == 0) errno = EIO;
  return echouer(r);
}

const char* raisonEchec(int erreur) {
  switch (erreur) {
    case EAGAIN: return "une autre session l'enregistre";
    case ENOSPC:
    case EDQUOT: return "plus de place sur le disque";
    case EACCES:
    case EPERM: return "permission refusée";
    case EROFS: return "disque en lecture seule";
    case ENOENT: return "fichier ou répertoire introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un répertoire";
    case EISDIR: return "c'est un répertoire";
    case ELOOP: return "trop de liens symboliques";
    case ENAMETOOLONG: return "nom trop long";
    case EIO: return "erreur d'entrée-sortie du disque";
    default: return std::strerror(erreur);
  }
}
