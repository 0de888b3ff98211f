/*
 * Turns amounts kept in whole cents into table rows and parses customer rows back into values. The
 * parser relies on the printer: it reprints each row it has read and stops at the first
 * difference.
 */
#include "support/lignes.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {

std::string euros(long cents) {
  char texte[32];
  // The sign is printed apart because -5 / 100 is 0 and would lose it: -5 gives "-", 0 and 05, so
  // "-0.05".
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

std::vector<Client> clientsDe(const std::string& fichier) {
  std::vector<Client> clients;
  std::istringstream lignes(fichier);
  for (std::string texte; std::getline(lignes, texte);) {
    Client c{};
    long entiers = 0;
    unsigned centimes = 0;
    char signe[2] = {};
    int lu = 0;
    const bool negatif = std::sscanf(texte.c_str(), "%d %1[-]", &c.num, signe) == 2;
    const char* format = negatif ? "%d -%ld.%2u %d%n" : "%d %ld.%2u %d%n";
    if (std::sscanf(texte.c_str(), format, &c.num, &entiers, &centimes, &c.etat, &lu) != 4 ||
        static_cast<std::size_t>(lu) != texte.size())
      break;
    c.cagnotte = (negatif ? -1 : 1) * (entiers * 100 + centimes);
    // Reprinting catches what sscanf lets through: "7 1.5 0" parses as 105 cents, prints back as
    // "1.05", and ends the reading.
    if (ligne(c) != texte + "\n") break;
    clients.push_back(c);
  }
  return clients;
}

std::vector<Article> catalogueVingt() {
  std::vector<Article> v;
  v.reserve(20);
  // 7 and 23 share no factor, so the twenty prices differ, from 30 to 250 cents.
  for (int i = 0; i < 20; ++i) v.push_back({101 + i, 50 + 25L * i, 100 + 10L * i, 10L * (3 + (i * 7) % 23)});
  return v;
}

std::vector<Client> trenteClients() {
  std::vector<Client> v;
  for (int i = 1; i <= 30; ++i) v.push_back({i, (137L * i) % 5000, i >= 17 && i <= 20 ? 1 : 0});
  return v;
}

}  // namespace e2e
