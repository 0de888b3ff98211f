#include "format.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "rapport.hpp"

namespace fuzz {

namespace {

/* ==== Bytes ==== */

bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool estChiffre(char c) { return c >= '0' && c <= '9'; }
bool estHexa(char c) { return estChiffre(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool estLettre(char c, char minuscule) { return c == minuscule || c == minuscule - 'a' + 'A'; }

// A position in a file's bytes; reads past the end see '\0'.
struct Curseur {
  const std::string& s;
  std::size_t p = 0;

  bool fin() const { return p >= s.size(); }
  char ici(std::size_t decalage = 0) const { return p + decalage < s.size() ? s[p + decalage] : '\0'; }
  // Consumes `c` when it comes next.
  bool prendre(char c) {
    if (fin() || s[p] != c) return false;
    ++p;
    return true;
  }
  // Consumes the bytes that `garder` accepts; returns how many.
  template <class Test>
  std::size_t tant(Test garder) {
    const std::size_t debut = p;
    while (!fin() && garder(s[p])) ++p;
    return p - debut;
  }
  void sauterBlancs() { tant(estBlanc); }
};

/* ==== The fields of a record, as the loader's formats read them ==== */

// "%d": white space, a sign, digits, all of them consumed; a value outside
// 32 bits is no value.
bool entier(Curseur& k, int& valeur) {
  k.sauterBlancs();
  const bool negatif = k.ici() == '-';
  if (k.ici() == '-' || k.ici() == '+') ++k.p;
  std::int64_t absolu = 0;
  const std::size_t debut = k.p;
  for (; estChiffre(k.ici()); ++k.p)
    if (absolu <= INT64_C(1) << 31) absolu = absolu * 10 + (k.ici() - '0');
  if (k.p == debut || absolu > (negatif ? INT64_C(1) << 31 : (INT64_C(1) << 31) - 1)) return false;
  valeur = static_cast<int>(negatif ? -absolu : absolu);
  return true;
}

// The digits of a mantissa, with at most one radix point among them:
// whether there was a digit, or at least a point.
template <class Test>
std::size_t mantisse(Curseur& k, Test chiffre, bool& point) {
  std::size_t n = k.tant(chiffre);
  point = k.prendre('.');
  if (point) n += k.tant(chiffre);
  return n;
}

// An exponent mark, its sign and its digits. The C library's scanf takes
// the mark, and a sign after it, even with no digit after them ("1e" reads
// as 1): so does this.
void exposant(Curseur& k, char marque) {
  if (!estLettre(k.ici(), marque)) return;
  ++k.p;
  if (k.ici() == '+' || k.ici() == '-') ++k.p;
  k.tant(estChiffre);
}

// "%f" yielding a finite value: white space, a sign, then a decimal or a
// hexadecimal ("0x") number with an optional exponent, as the C library's
// scanf reads it. An infinity or a NaN (in any case) is no value, and
// neither is a number too large for a single-precision real.
bool reel(Curseur& k) {
  k.sauterBlancs();
  const std::size_t debut = k.p;
  if (k.ici() == '+' || k.ici() == '-') ++k.p;
  if (estLettre(k.ici(), 'i') || estLettre(k.ici(), 'n')) return false;
  bool point = false;
  if (k.ici() == '0' && estLettre(k.ici(1), 'x')) {
    k.p += 2;
    // "0x" and a point alone read as 0; "0x" alone is no number.
    if (mantisse(k, estHexa, point) == 0 && !point) return false;
    exposant(k, 'p');
  } else {
    if (mantisse(k, estChiffre, point) == 0) return false;
    exposant(k, 'e');
  }
  const std::string texte = k.s.substr(debut, k.p - debut);
  return std::isfinite(std::strtof(texte.c_str(), nullptr));
}

// One record of `table` at `k`; false when it does not yield all its values.
bool enregistrement(Table table, Curseur& k, Cles& c) {
  if (!entier(k, c.cle)) return false;
  if (table == Table::articles) return reel(k) && reel(k) && reel(k);
  return reel(k) && entier(k, c.etat);
}

/* ==== The rows the writer writes ==== */

// "%d" as printf writes it.
bool entierEcrit(Curseur& k, int& valeur) {
  const std::size_t debut = k.p;
  k.prendre('-');
  if (k.tant(estChiffre) == 0 || k.p - debut > 11) return false;
  const long long v = std::strtoll(k.s.c_str() + debut, nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  valeur = static_cast<int>(v);
  return true;
}

// "%.2f" of a finite value as printf writes it: "-?digits.dd".
bool deuxDecimales(Curseur& k) {
  k.prendre('-');
  if (k.tant(estChiffre) == 0 || !k.prendre('.')) return false;
  return k.tant(estChiffre) == 2;
}

bool litteral(Curseur& k, const char* texte) {
  for (; *texte != '\0'; ++texte)
    if (!k.prendre(*texte)) return false;
  return true;
}

bool ligneEcrite(Table table, Curseur& k, Cles& c) {
  if (table == Table::articles)
    return litteral(k, "\t ") && entierEcrit(k, c.cle) && litteral(k, "\t  ") && deuxDecimales(k) &&
           litteral(k, "\t ") && deuxDecimales(k) && litteral(k, "\t ") && deuxDecimales(k) && litteral(k, "\n");
  return entierEcrit(k, c.cle) && litteral(k, " ") && deuxDecimales(k) && litteral(k, " ") && entierEcrit(k, c.etat) &&
         litteral(k, "\n");
}

// The rows of `lignes`, each in the writer's format; what is wrong, or "".
std::string lireLignesEcrites(Table table, const std::string& lignes, std::vector<Cles>& cles) {
  Curseur k{lignes};
  while (!k.fin()) {
    const std::size_t debut = k.p;
    Cles c;
    if (!ligneEcrite(table, k, c)) {
      const std::size_t fin = lignes.find('\n', debut);
      return "row " + std::to_string(cles.size() + 1) + " is not in the writer's format: " +
             echappe(lignes.substr(debut, fin == std::string::npos ? std::string::npos : fin + 1 - debut), 200);
    }
    cles.push_back(c);
  }
  return "";
}

}  // namespace

Lecture lire(Table table, const std::string& contenu) {
  Lecture l;
  Curseur k{contenu};
  for (;;) {
    k.sauterBlancs();
    if (k.fin()) return l;
    const std::size_t debut = k.p;
    Cles c;
    if (!enregistrement(table, k, c) || l.lignes.size() == kCapacite) {
      l.reste = debut;
      return l;
    }
    l.lignes.push_back(c);
  }
}

std::string verifierTable(Table table, const std::string& nouveau, const std::string* ancien, bool visite) {
  const Lecture avant = ancien == nullptr ? Lecture{} : lire(table, *ancien);
  const std::string reste = avant.reste == std::string::npos ? "" : ancien->substr(avant.reste);
  if (!nouveau.ends_with(reste)) return "the unread part of the old file is not kept byte for byte at its end";
  std::vector<Cles> ecrites;
  std::string faute = lireLignesEcrites(table, nouveau.substr(0, nouveau.size() - reste.size()), ecrites);
  if (!faute.empty()) return faute;
  if (ecrites.size() > kCapacite) return std::to_string(ecrites.size()) + " rows, more than a table holds";
  if (!visite) return "";
  if (ecrites.size() != avant.lignes.size())
    return std::to_string(ecrites.size()) + " rows after a visit that loaded " + std::to_string(avant.lignes.size());
  for (std::size_t i = 0; i < ecrites.size(); ++i)
    if (!(ecrites[i] == avant.lignes[i]))
      return "a visit changed the number or the card state of row " + std::to_string(i + 1);
  return "";
}

std::string verifierMdp(const std::string& contenu) {
  Curseur k{contenu};
  const std::size_t mot = k.tant([](char c) { return !estBlanc(c); });
  if (mot == 0 || mot > 20) return "the password is not a word of 1 to 20 bytes";
  if (!k.prendre(' ')) return "no blank after the password";
  int decalage = 0;
  if (k.ici() == '-' || !entierEcrit(k, decalage) || !k.fin())
    return "the shift is not a number of 0 or more alone at the end of the file";
  return "";
}

}  // namespace fuzz
