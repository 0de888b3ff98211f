#include "generer.hpp"

#include <string>
#include <utility>
#include <vector>

#include "alea.hpp"
#include "support/lignes.hpp"

namespace fuzz {

namespace {

// Each random draw below is a statement of its own, or an element of a
// braced list: the operands of `+` and the arguments of a call are
// evaluated in an order that differs between compilers, and a seed must
// give the same session whatever compiled it.

/* ==== Random pieces ==== */

std::string chiffres(Alea& a, int min, int max) { return std::to_string(entre(a, min, max)); }

// Two draws in a row, joined by `milieu`.
std::string paire(Alea& a, int min1, int max1, const std::string& milieu, int min2, int max2) {
  const std::string premier = chiffres(a, min1, max1);
  return premier + milieu + chiffres(a, min2, max2);
}

std::string reel(Alea& a) {
  switch (entre(a, 0, 5)) {
    case 0: return chiffres(a, 0, 20);
    case 1: return paire(a, 0, 50, ".", 0, 99);
    case 2: return "0." + paire(a, 0, 9, "", 0, 9) + "5";
    case 3: return paire(a, 0, 3, "e", -2, 3);
    case 4: return paire(a, 100, 99999, ".", 0, 9);
    default: return "." + chiffres(a, 0, 99);
  }
}

// From `min` to `max` bytes, all one of `premier` to `premier` + `etendue` - 1.
std::string repete(Alea& a, int min, int max, char premier, int etendue) {
  const int n = entre(a, min, max);
  const char c = static_cast<char>(premier + entre(a, 0, etendue - 1));
  return std::string(static_cast<std::size_t>(n), c);
}

// Something that a numeric read refuses, or takes only in part.
std::string bruit(Alea& a) {
  // clang-format off
  static const std::vector<std::string> fixes = {
      "-1", "-0.5", "abc", "x", "3,5", "0,01", "nan", "NAN", "-nan", "nan(1)", "inf", "-inf", "infinity", "infin",
      "1e39", "-1e39", "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999999999999", "+", "-",
      ".", "1.2.3", "0x1A", "0x", "0x.", "0x1p", "12abc", "é", "\t", "7 8 9", "1e", "1e+", "1e5e", "--3", "+4",
      "0.0000001", "3.999999999"};
  // clang-format on
  switch (entre(a, 0, 4)) {
    case 0: return repete(a, 100, 5000, 'a', 26);
    case 1: return repete(a, 20, 3000, '1', 9);
    case 2: return "0." + repete(a, 50, 500, '3', 1);
    default: return parmi(a, fixes);
  }
}

/* ==== Data files ==== */

struct Univers {
  std::vector<int> refs;     // references in the article file
  std::vector<int> numeros;  // customer numbers in the customer file
  std::string motDePasse;    // what the manager types at the login
};

std::string separateur(Alea& a) {
  static const std::vector<std::string> s = {" ", " ", "\t", "  ", "\n", " \t ", "\t  "};
  return parmi(a, s);
}

// A record's fields `c`, damaged in one place.
void abimer(Alea& a, std::vector<std::string>& c) {
  const std::size_t i = static_cast<std::size_t>(entre(a, 0, static_cast<int>(c.size()) - 1));
  switch (entre(a, 0, 4)) {
    case 0: c[i].insert(static_cast<std::size_t>(entre(a, 0, static_cast<int>(c[i].size()))), "l"); break;
    case 1: c.resize(i); break;  // cut short
    case 2: c[i] = parmi(a, std::vector<std::string>{"nan", "inf", "-inf", "1e40", "99999999999"}); break;
    case 3: c[i] += ",5"; break;
    default: c[i] = bruit(a).substr(0, 40); break;
  }
}

// A record made of `champs`, sometimes damaged.
std::string enregistrement(Alea& a, std::vector<std::string> champs, double pAbime) {
  if (chance(a, pAbime)) abimer(a, champs);
  std::string r = chance(a, 0.2) ? separateur(a) : "";
  for (std::size_t i = 0; i < champs.size(); ++i) r += (i ? separateur(a) : "") + champs[i];
  return r + (chance(a, 0.9) ? "\n" : separateur(a));
}

// A table file of a few records, or of about a table's capacity now and
// then, damaged in 15 % of its records now and then. The keys are mostly
// `premiere`, `premiere` + 1..., sometimes one already in `cles`; each is
// added to `cles`. `tirer(cle, pAbime)` draws a record.
template <class Tirer>
std::string fichierTable(Alea& a, int min, int max, int premiere, std::vector<int>& cles, Tirer tirer) {
  const int n = chance(a, 0.06) ? entre(a, 98, 104) : entre(a, min, max);
  const double pAbime = chance(a, 0.3) ? 0.15 : 0.0;
  std::string s;
  for (int i = 0; i < n; ++i) {
    const int cle = chance(a, 0.1) && !cles.empty() ? parmi(a, cles) : premiere + i;
    cles.push_back(cle);
    s += tirer(cle, pAbime);
  }
  return s;
}

// Articles, some as the program writes them.
std::string fichierArticles(Alea& a, Univers& u) {
  std::string s = fichierTable(a, 0, 8, 100, u.refs, [&](int ref, double pAbime) {
    if (chance(a, 0.4)) return e2e::ligne(e2e::Article{ref, entre(a, 0, 1000), entre(a, 0, 1000), entre(a, 0, 5000)});
    return enregistrement(a, {std::to_string(ref), reel(a), reel(a), reel(a)}, pAbime);
  });
  if (chance(a, 0.2)) s += parmi(a, std::vector<std::string>{"\n\n", "  ", "\t\n ", "\r\n"});
  return s;
}

// Customers, card states valid or not.
std::string fichierClients(Alea& a, Univers& u) {
  return fichierTable(a, 1, 6, 1, u.numeros, [&](int num, double pAbime) {
    const std::string etat = parmi(a, std::vector<std::string>{"0", "0", "0", "1", "1", "7", "-1"});
    return enregistrement(a, {std::to_string(num), reel(a), etat}, pAbime);
  });
}

std::string fichierMdp(Alea& a, Univers& u) {
  u.motDePasse = "drive";
  switch (entre(a, 0, 9)) {
    case 0: return "guzlh 3";
    case 1: return "drive    0\n";
    case 2: u.motDePasse = "Zebre"; return "Afcsf 27";
    case 3: return "drive";                      // no shift
    case 4: return "";                           // empty
    case 5: return std::string(30, 'a') + " 0";  // too long a stored text
    default: return "drive 0";
  }
}

/* ==== Standard input ==== */

// Answers, each followed by a line feed, a blank or an empty line.
class Entree {
 public:
  explicit Entree(Alea& a) : a_(a) {}
  // An expected answer; now and then replaced by a refused one, or preceded
  // by one (the retry loops then ask again).
  void mettre(const std::string& valeur) {
    if (chance(a_, 0.08)) ajouter(bruit(a_));
    if (chance(a_, 0.04)) ajouter("");
    ajouter(chance(a_, 0.03) ? bruit(a_) : valeur);
  }
  void ajouter(const std::string& brut) {
    texte_ += brut;
    const int s = entre(a_, 0, 19);
    texte_ += s < 14 ? "\n" : s < 18 ? " " : "\n\n";
  }
  std::string fin() {
    if (chance(a_, 0.2) && !texte_.empty())
      texte_.resize(static_cast<std::size_t>(entre(a_, 0, static_cast<int>(texte_.size()) - 1)));
    return texte_;
  }

 private:
  Alea& a_;
  std::string texte_;
};

std::string ref(Alea& a, const Univers& u) {
  return !u.refs.empty() && chance(a, 0.85) ? std::to_string(parmi(a, u.refs)) : std::to_string(entre(a, 0, 200));
}
std::string numero(Alea& a, const Univers& u) {
  return !u.numeros.empty() && chance(a, 0.85) ? std::to_string(parmi(a, u.numeros)) : std::to_string(entre(a, 0, 9));
}
std::string quantite(Alea& a) {
  return chance(a, 0.9) ? std::to_string(entre(a, 0, 12)) : std::to_string(entre(a, 1000, 2000000000));
}

// A menu choice followed by the key that `cle` draws, then by what `suite`
// adds.
template <class Cle, class Suite>
void option(Entree& e, const char* choix, Cle cle, Suite suite) {
  e.mettre(choix);
  e.mettre(cle());
  suite();
}

void sessionClient(Alea& a, const Univers& u, Entree& e) {
  e.mettre(numero(a, u));
  const bool budget = chance(a, 0.5);
  e.mettre(budget ? "1" : "0");
  if (budget) e.mettre(reel(a));
  e.mettre(reel(a));
  e.mettre(reel(a));
  const auto uneRef = [&] { return ref(a, u); };
  const auto uneQuantite = [&] { e.mettre(quantite(a)); };
  const int n = entre(a, 0, 14);
  for (int i = 0; i < n; ++i) {
    switch (entre(a, 0, 9)) {
      case 0: e.mettre("1"); break;
      case 1: e.mettre("2"); break;
      case 2:
      case 3:
      case 4: option(e, "3", uneRef, uneQuantite); break;
      case 5: option(e, "4", uneRef, [] {}); break;
      case 6: option(e, "5", uneRef, uneQuantite); break;
      case 7: e.mettre("6"); break;
      case 8: e.mettre(parmi(a, std::vector<std::string>{"0", "7", "8", "10", "-1"})); break;
      default: e.mettre(bruit(a)); break;
    }
  }
  e.mettre("9");
  // The checkout: a deduction question, an amount, perhaps asked again.
  for (int i = entre(a, 0, 4); i > 0; --i)
    e.mettre(chance(a, 0.5) ? parmi(a, std::vector<std::string>{"0", "1"}) : reel(a));
}

void sessionResponsable(Alea& a, const Univers& u, Entree& e) {
  e.mettre(chance(a, 0.9) ? u.motDePasse : parmi(a, std::vector<std::string>{"Drive", "x", std::string(40, 'd')}));
  const auto uneRef = [&] { return ref(a, u); };
  const auto unNumero = [&] { return numero(a, u); };
  const auto rien = [] {};
  const auto troisReels = [&] {
    for (int k = 0; k < 3; ++k) e.mettre(reel(a));
  };
  const auto ouiNon = [&] { e.mettre(parmi(a, std::vector<std::string>{"0", "1"})); };
  const int n = entre(a, 0, 14);
  for (int i = 0; i < n; ++i) {
    switch (entre(a, 0, 12)) {
      case 0: e.mettre("1"); break;
      case 1: option(e, "2", uneRef, rien); break;
      case 2: option(e, "3", unNumero, rien); break;
      case 3: e.mettre("4"); break;
      case 4: option(e, "5", uneRef, troisReels); break;
      case 5: option(e, "6", uneRef, ouiNon); break;
      case 6: option(e, "7", uneRef, troisReels); break;
      case 7:
        option(
            e, "8", [&] { return chiffres(a, 0, 12); }, rien);
        break;
      case 8: option(e, "9", unNumero, ouiNon); break;
      case 9: option(e, "10", unNumero, ouiNon); break;
      case 10: {
        e.mettre("11");
        const bool oui = chance(a, 0.7);
        e.mettre(oui ? "0" : "1");
        if (oui) {
          const std::string mot =
              chance(a, 0.8) ? "nouveau" : std::string(static_cast<std::size_t>(entre(a, 19, 22)), 'q');
          e.mettre(mot);
          e.mettre(chance(a, 0.8) ? mot : "autre");
          e.mettre(std::to_string(entre(a, 0, 60)));
        }
        break;
      }
      case 11: e.mettre(parmi(a, std::vector<std::string>{"0", "13", "-1", "abc"})); break;
      default: e.mettre(bruit(a)); break;
    }
  }
  e.mettre("12");
}

}  // namespace

Cas generer(unsigned long long graine) {
  Alea a(graine);
  Univers u;
  Cas c;
  const auto fichier = [&](const std::string& chemin, std::string contenu) {
    const int sort = entre(a, 0, 99);
    if (sort < 4) return;  // absent
    if (sort < 6) {
      c.dossiers.push_back(chemin);
      return;
    }
    c.fichiers[chemin] = std::move(contenu);
  };
  fichier(kArticles, fichierArticles(a, u));
  fichier(kClients, fichierClients(a, u));
  fichier(kMdp, fichierMdp(a, u));

  Entree e(a);
  const int interface = chance(a, 0.5) ? 1 : 2;
  if (chance(a, 0.1)) e.ajouter(parmi(a, std::vector<std::string>{"0", "3", "x", "-1", ""}));
  // Sometimes the first answer of the session on the interface's line.
  if (chance(a, 0.15) && interface == 2 && !u.numeros.empty())
    e.ajouter("2 " + std::to_string(u.numeros[0]));
  else
    e.mettre(std::to_string(interface));
  if (interface == 1)
    sessionResponsable(a, u, e);
  else
    sessionClient(a, u, e);
  c.entree = e.fin();
  return c;
}

}  // namespace fuzz
