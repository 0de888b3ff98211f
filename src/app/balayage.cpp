#include "balayage.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

namespace {

int minuscule(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
bool estHexa(int c) { return estChiffre(c) || (minuscule(c) >= 'a' && minuscule(c) <= 'f'); }
bool estSeparateur(int c, Separateur s) { return c == '.' || (s == Separateur::pointOuVirgule && c == ','); }

// Takes the letters of `suite`, in either case, onto `texte`. False when the
// stream ends or another character comes; that one is consumed, as the C
// library's conversion consumes it.
bool suiteDuMot(std::FILE* flux, std::string_view suite, std::string& texte) {
  for (const char attendue : suite) {
    const int c = std::getc(flux);
    if (c == EOF || minuscule(c) != attendue) return false;
    texte += static_cast<char>(c);
  }
  return true;
}

// "inf" or "infinity", after its "i"; one character past "inf" is given back.
bool motInfini(std::FILE* flux, std::string& texte) {
  if (!suiteDuMot(flux, "nf", texte)) return false;
  const int c = std::getc(flux);
  if (minuscule(c) != 'i') {
    if (c != EOF) std::ungetc(c, flux);
    return true;
  }
  texte += static_cast<char>(c);
  return suiteDuMot(flux, "nity", texte);
}

// Collects in `texte` the characters that the conversion of a real takes,
// with a point for the separator: the longest run that may begin a real,
// the first character that cannot continue it left unread. `refus` when no
// real can come of them (a lone sign or point, "0x", a word begun).
Lu collecterReel(std::FILE* flux, Separateur separateur, std::string& texte) {
  texte.clear();
  int c = sauterBlancs(flux);
  if (c == EOF) return Lu::fin;
  std::size_t signe = 0;
  if (c == '-' || c == '+') {
    texte += static_cast<char>(c);
    signe = 1;
    if ((c = std::getc(flux)) == EOF) return Lu::refus;
  }
  if (minuscule(c) == 'n' || minuscule(c) == 'i') {
    texte += static_cast<char>(c);
    const bool mot = minuscule(c) == 'n' ? suiteDuMot(flux, "an", texte) : motInfini(flux, texte);
    return mot ? Lu::valeur : Lu::refus;
  }
  bool hexa = false, chiffre = false, separe = false, exposant = false;
  if (c == '0') {
    texte += '0';
    c = std::getc(flux);
    hexa = minuscule(c) == 'x';
    chiffre = !hexa;
    if (hexa) {
      texte += static_cast<char>(c);
      c = std::getc(flux);
    }
  }
  const char marque = hexa ? 'p' : 'e';
  for (;; c = std::getc(flux)) {
    if (estChiffre(c) || (hexa && !exposant && estHexa(c))) {
      texte += static_cast<char>(c);
      chiffre = true;
    } else if (exposant && texte.back() == marque && (c == '-' || c == '+')) {
      texte += static_cast<char>(c);
    } else if (chiffre && !exposant && minuscule(c) == marque) {
      texte += marque;
      exposant = separe = true;  // no separator in an exponent
    } else if (!separe && estSeparateur(c, separateur)) {
      texte += '.';
      separe = true;
    } else {
      if (c != EOF) std::ungetc(c, flux);
      break;
    }
  }
  const bool vide = texte.size() == signe || (hexa && texte.size() == signe + 2);
  return vide ? Lu::refus : Lu::valeur;
}

// All the scanner keeps between calls: the text of the real being read,
// kept from one read to the next to spare an allocation per read.
struct Balayage {
  std::string texteReel;
};
Balayage balayage;

template <class Reel>
Lu lireReel(std::FILE* flux, Reel& valeur, Separateur separateur, Reel (*convertir)(const char*, char**)) {
  const Lu lu = collecterReel(flux, separateur, balayage.texteReel);
  if (lu != Lu::valeur) return lu;
  char* fin = nullptr;
  const Reel converti = convertir(balayage.texteReel.c_str(), &fin);
  // Only the characters that make a real count: "1e" is 1.
  if (fin == balayage.texteReel.c_str() || !std::isfinite(converti)) return Lu::refus;
  valeur = converti;
  return Lu::valeur;
}

}  // namespace

Lu lireReelDans(std::FILE* flux, float& valeur, Separateur separateur) {
  return lireReel<float>(flux, valeur, separateur, std::strtof);
}

Lu lireDoubleDans(std::FILE* flux, double& valeur, Separateur separateur) {
  return lireReel<double>(flux, valeur, separateur, std::strtod);
}

void passerMarqueOrdre(std::FILE* flux) {
  constexpr unsigned char kMarque[] = {0xEF, 0xBB, 0xBF};
  // A file without a mark is read on from where its first byte was put
  // back: seeking would throw the stream's buffer away and read it again.
  const long debut = std::ftell(flux);
  const int premier = std::getc(flux);
  if (premier == EOF) return;
  if (premier != kMarque[0]) {
    std::ungetc(premier, flux);
    return;
  }
  unsigned char lu[sizeof kMarque - 1];
  if (std::fread(lu, 1, sizeof lu, flux) == sizeof lu && std::memcmp(lu, kMarque + 1, sizeof lu) == 0) return;
  if (debut >= 0) std::fseek(flux, debut, SEEK_SET);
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
