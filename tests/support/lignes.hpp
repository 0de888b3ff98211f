// Rows of the two table files as the program writes them, from values in
// cents, for checks that foretell a file to the byte: whole cents print
// exactly, so a row is known before the program writes it.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Article {
  int ref;
  long poids, volume, prix;  // in cents
};
struct Client {
  int num;
  long cagnotte;  // in cents
  int etat;
};

// An amount in cents as "%.2f" prints it ("-0.05", "12.50").
std::string euros(long cents);

// "\t %d\t  %.2f\t %.2f\t %.2f\n" and "%d %.2f %d\n".
std::string ligne(const Article& a);
std::string ligne(const Client& c);

// The rows of a customer file in the writer's layout, in order, up to the
// first line that is not one ("%d %.2f %d\n").
std::vector<Client> clientsDe(const std::string& fichier);

// The shop of the rounds of forty visits and six managers at once: twenty
// articles (101 to 120), and thirty customers, of whom the visits go to 1
// to 20 (17 to 20 suspended), the managers delete 21 to 26 and nobody
// touches 27 to 30. Every column differs from row to row.
std::vector<Article> catalogueVingt();
std::vector<Client> trenteClients();

// One row per element, in order.
template <class Ligne>
std::vector<std::string> lignes(const std::vector<Ligne>& v) {
  std::vector<std::string> r;
  r.reserve(v.size());
  for (const auto& x : v) r.push_back(ligne(x));
  return r;
}

}  // namespace e2e
