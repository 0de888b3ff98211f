// Fuzzing driver: runs the real program on random sessions and checks what
// must hold whatever the files and the keyboard say.
//
//   drive_fuzz [--parallele] [--graine N] [--sessions N] [--delai SECONDES] [--verbeux]
//
// Session i uses the seed N + i, so a failure is replayed alone with
// `drive_fuzz --graine <its seed> --sessions 1`. For each session:
//   - random small data files, well-formed or damaged (letters, cut-short
//     records, nan, inf, decimal commas, huge numbers, full tables), or absent;
//   - a random standard input for either interface: plausible answers mixed
//     with refused ones, several values on one line, empty lines, very long
//     words and numbers, nan and inf, cut short at a random byte.
// Checked after each run:
//   - the program ended by itself, with status 0 and no signal;
//   - no sanitizer report on standard error;
//   - no file other than the three data files and their save locks (no
//     temporary file left);
//   - each data file is untouched, or holds rows in its writer's exact format
//     followed by a part that is a byte-exact suffix of the old file (the
//     password file: "%s %d" alone, no line feed);
//   - the article file is untouched by a customer visit, and the two table
//     files are untouched by a session that did not save them through its
//     quit option ("Au revoir !", or the manager's line for that save).
//
// With --parallele, each seed is a round of two to eight sessions, customer
// visits and manager sessions, run at once on one fresh well-formed shop: all
// loaded and held, then released together (in a quarter of the rounds, the
// managers first and the visits once they have ended). --sessions then
// counts rounds. Checked after each round:
//   - every session ended by itself with status 0 and no sanitizer report,
//     its standard output ending with its goodbye, its standard error empty
//     (but a visit whose customer a manager deleted, which may say so);
//   - no file left but the three data files and their empty save locks;
//   - each data file in its writer's exact format, holding what every
//     session did: the kitty of every customer no manager deleted is its
//     start plus the credits of all its visits, to the cent; every manager's
//     additions, deletions, changes and card changes are there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"

namespace {

using Alea = std::mt19937_64;

const char kArticles[] = "donnee/articles.txt";
const char kClients[] = "donnee/client.txt";
const char kMdp[] = "donnee/mdp.txt";

/* ==== Random pieces ==== */

int entre(Alea& a, int min, int max) { return std::uniform_int_distribution<int>(min, max)(a); }
bool chance(Alea& a, double p) { return std::bernoulli_distribution(p)(a); }
template <class T>
const T& parmi(Alea& a, const std::vector<T>& v) {
  return v[static_cast<std::size_t>(entre(a, 0, static_cast<int>(v.size()) - 1))];
}

std::string reel(Alea& a) {
  switch (entre(a, 0, 5)) {
    case 0: return std::to_string(entre(a, 0, 20));
    case 1: return std::to_string(entre(a, 0, 50)) + "." + std::to_string(entre(a, 0, 99));
    case 2: return "0." + std::to_string(entre(a, 0, 9)) + std::to_string(entre(a, 0, 9)) + "5";
    case 3: return std::to_string(entre(a, 0, 3)) + "e" + std::to_string(entre(a, -2, 3));
    case 4: return std::to_string(entre(a, 100, 99999)) + "." + std::to_string(entre(a, 0, 9));
    default: return "." + std::to_string(entre(a, 0, 99));
  }
}

// Something that a numeric read refuses, or takes only in part.
std::string bruit(Alea& a) {
  // clang-format off
  static const std::vector<std::string> fixes = {
      "-1", "-0.5", "abc", "x", "3,5", "0,01", "nan", "NAN", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999999999999", "+", "-", ".", "1.2.3",
      "0x1A", "12abc", "é", "\t", "7 8 9", "1e", "--3", "+4", "0.0000001", "3.999999999"};
  // clang-format on
  switch (entre(a, 0, 4)) {
    case 0: return std::string(static_cast<std::size_t>(entre(a, 100, 5000)), static_cast<char>('a' + entre(a, 0, 25)));
    case 1: return std::string(static_cast<std::size_t>(entre(a, 20, 3000)), static_cast<char>('0' + entre(a, 1, 9)));
    case 2: return "0." + std::string(static_cast<std::size_t>(entre(a, 50, 500)), '3');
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

// A record made of `champs`, sometimes damaged.
std::string enregistrement(Alea& a, const std::vector<std::string>& champs, double pAbime) {
  std::vector<std::string> c = champs;
  if (chance(a, pAbime)) {
    const std::size_t i = static_cast<std::size_t>(entre(a, 0, static_cast<int>(c.size()) - 1));
    switch (entre(a, 0, 4)) {
      case 0: c[i].insert(static_cast<std::size_t>(entre(a, 0, static_cast<int>(c[i].size()))), "l"); break;
      case 1: c.resize(i); break;  // cut short
      case 2: c[i] = parmi(a, std::vector<std::string>{"nan", "inf", "-inf", "1e40", "99999999999"}); break;
      case 3: c[i] += ",5"; break;
      default: c[i] = bruit(a).substr(0, 40); break;
    }
  }
  std::string r = chance(a, 0.2) ? separateur(a) : "";
  for (std::size_t i = 0; i < c.size(); ++i) r += (i ? separateur(a) : "") + c[i];
  return r + (chance(a, 0.9) ? "\n" : separateur(a));
}

std::string fichierArticles(Alea& a, Univers& u) {
  const int n = chance(a, 0.06) ? entre(a, 98, 104) : entre(a, 0, 8);
  const double pAbime = chance(a, 0.3) ? 0.15 : 0.0;
  std::string s;
  for (int i = 0; i < n; ++i) {
    const int ref = chance(a, 0.1) && !u.refs.empty() ? parmi(a, u.refs) : 100 + i;
    u.refs.push_back(ref);
    const bool canonique = chance(a, 0.4);
    if (canonique) {
      char ligne[128];
      std::snprintf(ligne, sizeof ligne, "\t %d\t  %.2f\t %.2f\t %.2f\n", ref, entre(a, 0, 1000) / 100.0,
                    entre(a, 0, 1000) / 100.0, entre(a, 0, 5000) / 100.0);
      s += ligne;
    } else {
      s += enregistrement(a, {std::to_string(ref), reel(a), reel(a), reel(a)}, pAbime);
    }
  }
  if (chance(a, 0.2)) s += parmi(a, std::vector<std::string>{"\n\n", "  ", "\t\n ", "\r\n"});
  return s;
}

std::string fichierClients(Alea& a, Univers& u) {
  const int n = chance(a, 0.06) ? entre(a, 98, 104) : entre(a, 1, 6);
  const double pAbime = chance(a, 0.3) ? 0.15 : 0.0;
  std::string s;
  for (int i = 0; i < n; ++i) {
    const int num = chance(a, 0.1) && !u.numeros.empty() ? parmi(a, u.numeros) : i + 1;
    u.numeros.push_back(num);
    const std::string etat = parmi(a, std::vector<std::string>{"0", "0", "0", "1", "1", "7", "-1"});
    s += enregistrement(a, {std::to_string(num), reel(a), etat}, pAbime);
  }
  return s;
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

void sessionClient(Alea& a, const Univers& u, Entree& e) {
  e.mettre(numero(a, u));
  const bool budget = chance(a, 0.5);
  e.mettre(budget ? "1" : "0");
  if (budget) e.mettre(reel(a));
  e.mettre(reel(a));
  e.mettre(reel(a));
  const int n = entre(a, 0, 14);
  for (int i = 0; i < n; ++i) {
    switch (entre(a, 0, 9)) {
      case 0: e.mettre("1"); break;
      case 1: e.mettre("2"); break;
      case 2:
      case 3:
      case 4:
        e.mettre("3");
        e.mettre(ref(a, u));
        e.mettre(quantite(a));
        break;
      case 5:
        e.mettre("4");
        e.mettre(ref(a, u));
        break;
      case 6:
        e.mettre("5");
        e.mettre(ref(a, u));
        e.mettre(quantite(a));
        break;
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
  const int n = entre(a, 0, 14);
  for (int i = 0; i < n; ++i) {
    switch (entre(a, 0, 12)) {
      case 0: e.mettre("1"); break;
      case 1:
        e.mettre("2");
        e.mettre(ref(a, u));
        break;
      case 2:
        e.mettre("3");
        e.mettre(numero(a, u));
        break;
      case 3: e.mettre("4"); break;
      case 4:
        e.mettre("5");
        e.mettre(ref(a, u));
        e.mettre(reel(a));
        e.mettre(reel(a));
        e.mettre(reel(a));
        break;
      case 5:
        e.mettre("6");
        e.mettre(ref(a, u));
        e.mettre(parmi(a, std::vector<std::string>{"0", "1"}));
        break;
      case 6:
        e.mettre("7");
        e.mettre(ref(a, u));
        e.mettre(reel(a));
        e.mettre(reel(a));
        e.mettre(reel(a));
        break;
      case 7:
        e.mettre("8");
        e.mettre(std::to_string(entre(a, 0, 12)));
        break;
      case 8:
        e.mettre("9");
        e.mettre(numero(a, u));
        e.mettre(parmi(a, std::vector<std::string>{"0", "1"}));
        break;
      case 9:
        e.mettre("10");
        e.mettre(numero(a, u));
        e.mettre(parmi(a, std::vector<std::string>{"0", "1"}));
        break;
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

struct Cas {
  e2e::Fichiers fichiers;
  std::vector<std::string> dossiers;  // data files that are directories
  std::string entree;
};

Cas generer(unsigned long long graine) {
  Alea a(graine);
  Univers u;
  Cas c;
  const auto fichier = [&](const char* chemin, std::string contenu) {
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

/* ==== What must hold ==== */

bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Matches "-?digits" at `p`.
bool entier(const std::string& s, std::size_t& p) {
  if (p < s.size() && s[p] == '-') ++p;
  const std::size_t debut = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  return p > debut && p - debut <= 10;
}
// Matches "%.2f" of a finite value at `p`: "-?digits.dd".
bool deuxDecimales(const std::string& s, std::size_t& p) {
  if (p < s.size() && s[p] == '-') ++p;
  const std::size_t debut = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p == debut || p + 3 > s.size() || s[p] != '.') return false;
  if (!(s[p + 1] >= '0' && s[p + 1] <= '9' && s[p + 2] >= '0' && s[p + 2] <= '9')) return false;
  p += 3;
  return true;
}
bool litteral(const std::string& s, std::size_t& p, const char* t) {
  const std::size_t n = std::strlen(t);
  if (s.compare(p, n, t) != 0) return false;
  p += n;
  return true;
}

bool ligneArticle(const std::string& s, std::size_t& p) {
  return litteral(s, p, "\t ") && entier(s, p) && litteral(s, p, "\t  ") && deuxDecimales(s, p) &&
         litteral(s, p, "\t ") && deuxDecimales(s, p) && litteral(s, p, "\t ") && deuxDecimales(s, p) &&
         litteral(s, p, "\n");
}
bool ligneClient(const std::string& s, std::size_t& p) {
  return entier(s, p) && litteral(s, p, " ") && deuxDecimales(s, p) && litteral(s, p, " ") && entier(s, p) &&
         litteral(s, p, "\n");
}

// Rows in the writer's format, then, when the load stopped early, a
// non-empty byte-exact suffix of the old file that starts with a byte that is
// not white space; when the load read the whole file, nothing after the rows.
std::string verifierTable(const std::string& nouveau, const std::string* ancien, bool arrete, int lignes,
                          bool (*ligne)(const std::string&, std::size_t&)) {
  std::vector<std::size_t> fins = {0};
  for (std::size_t p = 0; fins.size() <= 100;) {
    std::size_t q = p;
    if (!ligne(nouveau, q)) break;
    fins.push_back(p = q);
  }
  // Any number of formatted rows (or exactly `lignes` when it is known) may
  // be the table; the rest must be kept bytes.
  if (lignes >= 0) {
    if (static_cast<std::size_t>(lignes) >= fins.size()) return "fewer rows than the table held";
    fins = {fins[static_cast<std::size_t>(lignes)]};
  }
  for (auto it = fins.rbegin(); it != fins.rend(); ++it) {
    const std::string reste = nouveau.substr(*it);
    if (reste.empty()) {
      if (arrete) continue;
      return "";
    }
    if (!arrete || ancien == nullptr || estBlanc(reste[0])) continue;
    if (reste.size() <= ancien->size() && ancien->compare(ancien->size() - reste.size(), reste.size(), reste) == 0)
      return "";
  }
  if (fins.back() == nouveau.size()) return "the unread part of the old file is lost";
  return arrete ? "neither rows in the writer's format nor the unread part of the old file"
                : "bytes after the rows, though the whole file was read";
}

// How the program's own loader reads `contenu` as the file `chemin`: its
// count, and whether it stopped before the end of the file. Run apart, in a
// directory of its own, so that its message names one file only.
struct Chargement {
  int lignes = -1;
  bool arrete = false;
};

Chargement charger(const char* chemin, const std::string& contenu) {
  e2e::DossierTemporaire d;
  d.ecrire(chemin, contenu);
  std::fflush(stderr);
  const int sauve = dup(STDERR_FILENO);
  std::FILE* capture = std::tmpfile();
  dup2(fileno(capture), STDERR_FILENO);
  int entiers[TAILLE_MAX], etats[TAILLE_MAX];
  float a[TAILLE_MAX], b[TAILLE_MAX], c[TAILLE_MAX];
  Chargement r;
  r.lignes = chemin == std::string(kArticles) ? chargementArticles(entiers, a, b, c, TAILLE_MAX)
                                              : charger_clients(entiers, a, etats, TAILLE_MAX);
  std::fflush(stderr);
  dup2(sauve, STDERR_FILENO);
  close(sauve);
  std::string message(4096, '\0');
  std::rewind(capture);
  message.resize(std::fread(message.data(), 1, message.size(), capture));
  std::fclose(capture);
  r.arrete = message.find("Tableau plein") != std::string::npos || message.find("illisible") != std::string::npos;
  return r;
}

std::string verifierMdp(const std::string& s) {
  std::size_t p = 0;
  while (p < s.size() && !estBlanc(s[p])) ++p;
  if (p == 0 || p > 20) return "the password is not a word of 1 to 20 bytes";
  if (!litteral(s, p, " ")) return "no blank after the password";
  const std::size_t debut = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p == debut || p - debut > 10 || p != s.size()) return "the shift is not a lone number at the end of the file";
  return "";
}

std::vector<std::string> verifier(const Cas& c, const e2e::Resultat& r) {
  std::vector<std::string> fautes;
  if (r.delaiDepasse)
    fautes.push_back("the program did not end by itself within the time limit");
  else if (r.signal != 0)
    fautes.push_back("killed by signal " + std::to_string(r.signal));
  else if (r.statut != 0)
    fautes.push_back("exit status " + std::to_string(r.statut));
  for (const char* rapport :
       {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer", "AddressSanitizer", "UndefinedBehaviorSanitizer"})
    if (r.erreurs.find(rapport) != std::string::npos) {
      fautes.push_back(std::string("sanitizer report: ") + rapport);
      break;
    }
  for (const auto& [chemin, contenu] : r.fichiers)
    if (chemin != kArticles && chemin != kClients && chemin != kMdp) fautes.push_back("file left behind: " + chemin);
  // A save lock stays beside its data file.
  for (const auto& [verrou, contenu] : r.verrous)
    if (verrou != std::string(kArticles) + ".lock" && verrou != std::string(kClients) + ".lock" &&
        verrou != std::string(kMdp) + ".lock")
      fautes.push_back("file left behind: " + verrou);
  for (const auto& autre : r.autres) {
    bool prevu = false;
    for (const auto& d : c.dossiers) prevu = prevu || autre == d + "/";
    if (!prevu) fautes.push_back("entry left behind: " + autre);
  }

  const bool client = r.sortie.find("Vous avez choisi l'interface client.") != std::string::npos;
  const bool auRevoir = r.sortie.find("Au revoir !\n") != std::string::npos;
  // A manager's save that succeeded says so, even when the other one failed
  // and the session went on.
  const auto sauve = [&](const char* chemin) {
    const char* ligne = chemin == std::string(kArticles) ? "Sauvegarde des articles effectuée.\n"
                                                         : "Sauvegarde des clients effectuée.\n";
    return auRevoir || (!client && r.sortie.find(ligne) != std::string::npos);
  };
  for (const char* chemin : {kArticles, kClients, kMdp}) {
    const auto avant = c.fichiers.find(chemin);
    const auto apres = r.fichiers.find(chemin);
    const std::string* ancien = avant == c.fichiers.end() ? nullptr : &avant->second;
    if (apres == r.fichiers.end()) {
      if (ancien != nullptr) fautes.push_back(std::string(chemin) + " has disappeared");
      continue;
    }
    if (ancien != nullptr && *ancien == apres->second) continue;
    const std::string& nouveau = apres->second;
    std::string faute;
    if (chemin == std::string(kMdp)) {
      faute = verifierMdp(nouveau);
    } else {
      if (!sauve(chemin))
        faute = "changed by a session that did not save it through its quit option";
      else if (client && chemin == std::string(kArticles))
        faute = "changed by a customer visit";
      else {
        const Chargement charge = ancien == nullptr ? Chargement{} : charger(chemin, *ancien);
        // A customer visit changes kitty balances, never the number of rows.
        const int lignes = client ? std::max(charge.lignes, 0) : -1;
        faute = verifierTable(nouveau, ancien, charge.arrete, lignes,
                              chemin == std::string(kArticles) ? ligneArticle : ligneClient);
      }
    }
    if (!faute.empty()) fautes.push_back(std::string(chemin) + ": " + faute);
  }
  return fautes;
}

/* ==== Reporting ==== */

std::string echappe(const std::string& s, std::size_t limite = 4000) {
  std::string r = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == limite) {
      r += "\"... (" + std::to_string(s.size()) + " bytes in all)";
      return r;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n')
      r += "\\n";
    else if (c == '\t')
      r += "\\t";
    else if (c == '\r')
      r += "\\r";
    else if (c == '"' || c == '\\')
      (r += '\\') += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7f) {
      char h[8];
      std::snprintf(h, sizeof h, "\\x%02x", c);
      r += h;
    } else
      r += static_cast<char>(c);
  }
  return r + "\"";
}

void signalerEchec(unsigned long long graine, const Cas& c, const e2e::Resultat& r,
                   const std::vector<std::string>& fautes) {
  std::printf("\nFAILURE of session seed %llu (replay: drive_fuzz --graine %llu --sessions 1)\n", graine, graine);
  for (const auto& f : fautes) std::printf("  - %s\n", f.c_str());
  std::printf("  files before:\n");
  for (const auto& [chemin, contenu] : c.fichiers)
    std::printf("    %s = %s\n", chemin.c_str(), echappe(contenu).c_str());
  for (const auto& d : c.dossiers) std::printf("    %s is a directory\n", d.c_str());
  std::printf("  files after:\n");
  for (const auto& [chemin, contenu] : r.fichiers)
    std::printf("    %s = %s\n", chemin.c_str(), echappe(contenu).c_str());
  std::printf("  standard input = %s\n", echappe(c.entree, 100000).c_str());
  std::printf("  standard error = %s\n", echappe(r.erreurs).c_str());
  std::printf("  end of standard output = %s\n",
              echappe(r.sortie.size() > 600 ? r.sortie.substr(r.sortie.size() - 600) : r.sortie).c_str());
  std::fflush(stdout);
}

unsigned long long nombre(const char* texte, const char* option) {
  char* fin = nullptr;
  const unsigned long long v = std::strtoull(texte, &fin, 10);
  if (fin == texte || *fin != '\0') {
    std::fprintf(stderr, "drive_fuzz: %s takes a number, not \"%s\"\n", option, texte);
    std::exit(2);
  }
  return v;
}

/* ==== Several sessions at once ==== */

// With --parallele, each seed makes one round: a fresh well-formed shop, and
// two to eight random customer visits and manager sessions started together
// on it. Each is held once it has loaded its tables and done part of its
// work, then all are released to finish and save. The rounds keep to
// what can be foretold exactly whatever order the saves come in: prices are
// whole tenths of a euro (every credit is a whole number of cents), each
// article is changed by one manager at most, new keys are never shared.
namespace parallele {

struct Article {
  int ref;
  int poids, volume, prix;  // in cents
};
struct Client {
  int num;
  int cagnotte;  // in cents
  int etat;
};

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

// An amount as a person may type it or a hand-edited file hold it: "12",
// "12.5" or "12.50" for the same value.
std::string montant(Alea& a, int cents) {
  if (cents % 100 == 0 && chance(a, 0.3)) return std::to_string(cents / 100);
  if (cents % 10 == 0 && chance(a, 0.3)) return std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10);
  return euros(cents);
}
std::string blanc(Alea& a) { return parmi(a, std::vector<std::string>{" ", " ", "\t", "  ", " \t"}); }

struct Session {
  bool visite = false;
  int client = 0;   // a visit's customer
  long credit = 0;  // what the visit credits to it, in cents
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

// The session's input so far, and where it will be held.
struct Saisie {
  std::string texte;
  std::size_t coupure = std::string::npos;
  void operator+=(const std::string& s) { texte += s; }
};

Session visite(Alea& a, const Tour& t) {
  Session s;
  s.visite = true;
  const Client& client = parmi(a, t.clients);
  s.client = client.num;
  std::string entree = "2\n" + std::to_string(client.num) + "\n0\n1000\n1000\n";
  std::vector<std::string> etapes;
  std::vector<std::pair<int, int>> panier;  // reference and quantity per line, as the program keeps them
  const auto prix = [&](int ref) {
    for (const auto& x : t.articles)
      if (x.ref == ref) return x.prix;
    return 0;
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
  const std::size_t tenu = static_cast<std::size_t>(entre(a, 0, static_cast<int>(etapes.size())));
  for (std::size_t i = 0; i < etapes.size(); ++i) (i < tenu ? entree : s.script.suite) += etapes[i];
  s.script.debut = entree;
  // Option 9 and the answer to the kitty question (a suspended card is not
  // asked it, and leaves the answer unread).
  s.script.suite += "9\n0\n";
  return s;
}

Session gestion(Alea& a, Tour& t, int& prochaineRef, int& prochainNum) {
  Session s;
  std::vector<int> refs, nums;  // the session's own tables
  for (const auto& x : t.articles) refs.push_back(x.ref);
  for (const auto& x : t.clients) nums.push_back(x.num);
  std::set<int> basculesIci;
  std::vector<std::string> etapes;
  const auto retirer = [](std::vector<int>& v, int x) { v.erase(std::find(v.begin(), v.end(), x)); };
  for (int n = entre(a, 0, 7); n > 0; --n) {
    switch (entre(a, 0, 8)) {
      case 0: etapes.push_back(parmi(a, std::vector<std::string>{"1\n", "4\n"})); break;
      case 1: {
        const Article x{prochaineRef++, entre(a, 1, 3000), entre(a, 1, 3000), 10 * entre(a, 1, 80)};
        etapes.push_back("5\n" + std::to_string(x.ref) + "\n" + montant(a, x.poids) + "\n" + montant(a, x.volume) +
                         "\n" + montant(a, x.prix) + "\n");
        t.articlesAjoutes.push_back(x);
        break;
      }
      case 2: {
        // Only an article of the shop, still in this session's table.
        std::vector<int> fixes;
        for (int r : refs)
          if (r < 1000) fixes.push_back(r);
        if (fixes.empty()) break;
        const int ref = parmi(a, fixes);
        etapes.push_back("6\n" + std::to_string(ref) + "\n");
        retirer(refs, ref);
        t.articlesSupprimes.insert(ref);
        break;
      }
      case 3: {
        // An article no other manager changes, and this one only once.
        std::vector<int> libres;
        for (int r : refs)
          if (r < 1000 && !t.modifies.count(r)) libres.push_back(r);
        if (libres.empty()) break;
        const Article x{parmi(a, libres), entre(a, 1, 3000), entre(a, 1, 3000), 10 * entre(a, 1, 80)};
        etapes.push_back("7\n" + std::to_string(x.ref) + "\n" + montant(a, x.poids) + "\n" + montant(a, x.volume) +
                         "\n" + montant(a, x.prix) + "\n");
        t.modifies[x.ref] = x;
        break;
      }
      case 4: {
        const int num = prochainNum++;
        etapes.push_back("8\n" + std::to_string(num) + "\n");
        nums.push_back(num);
        t.clientsAjoutes.push_back(num);
        break;
      }
      case 5: {
        // The card of a customer of the shop, once per session; yes or no.
        std::vector<int> libres;
        for (int k : nums)
          if (k < 500 && !basculesIci.count(k)) libres.push_back(k);
        if (libres.empty()) break;
        const int num = parmi(a, libres);
        const bool oui = chance(a, 0.8);
        etapes.push_back("9\n" + std::to_string(num) + "\n" + (oui ? "0\n" : "1\n"));
        basculesIci.insert(num);
        if (oui) t.cartesBasculees.insert(num);
        break;
      }
      case 6: {
        std::vector<int> fixes;
        for (int k : nums)
          if (k < 500 && !basculesIci.count(k)) fixes.push_back(k);
        if (fixes.empty()) break;
        const int num = parmi(a, fixes);
        const bool oui = chance(a, 0.8);
        etapes.push_back("10\n" + std::to_string(num) + "\n" + (oui ? "0\n" : "1\n"));
        if (oui) {
          retirer(nums, num);
          t.clientsSupprimes.insert(num);
        }
        break;
      }
      case 7:
        etapes.push_back("2\n" + std::to_string(parmi(a, refs.empty() ? std::vector<int>{1} : refs)) + "\n");
        break;
      default:
        etapes.push_back("3\n" + std::to_string(parmi(a, nums.empty() ? std::vector<int>{1} : nums)) + "\n");
        break;
    }
  }
  const std::size_t tenu = static_cast<std::size_t>(entre(a, 0, static_cast<int>(etapes.size())));
  s.script.debut = "1\ndrive\n";
  for (std::size_t i = 0; i < etapes.size(); ++i) (i < tenu ? s.script.debut : s.script.suite) += etapes[i];
  s.script.suite += "12\n";
  return s;
}

Tour generer(unsigned long long graine) {
  Alea a(graine);
  Tour t;
  std::set<int> pris;
  for (int n = entre(a, 1, 30); n > 0; --n) {
    int ref;
    do ref = entre(a, 1, 999);
    while (!pris.insert(ref).second);
    t.articles.push_back({ref, entre(a, 0, 3000), entre(a, 0, 3000), 10 * entre(a, 1, 60)});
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
  // Any white space between the fields, amounts with fewer decimals.
  std::string articles, clients;
  for (const auto& x : t.articles)
    articles += (chance(a, 0.5) ? ligne(x)
                                : std::to_string(x.ref) + blanc(a) + montant(a, x.poids) + blanc(a) +
                                      montant(a, x.volume) + blanc(a) + montant(a, x.prix) + "\n");
  for (const auto& x : t.clients)
    clients += (chance(a, 0.5) ? ligne(x)
                               : std::to_string(x.num) + blanc(a) + montant(a, x.cagnotte) + blanc(a) +
                                     std::to_string(x.etat) + "\n");
  t.fichiers = {{kArticles, articles}, {kClients, clients}, {kMdp, "drive 0"}};

  int prochaineRef = 1000, prochainNum = 500;
  for (int n = entre(a, 2, 8); n > 0; --n)
    t.sessions.push_back(chance(a, 0.65) ? visite(a, t) : gestion(a, t, prochaineRef, prochainNum));
  t.gestionsDAbord = chance(a, 0.25);
  return t;
}

// Starts every session of the round, waits until all are held, then releases
// them (the managers first when the round says so) and collects their ends.
std::vector<e2e::Issue> jouer(const Tour& t, const std::filesystem::path& dossier, double delai,
                              std::string& incident) {
  e2e::Groupe g;
  for (const auto& s : t.sessions) g.lancer(dossier, s.script.debut);
  const auto noter = [&] { incident += (incident.empty() ? "" : "; ") + g.incident(); };
  if (!g.attendreLecture(delai)) noter();
  std::vector<std::pair<std::size_t, std::string>> gestions, visites;
  std::vector<std::size_t> indicesGestions;
  for (std::size_t i = 0; i < t.sessions.size(); ++i) {
    const bool avant = t.gestionsDAbord && !t.sessions[i].visite;
    (avant ? gestions : visites).emplace_back(i, t.sessions[i].script.suite);
    if (avant) indicesGestions.push_back(i);
  }
  if (!gestions.empty()) {
    g.liberer(gestions);
    if (!g.attendreFin(delai, indicesGestions)) noter();
  }
  g.liberer(visites);
  if (!g.attendreFin(delai)) noter();
  std::vector<e2e::Issue> issues;
  for (std::size_t i = 0; i < g.taille(); ++i) issues.push_back(g.issue(i));
  return issues;
}

// A table file that holds `tete`, in that order, then the rows `ajouts` in
// any order.
std::string verifierTable(const std::string& contenu, const std::vector<std::string>& tete,
                          std::vector<std::string> ajouts) {
  std::vector<std::string> rangs;
  for (std::size_t p = 0; p < contenu.size();) {
    const std::size_t q = std::min(contenu.find('\n', p), contenu.size() - 1) + 1;
    rangs.push_back(contenu.substr(p, q - p));
    p = q;
  }
  if (rangs.size() != tete.size() + ajouts.size())
    return std::to_string(rangs.size()) + " rows for " + std::to_string(tete.size() + ajouts.size());
  for (std::size_t i = 0; i < tete.size(); ++i)
    if (rangs[i] != tete[i])
      return "row " + std::to_string(i + 1) + " is " + echappe(rangs[i]) + ", not " + echappe(tete[i]);
  std::vector<std::string> reste(rangs.begin() + static_cast<long>(tete.size()), rangs.end());
  std::sort(reste.begin(), reste.end());
  std::sort(ajouts.begin(), ajouts.end());
  if (reste != ajouts) return "the rows after the shop's are not the ones the managers added";
  return "";
}

std::vector<std::string> verifier(const Tour& t, const std::vector<e2e::Issue>& issues, const std::string& incident,
                                  const e2e::Contenu& c) {
  std::vector<std::string> fautes;
  if (!incident.empty()) fautes.push_back(incident);
  bool gestionnaire = false;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const e2e::Issue& r = issues[i];
    const Session& s = t.sessions[i];
    gestionnaire = gestionnaire || !s.visite;
    const std::string qui = "session " + std::to_string(i) + ": ";
    if (r.delaiDepasse)
      fautes.push_back(qui + "did not end by itself within the time limit");
    else if (r.signal != 0)
      fautes.push_back(qui + "killed by signal " + std::to_string(r.signal));
    else if (r.statut != 0)
      fautes.push_back(qui + "exit status " + std::to_string(r.statut));
    for (const char* rapport : {"AddressSanitizer", "runtime error:", "LeakSanitizer", "UndefinedBehaviorSanitizer"})
      if (r.erreurs.find(rapport) != std::string::npos) fautes.push_back(qui + "sanitizer report: " + rapport);
    // A visit of a customer a manager deleted may find it gone when it saves.
    const std::string averti =
        "Attention : le client " + std::to_string(s.client) + " n'existe plus ; sa cagnotte n'est pas enregistrée.\n";
    if (!r.erreurs.empty() && !(s.visite && t.clientsSupprimes.count(s.client) && r.erreurs == averti))
      fautes.push_back(qui + "standard error " + echappe(r.erreurs));
    const std::string fin =
        s.visite ? "Payement effectué.\nAu revoir !\n"
                 : "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\nAu revoir !\n";
    if (!r.sortie.ends_with(fin)) fautes.push_back(qui + "standard output does not end with " + echappe(fin));
  }

  for (const auto& autre : c.autres) fautes.push_back("entry left behind: " + autre);
  for (const auto& [chemin, contenu] : c.fichiers)
    if (chemin != kArticles && chemin != kClients && chemin != kMdp) fautes.push_back("file left behind: " + chemin);
  for (const auto& [chemin, contenu] : c.verrous) {
    if (chemin != std::string(kArticles) + ".lock" && chemin != std::string(kClients) + ".lock" &&
        chemin != std::string(kMdp) + ".lock")
      fautes.push_back("file left behind: " + chemin);
    else if (!contenu.empty())
      fautes.push_back(chemin + " is not empty");
  }
  const auto lire = [&](const char* chemin) { return c.lire(chemin); };
  if (lire(kMdp) != t.fichiers.at(kMdp)) fautes.push_back(std::string(kMdp) + " has changed");

  // The article file: untouched with no manager; otherwise the shop's rows
  // no manager deleted, each with its new values if one changed it, then
  // every addition.
  std::string faute;
  if (!gestionnaire) {
    if (lire(kArticles) != t.fichiers.at(kArticles)) faute = "changed, though no manager ran";
  } else {
    std::vector<std::string> tete, ajouts;
    for (const auto& x : t.articles)
      if (!t.articlesSupprimes.count(x.ref)) tete.push_back(ligne(t.modifies.count(x.ref) ? t.modifies.at(x.ref) : x));
    for (const auto& x : t.articlesAjoutes) ajouts.push_back(ligne(x));
    faute = verifierTable(lire(kArticles), tete, ajouts);
  }
  if (!faute.empty()) fautes.push_back(std::string(kArticles) + ": " + faute);

  // The customer file: every customer no manager deleted, its kitty its
  // start plus the credits of all its visits, its card turned over if a
  // manager did; then the new customers.
  std::map<int, long> credits;
  for (const auto& s : t.sessions)
    if (s.visite) credits[s.client] += s.credit;
  std::vector<std::string> tete, ajouts;
  for (Client x : t.clients) {
    if (t.clientsSupprimes.count(x.num)) continue;
    x.cagnotte += static_cast<int>(credits[x.num]);
    if (t.cartesBasculees.count(x.num)) x.etat = 1 - x.etat;
    tete.push_back(ligne(x));
  }
  for (const int num : t.clientsAjoutes) ajouts.push_back(ligne(Client{num, 0, 0}));
  faute = verifierTable(lire(kClients), tete, ajouts);
  if (!faute.empty()) fautes.push_back(std::string(kClients) + ": " + faute);
  return fautes;
}

void signalerEchec(unsigned long long graine, const Tour& t, const std::vector<e2e::Issue>& issues,
                   const e2e::Contenu& c, const std::vector<std::string>& fautes) {
  std::printf("\nFAILURE of round seed %llu (replay: drive_fuzz --parallele --graine %llu --sessions 1)\n", graine,
              graine);
  if (t.gestionsDAbord) std::printf("  the managers released first, the visits once they had ended\n");
  for (const auto& f : fautes) std::printf("  - %s\n", f.c_str());
  std::printf("  files before:\n");
  for (const auto& [chemin, contenu] : t.fichiers)
    std::printf("    %s = %s\n", chemin.c_str(), echappe(contenu).c_str());
  std::printf("  files after:\n");
  for (const auto& [chemin, contenu] : c.fichiers)
    std::printf("    %s = %s\n", chemin.c_str(), echappe(contenu).c_str());
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const auto& s = t.sessions[i];
    std::printf("  session %zu (%s): before the hold %s, after it %s\n", i, s.visite ? "visit" : "manager",
                echappe(s.script.debut).c_str(), echappe(s.script.suite).c_str());
    std::printf("    standard error = %s\n", echappe(issues[i].erreurs).c_str());
    const std::string& o = issues[i].sortie;
    std::printf("    end of standard output = %s\n", echappe(o.size() > 300 ? o.substr(o.size() - 300) : o).c_str());
  }
  std::fflush(stdout);
}

int executer(unsigned long long graine, unsigned long long tours, double delai, bool verbeux) {
  std::printf("drive_fuzz --parallele: program %s, seed %llu, %llu rounds\n", e2e::programme().c_str(), graine, tours);
  std::fflush(stdout);
  unsigned long long echecs = 0, sessions = 0, visites = 0, averties = 0;
  for (unsigned long long i = 0; i < tours; ++i) {
    const unsigned long long g = graine + i;
    const Tour t = generer(g);
    const e2e::DossierTemporaire d({.fichiers = t.fichiers});
    std::string incident;
    const auto issues = jouer(t, d.chemin(), delai, incident);
    const auto contenu = d.contenu();
    const auto fautes = verifier(t, issues, incident, contenu);
    sessions += t.sessions.size();
    for (std::size_t k = 0; k < issues.size(); ++k) {
      visites += t.sessions[k].visite;
      averties += t.sessions[k].visite && !issues[k].erreurs.empty();
    }
    if (verbeux) std::printf("round %llu: %zu sessions, %s\n", g, t.sessions.size(), fautes.empty() ? "ok" : "FAILED");
    if (fautes.empty()) continue;
    if (++echecs <= 5) signalerEchec(g, t, issues, contenu, fautes);
  }
  std::printf(
      "drive_fuzz --parallele: %llu sessions (%llu visits, %llu managers), %llu visits found their customer "
      "deleted\n",
      sessions, visites, sessions - visites, averties);
  std::printf("drive_fuzz --parallele: %llu of %llu rounds failed (seed %llu)\n", echecs, tours, graine);
  return echecs == 0 ? 0 : 1;
}

}  // namespace parallele

}  // namespace

int main(int argc, char** argv) {
  unsigned long long graine = 20260101;
  unsigned long long sessions = 200;
  double delai = 20.0;
  bool verbeux = false, enParallele = false;
  for (int i = 1; i < argc; ++i) {
    const std::string o = argv[i];
    if (o == "--verbeux")
      verbeux = true;
    else if (o == "--parallele")
      enParallele = true;
    else if (i + 1 < argc && o == "--graine")
      graine = nombre(argv[++i], "--graine");
    else if (i + 1 < argc && o == "--sessions")
      sessions = nombre(argv[++i], "--sessions");
    else if (i + 1 < argc && o == "--delai")
      delai = static_cast<double>(nombre(argv[++i], "--delai"));
    else {
      std::fprintf(stderr,
                   "usage: drive_fuzz [--parallele] [--graine N] [--sessions N] [--delai SECONDS] [--verbeux]\n");
      return 2;
    }
  }
  if (enParallele) return parallele::executer(graine, sessions, delai, verbeux);
  std::printf("drive_fuzz: program %s, seed %llu, %llu sessions\n", e2e::programme().c_str(), graine, sessions);
  std::fflush(stdout);
  unsigned long long echecs = 0, finies = 0, reecrits = 0, restes = 0, mdp = 0;
  for (unsigned long long i = 0; i < sessions; ++i) {
    const unsigned long long g = graine + i;
    const Cas c = generer(g);
    e2e::Options options;
    options.dossiers = c.dossiers;
    options.delaiSecondes = delai;
    const e2e::Resultat r = e2e::lancer(c.fichiers, c.entree, options);
    const auto fautes = verifier(c, r);
    finies += r.sortie.find("Au revoir !\n") != std::string::npos;
    restes += r.erreurs.find("illisible") != std::string::npos || r.erreurs.find("Tableau plein") != std::string::npos;
    for (const char* chemin : {kArticles, kClients}) {
      const auto avant = c.fichiers.find(chemin), apres = r.fichiers.find(chemin);
      reecrits += apres != r.fichiers.end() && (avant == c.fichiers.end() || avant->second != apres->second);
    }
    const auto mdpAvant = c.fichiers.find(kMdp), mdpApres = r.fichiers.find(kMdp);
    mdp += mdpApres != r.fichiers.end() && (mdpAvant == c.fichiers.end() || mdpAvant->second != mdpApres->second);
    if (verbeux)
      std::printf("session %llu: %zu bytes of input, %s\n", g, c.entree.size(), fautes.empty() ? "ok" : "FAILED");
    if (fautes.empty()) continue;
    if (++echecs <= 5) signalerEchec(g, c, r, fautes);
  }
  std::printf(
      "drive_fuzz: %llu sessions ended with \"Au revoir !\", %llu table files rewritten, %llu password files "
      "changed, %llu loads stopped early\n",
      finies, reecrits, mdp, restes);
  std::printf("drive_fuzz: %llu of %llu sessions failed (seed %llu)\n", echecs, sessions, graine);
  return echecs == 0 ? 0 : 1;
}
