// A client of a network file system, on one machine: preloaded into the
// program (LD_PRELOAD), it makes openat(2) of one file answer ESTALE, as a
// network client answers for a file that another client replaced, or
// EEXIST, as GlusterFS's client answers the second of two clients that
// create one file at once. The environment says which file and when:
//
//   DRIVE_ESTALE_NOM     the file's name ("client.txt"); unset: nothing fails
//   DRIVE_ESTALE_APRES   how many openings of it succeed first (default 0)
//   DRIVE_ESTALE_FOIS    how many fail then (default 1; -1: every one)
//   DRIVE_ESTALE_ERREUR  "EEXIST" for the create; "DISPARU" for a name that
//                        the client still shows, of a file the server no
//                        longer has: the opening succeeds, and every look
//                        at what it opened (fstat, statx) answers ENOENT;
//                        otherwise ESTALE
//
// For ESTALE, only openings without O_CREAT, O_PATH or write access count:
// those that the program makes to read a data file, at a load and under a
// save's lock. For EEXIST, only openings with O_CREAT: a lock's creation.
// For DISPARU, those and the openings with O_PATH: the walks to the file.
//
// It can also make every directory look as if it were on a network file
// system, and that file system's server answer that a name the client still
// shows names nothing any more:
//
//   DRIVE_ESTALE_RESEAU       "1": statfs(2) says FUSE, whatever the file
//                             system
//   DRIVE_ESTALE_LIENS_PERDUS how many hard links, from the first, fail with
//                             ENOENT (-1: every one)
//   DRIVE_ESTALE_LIENS_FIXES  "1": fstat(2), fstatat(2) and statx(2) show every file
//                             with one link, whatever links it has, as
//                             sshfs and MooseFS clients do
//   DRIVE_ESTALE_COURTE       how many reads of a file from its start, from
//                             the first, end short (-1: every one): half of
//                             the file, then its end, as a client that
//                             shows the file at a size it no longer has
//
// And it can tell what a lock's directory holds when the lock is let go:
//
//   DRIVE_ESTALE_RELACHES     a file that gets, at each release of a record
//                             lock the program took (F_UNLCK, or the close
//                             of its descriptor), a line: the lock's path,
//                             ":", then the names its directory holds, each
//                             after a blank
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int nombre(const char* variable, int defaut) {
  const char* texte = std::getenv(variable);
  return texte != nullptr && *texte != '\0' ? std::atoi(texte) : defaut;
}

bool erreurDite(const char* quelle) {
  const char* erreur = std::getenv("DRIVE_ESTALE_ERREUR");
  return erreur != nullptr && std::strcmp(erreur, quelle) == 0;
}

bool creation() { return erreurDite("EEXIST"); }
bool disparu() { return erreurDite("DISPARU"); }

// The descriptors followed here, by number: those below kDescripteurs.
constexpr int kDescripteurs = 1024;
bool suivi(int fd) { return fd >= 0 && fd < kDescripteurs; }

// The descriptors whose file is gone from the server (DISPARU).
bool disparus[kDescripteurs] = {};
bool estDisparu(int fd) { return suivi(fd) && disparus[fd]; }

bool perime(const char* chemin, int drapeaux) {
  const char* nom = std::getenv("DRIVE_ESTALE_NOM");
  if (nom == nullptr || chemin == nullptr) return false;
  const int exclus = disparu() ? O_CREAT | O_WRONLY | O_RDWR : O_CREAT | O_PATH | O_WRONLY | O_RDWR;
  if (creation() ? (drapeaux & O_CREAT) == 0 : (drapeaux & exclus) != 0) return false;
  const char* barre = std::strrchr(chemin, '/');
  if (std::strcmp(barre != nullptr ? barre + 1 : chemin, nom) != 0) return false;
  static int vus = 0;
  ++vus;
  const int apres = nombre("DRIVE_ESTALE_APRES", 0), fois = nombre("DRIVE_ESTALE_FOIS", 1);
  return vus > apres && (fois < 0 || vus <= apres + fois);
}

using Openat = int (*)(int, const char*, int, ...);

int ouvrir(int dossier, const char* chemin, int drapeaux, mode_t mode) {
  static const Openat vraiOpenat = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
  if (disparu() && perime(chemin, drapeaux)) {
    const int fd = vraiOpenat(dossier, chemin, drapeaux, mode);
    if (suivi(fd)) disparus[fd] = true;
    return fd;
  }
  if (perime(chemin, drapeaux)) {
    errno = creation() ? EEXIST : ESTALE;
    return -1;
  }
  static const Openat vrai = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
  return vrai(dossier, chemin, drapeaux, mode);
}

mode_t modeDe(int drapeaux, va_list& arguments) {
  return (drapeaux & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int openat(int dossier, const char* chemin, int drapeaux, ...) {
  va_list arguments;
  va_start(arguments, drapeaux);
  const mode_t mode = modeDe(drapeaux, arguments);
  va_end(arguments);
  return ouvrir(dossier, chemin, drapeaux, mode);
}

// The same on this 64-bit C library, under its other name.
extern "C" int openat64(int dossier, const char* chemin, int drapeaux, ...) __attribute__((alias("openat")));

using Fstatfs = int (*)(int, struct statfs*);

extern "C" int fstatfs(int fd, struct statfs* etat) {
  static const Fstatfs vrai = reinterpret_cast<Fstatfs>(dlsym(RTLD_NEXT, "fstatfs"));
  const int r = vrai(fd, etat);
  if (r == 0 && nombre("DRIVE_ESTALE_RESEAU", 0) == 1) etat->f_type = 0x65735546;  // FUSE
  return r;
}

extern "C" int fstatfs64(int fd, struct statfs64* etat) __attribute__((alias("fstatfs")));

using Linkat = int (*)(int, const char*, int, const char*, int);

extern "C" int linkat(int dossier, const char* nom, int autreDossier, const char* autreNom, int drapeaux) {
  static int vus = 0;
  const int perdus = nombre("DRIVE_ESTALE_LIENS_PERDUS", 0);
  if (++vus <= perdus || perdus < 0) {
    errno = ENOENT;
    return -1;
  }
  static const Linkat vrai = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
  return vrai(dossier, nom, autreDossier, autreNom, drapeaux);
}

// One link for every file, when DRIVE_ESTALE_LIENS_FIXES says so.
void uneSeuleFois(int r, struct stat* etat) {
  if (r == 0 && nombre("DRIVE_ESTALE_LIENS_FIXES", 0) == 1) etat->st_nlink = 1;
}

using Fstat = int (*)(int, struct stat*);
using Fstatat = int (*)(int, const char*, struct stat*, int);

extern "C" int fstat(int fd, struct stat* etat) {
  static const Fstat vrai = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
  if (estDisparu(fd)) {
    errno = ENOENT;
    return -1;
  }
  const int r = vrai(fd, etat);
  uneSeuleFois(r, etat);
  return r;
}

extern "C" int fstatat(int dossier, const char* nom, struct stat* etat, int drapeaux) {
  static const Fstatat vrai = reinterpret_cast<Fstatat>(dlsym(RTLD_NEXT, "fstatat"));
  const int r = vrai(dossier, nom, etat, drapeaux);
  uneSeuleFois(r, etat);
  return r;
}

using Statx = int (*)(int, const char*, int, unsigned, struct statx*);

extern "C" int statx(int dossier, const char* nom, int drapeaux, unsigned masque, struct statx* etat) {
  static const Statx vrai = reinterpret_cast<Statx>(dlsym(RTLD_NEXT, "statx"));
  if (estDisparu(dossier) && nom[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  const int r = vrai(dossier, nom, drapeaux, masque, etat);
  if (r == 0 && nombre("DRIVE_ESTALE_LIENS_FIXES", 0) == 1) etat->stx_nlink = 1;
  return r;
}

/* ==== Reads cut short ==== */

namespace {

int fdCoupe = -1;  // the descriptor whose next read ends its file

}  // namespace

using Pread = ssize_t (*)(int, void*, size_t, off_t);

extern "C" ssize_t pread(int fd, void* tampon, size_t taille, off_t position) {
  static const Pread vrai = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  static int vus = 0;
  const int courtes = nombre("DRIVE_ESTALE_COURTE", 0);
  if (fd == fdCoupe) {
    fdCoupe = -1;
    return 0;
  }
  struct stat etat {};
  static const Fstat vraiFstat = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
  if (courtes != 0 && position == 0 && vraiFstat(fd, &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_size > 1 &&
      (courtes < 0 || ++vus <= courtes)) {
    fdCoupe = fd;
    return vrai(fd, tampon, static_cast<size_t>(etat.st_size / 2) < taille ? etat.st_size / 2 : taille, 0);
  }
  return vrai(fd, tampon, taille, position);
}

extern "C" ssize_t pread64(int fd, void* tampon, size_t taille, off_t position) __attribute__((alias("pread")));

/* ==== What a lock's directory holds when it is let go ==== */

namespace {

// The descriptors that hold a record lock the program took.
bool verrouille[kDescripteurs] = {};

// Appends to DRIVE_ESTALE_RELACHES the line for the lock open as `fd`.
void noterRelache(int fd) {
  const char* journal = std::getenv("DRIVE_ESTALE_RELACHES");
  if (journal == nullptr || !suivi(fd) || !verrouille[fd]) return;
  verrouille[fd] = false;
  char lien[64];
  char chemin[4096];
  std::snprintf(lien, sizeof lien, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(lien, chemin, sizeof chemin - 1);
  if (n <= 0) return;
  chemin[n] = '\0';
  char ligne[16384];
  int l = std::snprintf(ligne, sizeof ligne, "%s:", chemin);
  if (char* barre = std::strrchr(chemin, '/')) *barre = '\0';
  if (DIR* d = opendir(chemin)) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && l < static_cast<int>(sizeof ligne))
        l += std::snprintf(ligne + l, sizeof ligne - l, " %s", e->d_name);
    closedir(d);
  }
  if (std::FILE* f = std::fopen(journal, "a")) {
    std::fprintf(f, "%s\n", ligne);
    std::fclose(f);
  }
}

using Fcntl = int (*)(int, int, ...);

int fcntlNote(int fd, int commande, void* argument) {
  static const Fcntl vrai = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl"));
  const bool verrou = commande == F_SETLK || commande == F_SETLKW;
  const int genre = verrou ? static_cast<struct flock*>(argument)->l_type : F_UNLCK;
  if (verrou && genre == F_UNLCK) noterRelache(fd);
  const int r = vrai(fd, commande, argument);
  if (verrou && r == 0 && genre == F_WRLCK && suivi(fd)) verrouille[fd] = true;
  return r;
}

}  // namespace

extern "C" int fcntl(int fd, int commande, ...) {
  va_list arguments;
  va_start(arguments, commande);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fcntlNote(fd, commande, argument);
}

// The same on this 64-bit C library, under its other name.
extern "C" int fcntl64(int fd, int commande, ...) __attribute__((alias("fcntl")));

using Close = int (*)(int);

extern "C" int close(int fd) {
  static const Close vrai = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  noterRelache(fd);
  if (suivi(fd)) disparus[fd] = false;
  return vrai(fd);
}
