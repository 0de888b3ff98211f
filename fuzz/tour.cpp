#include "tour.hpp"

#include <algorithm>
#include <utility>

#include "alea.hpp"
#include "format.hpp"

namespace fuzz {

namespace {

// Each random draw is a statement of its own, or an element of a braced
// list, so that the order of the draws does not depend on the compiler.

// An amount as a person may type it or a hand-edited file hold it: "12",
// "12.5" or "12.50" for the same value.
std::string montant(Alea& a, long cents) {
  if (cents % 100 == 0 && chance(a, 0.3)) return std::to_string(cents / 100);
  if (cents % 10 == 0 && chance(a, 0.3)) return std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10);
  return e2e::euros(cents);
}
std::string blanc(Alea& a) { return parmi(a, std::vector<std::string>{" ", " ", "\t", "  ", " \t"}); }

// A row as a hand-edited file may hold it: any white space between the
// fields, amounts with fewer decimals.
std::string rangLibre(Alea& a, const std::vector<std::string>& champs) {
  std::string r = champs[0];
  for (std::size_t i = 1; i < champs.size(); ++i) {
    r += blanc(a);
    r += champs[i];
  }
  return r + "\n";
}
std::string rangLibre(Alea& a, const Article& x) {
  return rangLibre(a, {std::to_string(x.ref), montant(a, x.poids), montant(a, x.volume), montant(a, x.prix)});
}
std::string rangLibre(Alea& a, const Client& x) {
  return rangLibre(a, {std::to_string(x.num), montant(a, x.cagnotte), std::to_string(x.etat)});
}

// Splits `etapes` at a random step: those before go to the script's first
// part, before the hold; the others to its rest.
void tenir(Alea& a, const std::vector<std::string>& etapes, e2e::Script& script) {
  const std::size_t tenu = static_cast<std::size_t>(entre(a, 0, static_cast<int>(etapes.size())));
  for (std::size_t i = 0; i < etapes.size(); ++i) (i < tenu ? script.debut : script.suite) += etapes[i];
}

// The answer to the kitty question, and the amount: the balance the visit
// would see alone (`seul`), which another visit of the customer may have
// spent or raised meanwhile, a part of it or more than it. Over a budget
// (`exces` cents, -1 within it) the amount must cover the excess: the
// cart's total always does; one the kitty refuses is asked again while the
// kitty covers the excess, and the excess itself is then typed.
std::string deduction(Alea& a, Session& s, long seul, long total, long exces) {
  if (!chance(a, 0.6)) return "0\n";
  const int choix = entre(a, 0, 3);
  long cents = seul;
  if (choix == 1) cents = entre(a, 0, static_cast<int>(seul));
  if (choix == 2) cents = seul + entre(a, 1, 500);
  if (choix == 3) cents = total;
  if (s.budget) cents = std::max(cents, total);
  s.deduction = cents;
  if (exces > 0) s.repli = exces;
  return "1\n" + montant(a, cents) + "\n" + (exces > 0 ? e2e::euros(exces) + "\n" : "");
}

Session visite(Alea& a, const Tour& t) {
  Session s;
  s.visite = true;
  const Client& client = parmi(a, t.clients);
  s.client = client.num;
  s.budget = chance(a, 0.3);
  const long plafond = s.budget ? entre(a, 1, 4000) : 0;
  const std::string budget = s.budget ? "1\n" + montant(a, plafond) + "\n" : "0\n";
  s.script.debut = "2\n" + std::to_string(client.num) + "\n" + budget + "1000\n1000\n";
  std::vector<std::string> etapes;
  std::vector<std::pair<int, int>> panier;  // reference and quantity per line, as the program keeps them
  const auto prix = [&](int ref) {
    for (const auto& x : t.articles)
      if (x.ref == ref) return x.prix;
    return 0L;
  };
  const auto premiere = [&](int ref) {
    std::size_t i = 0;
    while (panier[i].first != ref) ++i;
    return i;
  };
  for (int n = entre(a, 0, 7); n > 0; --n) {
    const int choix = panier.empty() ? entre(a, 0, 2) : entre(a, 0, 7);
    if (choix == 0)
      etapes.push_back(chance(a, 0.5) ? "1\n" : "2\n");
    else if (choix <= 3) {
      const int ref = parmi(a, t.articles).ref, q = entre(a, 1, 5);
      etapes.push_back("3\n" + std::to_string(ref) + "\n" + std::to_string(q) + "\n");
      panier.emplace_back(ref, q);
      s.credit += prix(ref) / 10 * q;
    } else if (choix <= 5) {  // a change of quantity of the first line of a reference
      const int ref = parmi(a, panier).first, q = entre(a, 0, 5);
      etapes.push_back("5\n" + std::to_string(ref) + "\n" + std::to_string(q) + "\n");
      auto& l = panier[premiere(ref)];
      s.credit += prix(ref) / 10 * (q - l.second);
      l.second = q;
    } else if (choix == 6) {  // the removal of the first line of a reference
      const int ref = parmi(a, panier).first;
      etapes.push_back("4\n" + std::to_string(ref) + "\n");
      const std::size_t i = premiere(ref);
      s.credit -= prix(ref) / 10 * panier[i].second;
      panier.erase(panier.begin() + static_cast<long>(i));
    } else {
      etapes.push_back("6\n");
      for (const auto& [ref, q] : panier) s.credit -= prix(ref) / 10 * q;
      panier.clear();
    }
  }
  // Held anywhere between the end of the set-up and option 9.
  tenir(a, etapes, s.script);
  // Option 9 and the answer to the kitty question (a suspended card is not
  // asked it, nor is a cart whose excess the kitty cannot pay, and the
  // answer stays unread).
  long total = 0;
  for (const auto& [ref, q] : panier) total += prix(ref) * q;
  s.script.suite += "9\n" + deduction(a, s, client.cagnotte + s.credit, total, s.budget ? total - plafond : -1);
  return s;
}

// A manager session's steps, drawn one by one against its own tables.
class Gestion {
 public:
  Gestion(Alea& a, Tour& t, int& prochaineRef, int& prochainNum)
      : a_(a), t_(t), prochaineRef_(prochaineRef), prochainNum_(prochainNum) {
    for (const auto& x : t.articles) refs_.push_back(x.ref);
    for (const auto& x : t.clients) nums_.push_back(x.num);
  }

  // One menu choice with its answers; empty when the one drawn finds
  // nothing to work on.
  std::string etape() {
    switch (entre(a_, 0, 8)) {
      case 0: return parmi(a_, std::vector<std::string>{"1\n", "4\n"});
      case 1: return ajoutArticle();
      case 2: return suppressionArticle();
      case 3: return modificationArticle();
      case 4: return ajoutClient();
      case 5: return carte();
      case 6: return suppressionClient();
      case 7: return "2\n" + std::to_string(parmi(a_, refs_.empty() ? std::vector<int>{1} : refs_)) + "\n";
      default: return "3\n" + std::to_string(parmi(a_, nums_.empty() ? std::vector<int>{1} : nums_)) + "\n";
    }
  }

 private:
  static void retirer(std::vector<int>& v, int x) { v.erase(std::find(v.begin(), v.end(), x)); }

  // Weight, volume and price as typed, each on its line.
  std::string valeurs(const Article& x) {
    std::string s;
    for (const long cents : {x.poids, x.volume, x.prix}) s += montant(a_, cents) + "\n";
    return s;
  }
  Article nouvellesValeurs(int ref) { return {ref, entre(a_, 1, 3000), entre(a_, 1, 3000), 10L * entre(a_, 1, 80)}; }

  // One of `v` that `libre` accepts; false when there is none.
  template <class Libre>
  bool choisir(const std::vector<int>& v, Libre libre, int& choisi) {
    std::vector<int> libres;
    for (const int x : v)
      if (libre(x)) libres.push_back(x);
    if (libres.empty()) return false;
    choisi = parmi(a_, libres);
    return true;
  }
  // An article of the shop still in this session's table.
  bool articleDuMagasin(int& ref) {
    return choisir(
        refs_, [](int r) { return r < 1000; }, ref);
  }
  // A customer of the shop still in this session's table, whose card it has
  // not turned over.
  bool clientDuMagasin(int& num) {
    return choisir(
        nums_, [&](int k) { return k < 500 && !basculesIci_.count(k); }, num);
  }

  std::string ajoutArticle() {
    const Article x = nouvellesValeurs(prochaineRef_++);
    t_.articlesAjoutes.push_back(x);
    return "5\n" + std::to_string(x.ref) + "\n" + valeurs(x);
  }
  std::string suppressionArticle() {
    int ref = 0;
    if (!articleDuMagasin(ref)) return "";
    retirer(refs_, ref);
    t_.articlesSupprimes.insert(ref);
    return "6\n" + std::to_string(ref) + "\n";
  }
  // An article no other manager changes, and this one only once.
  std::string modificationArticle() {
    int ref = 0;
    if (!choisir(
            refs_, [&](int r) { return r < 1000 && !t_.modifies.count(r); }, ref))
      return "";
    const Article x = nouvellesValeurs(ref);
    t_.modifies[x.ref] = x;
    return "7\n" + std::to_string(x.ref) + "\n" + valeurs(x);
  }
  std::string ajoutClient() {
    const int num = prochainNum_++;
    nums_.push_back(num);
    t_.clientsAjoutes.push_back(num);
    return "8\n" + std::to_string(num) + "\n";
  }
  // The card of a customer of the shop, once per session; yes or no.
  std::string carte() {
    int num = 0;
    if (!clientDuMagasin(num)) return "";
    const bool oui = chance(a_, 0.8);
    basculesIci_.insert(num);
    if (oui) t_.cartesBasculees.insert(num);
    return "9\n" + std::to_string(num) + "\n" + (oui ? "0\n" : "1\n");
  }
  std::string suppressionClient() {
    int num = 0;
    if (!clientDuMagasin(num)) return "";
    const bool oui = chance(a_, 0.8);
    if (oui) {
      retirer(nums_, num);
      t_.clientsSupprimes.insert(num);
    }
    return "10\n" + std::to_string(num) + "\n" + (oui ? "0\n" : "1\n");
  }

  Alea& a_;
  Tour& t_;
  int& prochaineRef_;
  int& prochainNum_;
  std::vector<int> refs_, nums_;  // the session's own tables
  std::set<int> basculesIci_;
};

Session gestion(Alea& a, Tour& t, int& prochaineRef, int& prochainNum) {
  Session s;
  Gestion g(a, t, prochaineRef, prochainNum);
  std::vector<std::string> etapes;
  for (int n = entre(a, 0, 7); n > 0; --n)
    if (std::string e = g.etape(); !e.empty()) etapes.push_back(std::move(e));
  s.script.debut = "1\ndrive\n";
  tenir(a, etapes, s.script);
  s.script.suite += "12\n";
  return s;
}

}  // namespace

Tour genererTour(unsigned long long graine) {
  Alea a(graine);
  Tour t;
  std::set<int> pris;
  for (int n = entre(a, 1, 30); n > 0; --n) {
    int ref;
    do ref = entre(a, 1, 999);
    while (!pris.insert(ref).second);
    t.articles.push_back({ref, entre(a, 0, 3000), entre(a, 0, 3000), 10L * entre(a, 1, 60)});
  }
  pris.clear();
  // Few customers now and then, so that visits and managers meet on them.
  for (int n = chance(a, 0.4) ? entre(a, 1, 4) : entre(a, 5, 15); n > 0; --n) {
    int num;
    do num = entre(a, 1, 499);
    while (!pris.insert(num).second);
    // A kitty of at least a cent: an addition taken back leaves a few
    // billionths of a euro either way, which a kitty of 0 prints as -0.00.
    t.clients.push_back({num, entre(a, 1, 9999), chance(a, 0.8) ? 0 : 1});
  }
  std::string articles, clients;
  for (const auto& x : t.articles) articles += chance(a, 0.5) ? ligne(x) : rangLibre(a, x);
  for (const auto& x : t.clients) clients += chance(a, 0.5) ? ligne(x) : rangLibre(a, x);
  t.fichiers = {{kArticles, articles}, {kClients, clients}, {kMdp, "drive 0"}};

  int prochaineRef = 1000, prochainNum = 500;
  for (int n = entre(a, 2, 8); n > 0; --n)
    t.sessions.push_back(chance(a, 0.65) ? visite(a, t) : gestion(a, t, prochaineRef, prochainNum));
  t.gestionsDAbord = chance(a, 0.25);
  return t;
}

}  // namespace fuzz
