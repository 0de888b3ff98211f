/*
 * Times groups of sessions that all save at once, and compares the program with a minimal baseline
 * making the same saves. A round is described once as scripts, then replayed several times for
 * each of the two, every run in a new shop, locally first and then across the mounts if there are
 * any. A run loads its sessions, releases them together, then checks their output and the
 * resulting customer file. A second part measures a single save under the lock. Faults are printed
 * and turn the result false, but the remaining rounds still run.
 */
#include "concurrence.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "requetes.hpp"
#include "sessions.hpp"
#include "support/dossier.hpp"
#include "support/lignes.hpp"
#include "support/parallele.hpp"

namespace banc {

Bilan lireErreurs(const std::string& erreurs) {
  Bilan b;
  for (std::size_t p = 0; p < erreurs.size();) {
    // q is one past the newline, or the end of the text for a last line without one: "ab\ncd"
    // gives [0, 3) and then [3, 5).
    const std::size_t q = std::min(erreurs.find('\n', p), erreurs.size() - 1) + 1;
    const std::string ligne = erreurs.substr(p, q - p);
    p = q;
    const bool attente = ligne.ends_with(" en attente : une autre session l'enregistre...\n");
    if (ligne.starts_with("Enregistrement de ") && attente) continue;
    if (ligne.find("Enregistrement de ") != std::string::npos && ligne.find(" impossible") != std::string::npos) {
      ++b.echecs;
      // Only a give-up is dropped from the text; any other failed save is counted and also kept in
      // `autre`, so that callers can quote it when `echecs` exceeds `abandons`.
      if (ligne.find("une autre session l'enregistre") != std::string::npos) {
        ++b.abandons;
        continue;
      }
    }
    b.autre += ligne;
  }
  return b;
}

void leverLimite(int ressource) {
  rlimit limite{};
  if (getrlimit(ressource, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
    limite.rlim_cur = limite.rlim_max;
    setrlimit(ressource, &limite);
  }
}

namespace {

constexpr double kDelai = 120.0;       // bounds each wait of a run
constexpr int kPremierNouveau = 2000;  // the first customer number the managers add

// One round's sessions, for the program and for the baseline: the same
// saves of the same files.
struct Ronde {
  // The four vectors are indexed by session number, so each branch of ronde() must append exactly
  // one entry to every one of them.
  std::vector<e2e::Script> scripts, minimaux;
  std::vector<std::string> fins;  // how each of the program's sessions ends
  std::vector<int> ajouts;        // the customer each manager adds, 0 for a visit
  int sauvegardes = 0;
};

// Session i of a mixed round: every fourth one a manager adding customer
// 2000 + k, the others a visit of customer 1 to 6 that puts one or two
// articles in its cart; of a visits round, a visit that puts one. All of
// them are held at their menu, their tables loaded; the release makes them
// quit, paying or saving with option 12.
Ronde ronde(int sessions, bool mixte) {
  Ronde r;
  int prochainClient = kPremierNouveau;
  for (int i = 0; i < sessions; ++i) {
    // Of 8 mixed sessions, 3 and 7 are managers adding customers 2000 and 2001, which makes 2 * 2
    // + 6 = 10 saves.
    if (mixte && i % 4 == 3) {
      r.ajouts.push_back(prochainClient);
      r.scripts.push_back({"1\ndemo\n8\n" + std::to_string(prochainClient++) + "\n", "12\n"});
      // The baseline gets no opening input; at the release it receives the names of the files to
      // save, one per line.
      r.minimaux.push_back({"", "donnee/articles.txt\ndonnee/client.txt\n"});
      r.fins.push_back("Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\nAu revoir !\n");
      r.sauvegardes += 2;
      continue;
    }
    std::string debut = "2\n" + std::to_string(1 + i % 6) + "\n0\n1000\n1000\n";
    // Session 10 takes article 101 + 70 % 50 = 121, quantity 1 + 10 % 3 = 2; in a mixed round,
    // being even, it also takes one of 101 + 115 % 50 = 116.
    debut += "3\n" + std::to_string(101 + (7 * i) % 50) + "\n" + std::to_string(1 + i % 3) + "\n";
    if (mixte && i % 2 == 0) debut += "3\n" + std::to_string(101 + (11 * i + 5) % 50) + "\n1\n";
    r.ajouts.push_back(0);
    r.scripts.push_back({debut, "9\n0\n"});
    r.minimaux.push_back({"", "donnee/client.txt\n"});
    r.fins.push_back("Payement effectué.\nAu revoir !\n");
    r.sauvegardes += 1;
  }
  return r;
}

struct Tour {
  double secondes = 0.0;
  int echecs = 0, abandons = 0;
  std::string diagnostic;  // empty when the run was right
};

// Where a run's sessions work: a fresh temporary directory, or one shop on
// a shared volume reached through each of its mounts; removed afterwards.
class Boutique {
 public:
  explicit Boutique(const std::vector<std::string>& montages) {
    e2e::Fichiers fichiers;
    for (const auto& [chemin, contenu] : donnees()) fichiers[chemin] = contenu;
    if (montages.empty()) {
      local_.emplace(e2e::Disposition{.fichiers = fichiers});
      dossiers_ = {local_->chemin()};
      return;
    }
    static int numero = 0;
    // The process id keeps apart two benchmarks sharing the volume, and the counter keeps apart
    // the runs of this one.
    const std::string nom = "banc-" + std::to_string(getpid()) + "-" + std::to_string(++numero);
    for (const auto& m : montages) dossiers_.push_back(std::filesystem::path(m) / nom);
    // Written through the first mount only, since the others show the same volume under the same
    // name.
    for (const auto& [chemin, contenu] : fichiers) e2e::ecrireFichier(dossiers_[0] / chemin, contenu);
  }
  ~Boutique() {
    std::error_code ignore;
    // A local directory is left to the destructor of `local_`. The error_code form keeps a failed
    // removal from throwing out of this one.
    if (!local_) std::filesystem::remove_all(dossiers_[0], ignore);
  }
  Boutique(const Boutique&) = delete;
  Boutique& operator=(const Boutique&) = delete;
  // With 3 mounts, session 4 works through mount 1.
  const std::filesystem::path& dossier(std::size_t i) const { return dossiers_[i % dossiers_.size()]; }

 private:
  std::optional<e2e::DossierTemporaire> local_;
  std::vector<std::filesystem::path> dossiers_;
};

// One run of a round: the program's sessions, or with `minimal` the
// baseline's.
Tour executer(const std::string& programme, const Ronde& r, bool minimal, const std::vector<std::string>& montages) {
  Tour t;
  // Declared before the group, so the directory is removed only after the group has been
  // destroyed.
  const Boutique d(montages);
  const auto& scripts = minimal ? r.minimaux : r.scripts;
  e2e::OptionsGroupe options;
  options.programme = programme;
  e2e::Groupe g(options);
  for (std::size_t i = 0; i < scripts.size(); ++i) g.lancer(d.dossier(i), scripts[i].debut);
  // If this wait fails the sessions are not released, and the run returns its diagnostic with
  // `secondes` still 0.
  if (!g.attendreLecture(kDelai)) {
    t.diagnostic = g.incident();
    return t;
  }
  std::vector<std::pair<std::size_t, std::string>> suites;
  for (std::size_t i = 0; i < scripts.size(); ++i) suites.emplace_back(i, scripts[i].suite);
  const auto depart = g.liberer(suites);
  // A failed wait does not end the run here: the outcomes are still read for their counts, and
  // this message takes precedence over those found per session.
  if (!g.attendreFin(kDelai)) t.diagnostic = g.incident();
  auto derniere = depart;
  std::set<int> attendus;
  for (std::size_t i = 0; i < g.taille(); ++i) {
    const e2e::Issue& s = g.issue(i);
    // The time runs to the end of the slowest session, not to the moment the wait above returned.
    derniere = std::max(derniere, s.fin);
    const Bilan b = lireErreurs(s.erreurs);
    t.echecs += b.echecs;
    t.abandons += b.abandons;
    std::string faute;
    if (s.delaiDepasse || s.signal != 0)
      faute = "did not end by itself";
    else if (b.echecs > b.abandons || (b.echecs == 0 && !b.autre.empty()))
      faute = "wrote on standard error: " + b.autre.substr(0, 200);
    else if (b.echecs == 0 && s.statut != 0)
      faute = "ended with status " + std::to_string(s.statut);
    else if (b.echecs == 0 && !s.sortie.ends_with(minimal ? "Au revoir !\n" : r.fins[i]))
      faute = "did not end with its goodbye";
    if (!faute.empty() && t.diagnostic.empty()) t.diagnostic = "session " + std::to_string(i) + " " + faute;
    // A manager with a failed save may not have stored its customer, so only those without one are
    // looked for in the file.
    if (!minimal && b.echecs == 0 && r.ajouts[i] != 0) attendus.insert(r.ajouts[i]);
  }
  t.secondes = std::chrono::duration<double>(derniere - depart).count();

  // Every customer a manager added, its saves done, is in the file.
  const auto contenu = e2e::lister(d.dossier(0));
  // A missing file leaves the expected customers in the set, so they are reported as lost.
  // Baseline runs expect nobody and pass this check.
  const auto it = contenu.fichiers.find("donnee/client.txt");
  if (it != contenu.fichiers.end())
    for (const e2e::Client& c : e2e::clientsDe(it->second)) attendus.erase(c.num);
  if (!attendus.empty() && t.diagnostic.empty())
    t.diagnostic = "customer " + std::to_string(*attendus.begin()) + " was lost";
  return t;
}

// Sorts its own copy, leaving the caller's order alone. `v` must not be empty; an even count gives
// the upper middle value, 3 for {1, 2, 3, 4}.
double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs a round `repetitions` times where `montages` says, the program and
// the baseline in turn (each first every other time), and prints its row.
bool ligne(const char* nom, const Concurrence& c, const Ronde& r, const std::vector<std::string>& montages) {
  bool toutBon = true;
  const std::string ou = montages.empty() ? "local" : std::to_string(montages.size()) + " mounts";
  std::vector<double> temps[2];
  Tour total[2];
  for (int k = 0; k < 2 * c.repetitions; ++k) {
    // k = 0 to 3 gives program, minimal, minimal, program, and the pattern repeats, so each pair k
    // / 2 holds one run of both.
    const bool minimal = (k % 2 == 1) != (k / 2 % 2 == 1);
    Tour t;
    try {
      t = executer(minimal ? c.minimal : c.programme, r, minimal, montages);
    } catch (const std::exception& e) {
      t.diagnostic = e.what();
    }
    if (!t.diagnostic.empty()) {
      std::fprintf(stderr, "%s (%s, %s), run %d: %s\n", nom, ou.c_str(), minimal ? "minimal" : "program", k / 2 + 1,
                   t.diagnostic.c_str());
      toutBon = false;
    }
    // `minimal` serves as the index: 0 for the program, 1 for the baseline. A faulty run adds its
    // time too, so each list ends with `repetitions` values; that number must be at least 1 for
    // the median and the extremes below.
    temps[minimal].push_back(t.secondes);
    total[minimal].echecs += t.echecs;
    total[minimal].abandons += t.abandons;
  }
  const double programme = mediane(temps[0]), minimal = mediane(temps[1]);
  const auto [plusVite, plusLent] = std::minmax_element(temps[0].begin(), temps[0].end());
  // Failed, given up and scripted saves over all runs: 10 saves a round and 5 repetitions give a
  // last figure of 50.
  char echecs[2][24];
  for (int m = 0; m < 2; ++m)
    std::snprintf(echecs[m], sizeof echecs[m], "%d/%d/%d", total[m].echecs, total[m].abandons,
                  r.sauvegardes * c.repetitions);
  std::printf("%-8s %-9s %8zu %6d %11.4f %11.4f %8.2f %9.4f %9.4f %14s %14s\n", nom, ou.c_str(), r.scripts.size(),
              r.sauvegardes, programme, minimal, minimal > 0 ? programme / minimal : 0.0, *plusVite, *plusLent,
              echecs[0], echecs[1]);
  std::fflush(stdout);
  return toutBon;
}

// What one visit's save does under the lock, alone, where `montages` says
// (through the first mount): the program's and the baseline's, three times
// each in turn, the median by requests (by calls locally) printed.
bool sousVerrou(const Concurrence& c, const std::vector<std::string>& montages, const std::string& volume) {
  const std::string ou = montages.empty() ? "local" : std::to_string(montages.size()) + " mounts";
  const Ronde r = ronde(1, false);
  bool toutBon = true;
  std::vector<SousVerrou> mesures[2];
  for (int k = 0; k < 6; ++k) {
    const bool minimal = k % 2 == 1;
    SousVerrou s;
    try {
      const Boutique d(montages);
      // Unlike in executer(), the visit gets its whole input in one piece, because a lone session
      // has no common release to wait for.
      s = mesurerSousVerrou(minimal ? c.minimal : c.programme, d.dossier(0),
                            minimal ? r.minimaux[0].suite : r.scripts[0].debut + r.scripts[0].suite, volume);
    } catch (const std::exception& e) {
      s.incident = e.what();
    }
    // Being unable to measure is not a fault: no figures are printed, and the result is false only
    // if an earlier run had an incident.
    if (s.indisponible) {
      std::printf("%-9s not measured: %s\n", ou.c_str(), s.incident.c_str());
      return toutBon;
    }
    if (!s.incident.empty()) {
      std::fprintf(stderr, "under the lock (%s, %s): %s\n", ou.c_str(), minimal ? "minimal" : "program",
                   s.incident.c_str());
      toutBon = false;
      continue;
    }
    mesures[minimal].push_back(s);
  }
  for (int m = 0; m < 2; ++m) {
    auto& v = mesures[m];
    // Runs with an incident were left out, so a side may have fewer than three measures, or none.
    if (v.empty()) continue;
    // Requests decide and calls break ties: (12, 30), (10, 31), (12, 28) have (12, 28) as their
    // median.
    std::sort(v.begin(), v.end(), [](const SousVerrou& a, const SousVerrou& b) {
      return a.requetes != b.requetes ? a.requetes < b.requetes : a.appels < b.appels;
    });
    const SousVerrou& s = v[v.size() / 2];
    std::string detail;
    std::vector<std::pair<long, std::string>> types;
    // Negating the counts makes the ascending sort put the largest first, equal counts going by
    // name: a 2, b 5, c 2 comes out as b 5, a 2, c 2.
    for (const auto& [op, n] : s.parType) types.emplace_back(-n, op);
    std::sort(types.begin(), types.end());
    for (const auto& [n, op] : types) detail += (detail.empty() ? "" : ", ") + op + " " + std::to_string(-n);
    char requetes[24] = "-";
    if (s.requetes >= 0) std::snprintf(requetes, sizeof requetes, "%ld", s.requetes);
    std::printf("%-9s %-8s %6d %6ld %9s%s%s\n", ou.c_str(), m == 0 ? "program" : "minimal", s.prises, s.appels,
                requetes, detail.empty() ? "" : "   ", detail.c_str());
  }
  std::fflush(stdout);
  return toutBon;
}

}  // namespace

bool mesurerConcurrence(const Concurrence& c) {
  leverLimite(RLIMIT_NOFILE);  // three descriptors per session on this side
  std::printf(
      "\ncontending saves: sessions loaded, then all quitting at the same instant on one shop; \"visits\": %d visits "
      "adding one article each,\n\"mixed\": %d sessions, three visits for every manager adding a customer; a visit "
      "saves client.txt, a manager both files.\nThe program and the least a safe save (drive_bench_minimal: lock, "
      "read, temporary file, fsync, rename, directory fsync,\nunlock) in turn, each the same saves of the same files; "
      "wall time from the release to the last exit, median of %d runs each\n",
      c.visites, c.sessions, c.repetitions);
  if (!c.montages.empty())
    std::printf("then the same over %zu mounts of one GlusterFS volume, its clients' caches off (\"%zu mounts\")\n",
                c.montages.size(), c.montages.size());
  std::printf("failed: saves failed / given up at the lock's wait / saves, over all runs\n");
  std::printf("\n%-8s %-9s %8s %6s %11s %11s %8s %9s %9s %14s %14s\n", "run", "where", "sessions", "saves",
              "program (s)", "minimal (s)", "prog/min", "fastest", "slowest", "failed", "minimal failed");
  std::fflush(stdout);
  bool toutBon = true;
  std::vector<std::vector<std::string>> lieux = {{}};
  if (!c.montages.empty()) lieux.push_back(c.montages);
  for (const auto& montages : lieux) {
    // The call stands to the left of && so that a round still runs after an earlier one has
    // failed.
    if (c.visites > 0) toutBon = ligne("visits", c, ronde(c.visites, false), montages) && toutBon;
    if (c.sessions > 0) toutBon = ligne("mixed", c, ronde(c.sessions, true), montages) && toutBon;
  }

  std::printf(
      "\nunder the lock: one visit's save alone, from the lock granted to the lock file closed (the close included); "
      "system calls,\nand requests reaching the brick (gluster volume profile, the volume otherwise idle); median of "
      "3\n\n%-9s %-8s %6s %6s %9s   %s\n",
      "where", "save", "locks", "calls", "requests", "requests by operation");
  std::fflush(stdout);
  toutBon = sousVerrou(c, {}, "") && toutBon;
  if (!c.montages.empty()) toutBon = sousVerrou(c, c.montages, c.volume) && toutBon;
  return toutBon;
}

}  // namespace banc
