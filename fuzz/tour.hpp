// One round of the --parallele mode: a fresh well-formed shop, and two to
// eight random customer visits and manager sessions started together on it.
// Each is held once it has loaded its tables and done part of its work,
// then all are released to finish and save. A round keeps to what can be
// foretold exactly whatever order the saves come in: prices are whole
// tenths of a euro (every credit is a whole number of cents), each article
// is changed by one manager at most, new keys are never shared. What the
// order decides (whether a visit's deduction is made, when several visits
// of a customer spend its kitty at once) each visit says on its output.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/dossier.hpp"
#include "support/lignes.hpp"
#include "support/parallele.hpp"

namespace fuzz {

using e2e::Article;
using e2e::Client;

struct Session {
  bool visite = false;
  int client = 0;       // a visit's customer
  long credit = 0;      // what the visit credits to it, in cents, when it pays
  bool budget = false;  // whether the visit sets a budget, which the cart may pass
  long deduction = -1;  // the amount it asks the kitty for at the checkout, in cents; -1: none
  // Over its budget, the amount it types when the first is refused for want
  // of a kitty that still covers the excess: the excess, in cents; -1: none.
  long repli = -1;
  e2e::Script script;
};

struct Tour {
  std::vector<Article> articles;
  std::vector<Client> clients;
  e2e::Fichiers fichiers;
  std::vector<Session> sessions;
  // What the managers do, all of them together.
  std::vector<Article> articlesAjoutes;
  std::vector<int> clientsAjoutes;
  std::set<int> articlesSupprimes, clientsSupprimes, cartesBasculees;
  std::map<int, Article> modifies;
  // Whether the managers are released first, and the visits once they have
  // all ended; otherwise every session is released at once.
  bool gestionsDAbord = false;
};

// The round of seed `graine`; the same on any machine.
Tour genererTour(unsigned long long graine);

}  // namespace fuzz
