// A client of a network file system, on one machine: preloaded into the
// program (LD_PRELOAD), it makes openat(2) of one file answer ESTALE, as a
// network client answers for a file that another client replaced, or
// EEXIST, as GlusterFS's client answers the second of two clients that
// create one file at once. The environment says which file and when:
//
//   DRIVE_ESTALE_NOM     the file's name ("client.txt"); unset: nothing fails
//   DRIVE_ESTALE_APRES   how many openings of it succeed first (default 0)
//   DRIVE_ESTALE_FOIS    how many fail then (default 1; -1: every one)
//   DRIVE_ESTALE_ERREUR  "EEXIST" for the create; otherwise ESTALE
//
// For ESTALE, only openings without O_CREAT, O_PATH or write access count:
// those that the program makes to read a data file, at a load and under a
// save's lock. For EEXIST, only openings with O_CREAT: a lock's creation.
//
// It can also make every directory look as if it were on a network file
// system, and that file system's server answer that a name the client still
// shows names nothing any more:
//
//   DRIVE_ESTALE_RESEAU       "1": statfs(2) says FUSE, whatever the file
//                             system
//   DRIVE_ESTALE_LIENS_PERDUS how many hard links, from the first, fail with
//                             ENOENT (-1: every one)
//   DRIVE_ESTALE_LIENS_FIXES  "1": fstat(2) and fstatat(2) show every file
//                             with one link, whatever links it has, as
//                             sshfs and MooseFS clients do
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int nombre(const char* variable, int defaut) {
  const char* texte = std::getenv(variable);
  return texte != nullptr && *texte != '\0' ? std::atoi(texte) : defaut;
}

bool creation() {
  const char* erreur = std::getenv("DRIVE_ESTALE_ERREUR");
  return erreur != nullptr && std::strcmp(erreur, "EEXIST") == 0;
}

bool perime(const char* chemin, int drapeaux) {
  const char* nom = std::getenv("DRIVE_ESTALE_NOM");
  if (nom == nullptr || chemin == nullptr) return false;
  if (creation() ? (drapeaux & O_CREAT) == 0 : (drapeaux & (O_CREAT | O_PATH | O_WRONLY | O_RDWR)) != 0) return false;
  const char* barre = std::strrchr(chemin, '/');
  if (std::strcmp(barre != nullptr ? barre + 1 : chemin, nom) != 0) return false;
  static int vus = 0;
  ++vus;
  const int apres = nombre("DRIVE_ESTALE_APRES", 0), fois = nombre("DRIVE_ESTALE_FOIS", 1);
  return vus > apres && (fois < 0 || vus <= apres + fois);
}

using Openat = int (*)(int, const char*, int, ...);

int ouvrir(int dossier, const char* chemin, int drapeaux, mode_t mode) {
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
