#include "balayage.hpp"

#include <cmath>
#include <cstdint>

namespace {

bool estBlanc(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool estChiffre(int c) { return c >= '0' && c <= '9'; }

// Skips white space; returns the first other character, or EOF.
int sauterBlancs(std::FILE* flux) {
  int c;
  do c = std::getc(flux);
  while (estBlanc(c));
  return c;
}

}  // namespace

Lu lireEntierDans(std::FILE* flux, int& valeur) {
  int c = sauterBlancs(flux);
  if (c == EOF) return Lu::fin;
  const bool negatif = c == '-';
  if (c == '-' || c == '+') c = std::getc(flux);
  if (!estChiffre(c)) {
    if (c != EOF) std::ungetc(c, flux);
    return Lu::refus;
  }
  // Past 2^31 the digits are still consumed, as the conversion would.
  constexpr std::int64_t limite = std::int64_t{1} << 31;
  std::int64_t absolu = 0;
  for (; estChiffre(c); c = std::getc(flux))
    if (absolu <= limite) absolu = absolu * 10 + (c - '0');
  if (c != EOF) std::ungetc(c, flux);
  if (absolu > (negatif ? limite : limite - 1)) return Lu::refus;
  valeur = static_cast<int>(negatif ? -absolu : absolu);
  return Lu::valeur;
}

Lu lireReelDans(std::FILE* flux, float& valeur) {
  float lu = 0.0f;
  const int n = std::fscanf(flux, "%f", &lu);
  if (n == EOF) return Lu::fin;
  if (n != 1 || !std::isfinite(lu)) return Lu::refus;
  valeur = lu;
  return Lu::valeur;
}

Lu lireDoubleDans(std::FILE* flux, double& valeur) {
  double lu = 0.0;
  const int n = std::fscanf(flux, "%lf", &lu);
  if (n == EOF) return Lu::fin;
  if (n != 1 || !std::isfinite(lu)) return Lu::refus;
  valeur = lu;
  return Lu::valeur;
}

bool finDeFlux(std::FILE* flux) {
  const int c = sauterBlancs(flux);
  if (c == EOF) return true;
  std::ungetc(c, flux);
  return false;
}

std::size_t lireMotDans(std::FILE* flux, char* mot, std::size_t taille) {
  std::size_t longueur = 0;
  int c = sauterBlancs(flux);
  for (; c != EOF && !estBlanc(c); c = std::getc(flux), ++longueur)
    if (longueur + 1 < taille) mot[longueur] = static_cast<char>(c);
  if (c != EOF) std::ungetc(c, flux);
  if (taille > 0) mot[longueur < taille ? longueur : taille - 1] = '\0';
  return longueur;
}
