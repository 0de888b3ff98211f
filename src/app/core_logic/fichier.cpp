#include "fichier.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* ==== Walking a table file ==== */

std::FILE* ouvrirTable(const char* chemin) {
  std::FILE* flux = std::fopen(chemin, "r");
  if (flux == nullptr) std::perror("fopen");
  return flux;
}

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

// Removes what a failed save left, keeping the errno of the failure.
void nettoyer(Sauvegarde& s) {
  const int erreur = errno;
  if (s.sortie != nullptr) std::fclose(s.sortie);
  if (s.temporaire[0] != '\0') unlink(s.temporaire);
  if (s.ancien != nullptr) std::fclose(s.ancien);
  s.sortie = s.ancien = nullptr;
  errno = erreur;
}

// The temporary file, created anew; one left by a killed save is replaced.
int creerTemporaire(const char* nom, mode_t mode) {
  int fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST && unlink(nom) == 0) fd = open(nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  return fd;
}

// Opens the old file and finds the part of it to keep.
bool lireAncien(Sauvegarde& s, TrouverReste trouverReste) {
  s.ancien = std::fopen(s.chemin, "r");
  if (s.ancien == nullptr) return false;
  if (!trouverReste(s.ancien, s.reste) || std::ferror(s.ancien)) {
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
  char bloc[4096];
  std::size_t n;
  while ((n = std::fread(bloc, 1, sizeof bloc, s.ancien)) > 0)
    if (std::fwrite(bloc, 1, n, s.sortie) != n) return false;
  return std::ferror(s.ancien) == 0;
}

// Makes the rename itself durable; the new content is already in place.
void synchroniserDossier(const char* chemin) {
  char dossier[256];
  std::snprintf(dossier, sizeof dossier, "%s", chemin);
  char* barre = std::strrchr(dossier, '/');
  if (barre == nullptr) std::strcpy(dossier, ".");
  else *barre = '\0';
  const int fd = open(dossier, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool commencerSauvegarde(Sauvegarde& s, mode_t modeNeuf, TrouverReste trouverReste) {
  s.temporaire[0] = '\0';
  errno = 0;
  struct stat etat;
  const bool existe = stat(s.chemin, &etat) == 0;
  if (!existe && errno != ENOENT) return false;
  if (existe && !S_ISREG(etat.st_mode)) {
    errno = S_ISDIR(etat.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  errno = 0;
  if (existe && trouverReste != nullptr && !lireAncien(s, trouverReste)) {
    nettoyer(s);
    return false;
  }
  const int n = std::snprintf(s.temporaire, sizeof s.temporaire, "%s.tmp", s.chemin);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof s.temporaire) {
    s.temporaire[0] = '\0';
    errno = ENAMETOOLONG;
    nettoyer(s);
    return false;
  }
  const int fd = creerTemporaire(s.temporaire, existe ? etat.st_mode & 07777 : modeNeuf);
  if (fd < 0) {
    s.temporaire[0] = '\0';
    nettoyer(s);
    return false;
  }
  if ((existe && fchmod(fd, etat.st_mode & 07777) != 0) || (s.sortie = fdopen(fd, "w")) == nullptr) {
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
  if (ferme != 0 || std::rename(s.temporaire, s.chemin) != 0) {
    nettoyer(s);
    return false;
  }
  s.temporaire[0] = '\0';
  nettoyer(s);
  synchroniserDossier(s.chemin);
  return true;
}

void abandonnerSauvegarde(Sauvegarde& s) {
  if (errno == 0) errno = EIO;
  nettoyer(s);
}
