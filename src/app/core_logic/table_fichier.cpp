/*
 * Opens table files, gathers the keys that lead the lines a load could not take in, and turns the
 * result of a walk into messages and a count. A load goes through ouvrirTable, then the walk,
 * whose offset releverNumeros starts from, then bilanChargement. ouvrirPourConsulter serves a mere
 * look at a file.
 */
#include "table_fichier.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // from_chars takes no leading plus, so it is skipped: "+7" gives 7, while "+-7" keeps its plus
    // and is refused.
    const char* debut = n > 1 && champ[0] == '+' && champ[1] != '-' ? champ + 1 : champ;
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(debut, champ + n, valeur);
    // A field of 16 characters or more leaves n at 16 and is dropped, not read cut short; "12a" is
    // dropped because parsing stops before its end.
    if (n > 0 && n < sizeof champ && erreur == std::errc{} && fin == champ + n && numeros.nb < NumerosNonLus::kCapacite)
      numeros.numero[numeros.nb++] = valeur;
    while (c != EOF && c != '\n') c = std::getc(flux);
    if (c == '\n') c = std::getc(flux);
  }
}

// The directory is reached first and the file from it, so that the
// directory told is the one the file was read from, whatever is renamed
// meanwhile.
std::FILE* ouvrirTable(const char* chemin, std::optional<IdentiteDossier>& dossier) {
  int d = -1;
  const int fd = ouvrirDonnee(chemin, &d);
  std::FILE* flux = fd >= 0 ? fdopen(fd, "r") : nullptr;
  // Kept here because the closing and directory calls below may change errno before perror reports
  // it.
  const int erreur = errno;
  if (fd >= 0 && flux == nullptr) close(fd);
  dossier.reset();
  if (d >= 0) {
    dossier = dossierOuvert(d);
    close(d);
  }
  if (flux != nullptr) {
    passerMarqueOrdre(flux);
    return flux;
  }
  errno = erreur;
  std::perror("fopen");
  direRefusLecture(chemin);
  return nullptr;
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

std::FILE* ouvrirPourConsulter(const char* chemin) {
  Patience cache;
  int fd;
  while ((fd = open(chemin, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ESTALE && patienter(cache)) {
  }
  if (fd < 0) return nullptr;
  struct stat etat {};
  // Tested on the open descriptor, so the file checked is the one read, even if the path is
  // renamed meanwhile.
  std::FILE* flux = fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode) ? fdopen(fd, "r") : nullptr;
  if (flux == nullptr) {
    close(fd);
    return nullptr;
  }
  passerMarqueOrdre(flux);
  return flux;
}
