#include "fichier.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

/* ==== Walking a table file ==== */

namespace {

// Moves past a UTF-8 byte-order mark when one is next in `flux`; otherwise
// leaves the position as it was.
void passerMarqueOrdre(std::FILE* flux) {
  constexpr unsigned char kMarque[] = {0xEF, 0xBB, 0xBF};
  const long debut = std::ftell(flux);
  unsigned char lu[sizeof kMarque];
  if (std::fread(lu, 1, sizeof lu, flux) == sizeof lu && std::memcmp(lu, kMarque, sizeof kMarque) == 0) return;
  if (debut >= 0) std::fseek(flux, debut, SEEK_SET);
}

}  // namespace

std::FILE* ouvrirLecture(const char* chemin) {
  std::FILE* flux = std::fopen(chemin, "r");
  if (flux != nullptr) passerMarqueOrdre(flux);
  return flux;
}

std::FILE* ouvrirTable(const char* chemin) {
  std::FILE* flux = ouvrirLecture(chemin);
  if (flux == nullptr) std::perror("fopen");
  return flux;
}

bool NumerosNonLus::contient(int valeur) const {
  for (int i = 0; i < nb; ++i)
    if (numero[i] == valeur) return true;
  return false;
}

void releverNumeros(std::FILE* flux, long reste, NumerosNonLus& numeros) {
  numeros.nb = 0;
  if (reste < 0 || std::fseek(flux, reste, SEEK_SET) != 0) return;
  int c = std::getc(flux);
  while (c != EOF) {
    while (c == ' ' || c == '\t') c = std::getc(flux);
    // The first field, as far as it could be a 32-bit integer.
    char champ[16];
    std::size_t n = 0;
    for (; c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f'; c = std::getc(flux))
      if (n < sizeof champ) champ[n++] = static_cast<char>(c);
    const char* debut = n > 1 && champ[0] == '+' && champ[1] != '-' ? champ + 1 : champ;
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(debut, champ + n, valeur);
    if (n > 0 && n < sizeof champ && erreur == std::errc{} && fin == champ + n && numeros.nb < NumerosNonLus::kCapacite)
      numeros.numero[numeros.nb++] = valeur;
    while (c != EOF && c != '\n') c = std::getc(flux);
    if (c == '\n') c = std::getc(flux);
  }
}

bool repertoireCourant(char (&chemin)[PATH_MAX]) { return getcwd(chemin, sizeof chemin) != nullptr; }

int bilanChargement(const Parcours& p, const char* chemin) {
  if (p.erreur) {
    std::perror("fopen");
    return -1;
  }
  if (p.plein) std::fputs("Tableau plein", stderr);
  if (p.illisible)
    std::fprintf(stderr, "Attention : enregistrement %d illisible dans %s ; la suite du fichier est conservée.\n",
                 p.nbLignes + 1, chemin);
  return p.nbLignes;
}

/* ==== Replacing a file ==== */

namespace {

/* ---- The lock ---- */

// The wait for a lock is woken by this alarm, every tenth of a second, to
// look at the clock; it does nothing else.
void reveil(int) {}

// Waits for the lock on `fd` until ATTENTE_VERROU_S seconds have passed.
bool attendreVerrou(int fd, struct flock& verrou) {
  struct sigaction action = {};
  struct sigaction avant = {};
  action.sa_handler = reveil;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the alarm interrupts the wait
  sigaction(SIGALRM, &action, &avant);
  const itimerval tic{{0, 100000}, {0, 100000}};
  itimerval avantTic{};
  setitimer(ITIMER_REAL, &tic, &avantTic);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(ATTENTE_VERROU_S);
  int erreur = 0;
  while (fcntl(fd, F_SETLKW, &verrou) != 0) {
    erreur = errno;
    if (erreur != EINTR) break;
    if (std::chrono::steady_clock::now() >= limite) {
      erreur = EAGAIN;
      break;
    }
    erreur = 0;
  }
  setitimer(ITIMER_REAL, &avantTic, nullptr);
  sigaction(SIGALRM, &avant, nullptr);
  errno = erreur;
  return erreur == 0;
}

// Opens "<chemin>.lock" and locks it whole; returns its descriptor, or -1
// with errno set.
int prendreVerrou(const char* chemin, mode_t mode) {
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
  if (fcntl(fd, F_SETLK, &verrou) == 0) return fd;
  if ((errno == EAGAIN || errno == EACCES) && attendreVerrou(fd, verrou)) return fd;
  const int erreur = errno;
  close(fd);
  errno = erreur;
  return -1;
}

// Closing the lock file releases the lock.
void rendreVerrou(Sauvegarde& s) {
  if (s.verrou >= 0) close(s.verrou);
  s.verrou = -1;
}

/* ---- The save's steps ---- */

// Removes what a failed save left and releases the lock, keeping the errno
// of the failure.
void nettoyer(Sauvegarde& s) {
  const int erreur = errno;
  if (s.sortie != nullptr) std::fclose(s.sortie);
  if (s.temporaire[0] != '\0') unlink(s.temporaire);
  if (s.ancien != nullptr) std::fclose(s.ancien);
  s.sortie = s.ancien = nullptr;
  rendreVerrou(s);
  errno = erreur;
}

// The temporary file, created anew; one left by a killed save is replaced.
int creerTemporaire(const char* nom, mode_t mode) {
  int fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST && unlink(nom) == 0) fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  return fd;
}

// Opens the old file, reads it and finds the part of it to keep.
bool lireAncien(Sauvegarde& s, Relecture relire) {
  s.ancien = ouvrirLecture(s.reel);
  if (s.ancien == nullptr) return false;
  if (!relire.appel(relire.objet, s.ancien, s.reste) || std::ferror(s.ancien)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  if (s.reste < 0) {
    std::fclose(s.ancien);
    s.ancien = nullptr;
  }
  return true;
}

bool copierReste(Sauvegarde& s) {
  if (s.ancien == nullptr) return true;
  if (std::fseek(s.ancien, s.reste, SEEK_SET) != 0) return false;
  // A new file never starts with a byte-order mark, not even when the kept
  // part does (a mark in the middle of the old file): a reader would skip
  // it anyway.
  if (std::ftell(s.sortie) == 0) passerMarqueOrdre(s.ancien);
  char bloc[4096];
  std::size_t n;
  while ((n = std::fread(bloc, 1, sizeof bloc, s.ancien)) > 0)
    if (std::fwrite(bloc, 1, n, s.sortie) != n) return false;
  return std::ferror(s.ancien) == 0;
}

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

}  // namespace

bool commencerSauvegarde(Sauvegarde& s, mode_t modeNeuf, Relecture relire) {
  s.temporaire[0] = '\0';
  if (!suivreLiens(s.chemin, s.reel)) return false;
  s.verrou = prendreVerrou(s.reel, modeNeuf);
  if (s.verrou < 0) return false;
  errno = 0;
  struct stat etat;
  const bool existe = stat(s.reel, &etat) == 0;
  if (!existe && errno != ENOENT) {
    nettoyer(s);
    return false;
  }
  if (existe && !S_ISREG(etat.st_mode)) {
    errno = S_ISDIR(etat.st_mode) ? EISDIR : EINVAL;
    nettoyer(s);
    return false;
  }
  errno = 0;
  if (existe && relire.appel != nullptr && !lireAncien(s, relire)) {
    nettoyer(s);
    return false;
  }
  const int n = std::snprintf(s.temporaire, sizeof s.temporaire, "%s.tmp", s.reel);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof s.temporaire) {
    s.temporaire[0] = '\0';
    errno = ENAMETOOLONG;
    nettoyer(s);
    return false;
  }
  const bool impose = s.droits == Droits::imposes;
  const mode_t mode = existe && !impose ? etat.st_mode & 07777 : modeNeuf;
  const int fd = creerTemporaire(s.temporaire, impose ? modeNeuf & 0700 : mode);
  if (fd < 0) {
    s.temporaire[0] = '\0';
    nettoyer(s);
    return false;
  }
  // The owner first: changing it may clear the set-id bits. Where the
  // process may not give the file away, it goes on as its own.
  if (existe && fchown(fd, etat.st_uid, etat.st_gid) != 0) errno = 0;
  if (((existe || impose) && fchmod(fd, mode) != 0) || (s.sortie = fdopen(fd, "w")) == nullptr) {
    const int erreur = errno;
    close(fd);
    errno = erreur;
    nettoyer(s);
    return false;
  }
  return true;
}

bool terminerSauvegarde(Sauvegarde& s) {
  if (!copierReste(s) || std::fflush(s.sortie) != 0 || std::ferror(s.sortie) || fsync(fileno(s.sortie)) != 0) {
    nettoyer(s);
    return false;
  }
  const int ferme = std::fclose(s.sortie);
  s.sortie = nullptr;
  if (ferme != 0 || std::rename(s.temporaire, s.reel) != 0) {
    nettoyer(s);
    return false;
  }
  s.temporaire[0] = '\0';
  synchroniserDossier(s.reel);
  nettoyer(s);
  return true;
}

void abandonnerSauvegarde(Sauvegarde& s) {
  if (errno == 0) errno = EIO;
  nettoyer(s);
}
