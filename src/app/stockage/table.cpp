#include "table.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <unistd.h>

#include "../balayage.hpp"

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

// The directory is reached first and the file from it, so that the
// directory told is the one the file was read from, whatever is renamed
// meanwhile.
std::FILE* ouvrirTable(const char* chemin, std::optional<IdentiteDossier>& dossier, Echec& echec) {
  const int fd = ouvrirDonnee(chemin, echec, &dossier);
  if (fd < 0) return nullptr;
  std::FILE* flux = fdopen(fd, "r");
  if (flux == nullptr) {
    noterEchec(echec, errno);
    close(fd);
    return nullptr;
  }
  passerMarqueOrdre(flux);
  return flux;
}
