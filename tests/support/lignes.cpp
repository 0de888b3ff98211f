#include "support/lignes.hpp"

#include <cstdio>
#include <cstdlib>

namespace e2e {

std::string euros(long cents) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%s%ld.%02ld", cents < 0 ? "-" : "", std::labs(cents) / 100,
                std::labs(cents) % 100);
  return texte;
}

std::string ligne(const Article& a) {
  return "\t " + std::to_string(a.ref) + "\t  " + euros(a.poids) + "\t " + euros(a.volume) + "\t " + euros(a.prix) +
         "\n";
}

std::string ligne(const Client& c) {
  return std::to_string(c.num) + " " + euros(c.cagnotte) + " " + std::to_string(c.etat) + "\n";
}

}  // namespace e2e
