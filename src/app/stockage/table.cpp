#include "table.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <unistd.h>

#include "../balayage.hpp"

bool NumerosNonLus::contient(int valeur) const { return std::binary_search(valeurs.begin(), valeurs.end(), valeur); }

void releverNumeros(std::FILE* flux, long reste, NumerosNonLus& numeros) {
  std::vector<int>& valeurs = numeros.valeurs;
  valeurs.clear();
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
    if (n > 0 && n < sizeof champ && erreur == std::errc{} && fin == champ + n) valeurs.push_back(valeur);
    while (c != EOF && c != '\n') c = std::getc(flux);
    if (c == '\n') c = std::getc(flux);
  }
  std::sort(valeurs.begin(), valeurs.end());
  valeurs.erase(std::unique(valeurs.begin(), valeurs.end()), valeurs.end());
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
