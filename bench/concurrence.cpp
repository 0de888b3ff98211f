#include "concurrence.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "sessions.hpp"
#include "support/dossier.hpp"
#include "support/lignes.hpp"
#include "support/parallele.hpp"

namespace banc {

namespace {

constexpr double kDelai = 120.0;       // bounds each wait of a run
constexpr int kPremierNouveau = 2000;  // the first customer number the managers add

// Session i: every fourth one a manager adding customer 2000 + k, the others
// a visit of customer 1 to 6 that puts one or two articles in its cart. All
// of them are held at their menu, their tables loaded; the release makes them
// quit.
e2e::Script script(int i, bool& gestion, int& prochainClient) {
  gestion = i % 4 == 3;
  if (gestion) return {"1\ndemo\n8\n" + std::to_string(prochainClient++) + "\n", "12\n"};
  std::string debut = "2\n" + std::to_string(1 + i % 6) + "\n0\n1000\n1000\n";
  debut += "3\n" + std::to_string(101 + (7 * i) % 50) + "\n" + std::to_string(1 + i % 3) + "\n";
  if (i % 2 == 0) debut += "3\n" + std::to_string(101 + (11 * i + 5) % 50) + "\n1\n";
  return {debut, "9\n0\n"};
}

// Standard error without the lines a save writes while it waits for the
// lock: a save that waited more than a second under this load and then
// saved has done nothing wrong.
std::string sansAttentes(const std::string& erreurs) {
  std::string reste;
  for (std::size_t p = 0; p < erreurs.size();) {
    const std::size_t q = std::min(erreurs.find('\n', p), erreurs.size() - 1) + 1;
    const std::string ligne = erreurs.substr(p, q - p);
    if (!(ligne.starts_with("Enregistrement de ") &&
          ligne.ends_with(" en attente : une autre session l'enregistre...\n")))
      reste += ligne;
    p = q;
  }
  return reste;
}

struct Tour {
  double secondes = 0.0;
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
    const std::string nom = "banc-" + std::to_string(getpid()) + "-" + std::to_string(++numero);
    for (const auto& m : montages) dossiers_.push_back(std::filesystem::path(m) / nom);
    for (const auto& [chemin, contenu] : fichiers) e2e::ecrireFichier(dossiers_[0] / chemin, contenu);
  }
  ~Boutique() {
    std::error_code ignore;
    if (!local_) std::filesystem::remove_all(dossiers_[0], ignore);
  }
  Boutique(const Boutique&) = delete;
  Boutique& operator=(const Boutique&) = delete;
  const std::filesystem::path& dossier(std::size_t i) const { return dossiers_[i % dossiers_.size()]; }

 private:
  std::optional<e2e::DossierTemporaire> local_;
  std::vector<std::filesystem::path> dossiers_;
};

Tour executer(const std::string& programme, const std::vector<e2e::Script>& scripts, const std::vector<bool>& gestions,
              int ajoutes, const std::vector<std::string>& montages) {
  Tour t;
  const Boutique d(montages);
  e2e::OptionsGroupe options;
  options.programme = programme;
  e2e::Groupe g(options);
  for (std::size_t i = 0; i < scripts.size(); ++i) g.lancer(d.dossier(i), scripts[i].debut);
  if (!g.attendreLecture(kDelai)) {
    t.diagnostic = g.incident();
    return t;
  }
  std::vector<std::pair<std::size_t, std::string>> suites;
  for (std::size_t i = 0; i < scripts.size(); ++i) suites.emplace_back(i, scripts[i].suite);
  const auto depart = g.liberer(suites);
  if (!g.attendreFin(kDelai)) t.diagnostic = g.incident();
  auto derniere = depart;
  for (std::size_t i = 0; i < g.taille(); ++i) {
    const e2e::Issue& s = g.issue(i);
    derniere = std::max(derniere, s.fin);
    const std::string fin = gestions[i]
                                ? "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\nAu revoir !\n"
                                : "Payement effectué.\nAu revoir !\n";
    std::string faute;
    if (s.delaiDepasse || s.signal != 0 || s.statut != 0)
      faute = "did not end by itself with status 0";
    else if (!sansAttentes(s.erreurs).empty())
      faute = "wrote on standard error: " + sansAttentes(s.erreurs).substr(0, 200);
    else if (!s.sortie.ends_with(fin))
      faute = "did not end with its goodbye";
    if (!faute.empty() && t.diagnostic.empty()) t.diagnostic = "session " + std::to_string(i) + " " + faute;
  }
  t.secondes = std::chrono::duration<double>(derniere - depart).count();

  // Every customer a manager added is in the file.
  const auto contenu = e2e::lister(d.dossier(0));
  const auto it = contenu.fichiers.find("donnee/client.txt");
  std::set<int> presents;
  if (it != contenu.fichiers.end())
    for (const e2e::Client& c : e2e::clientsDe(it->second)) presents.insert(c.num);
  for (int k = kPremierNouveau; k < kPremierNouveau + ajoutes; ++k)
    if (!presents.count(k) && t.diagnostic.empty()) t.diagnostic = "customer " + std::to_string(k) + " was lost";
  return t;
}

// Runs the round `repetitions` times where `montages` says, and prints its
// row under `nom`.
bool ligneConcurrence(const char* nom, const std::string& programme, const std::vector<e2e::Script>& scripts,
                      const std::vector<bool>& gestions, int managers, int repetitions,
                      const std::vector<std::string>& montages) {
  bool toutBon = true;
  std::vector<double> temps;
  for (int r = 0; r < repetitions; ++r) {
    Tour t;
    try {
      t = executer(programme, scripts, gestions, managers, montages);
    } catch (const std::exception& e) {
      t.diagnostic = e.what();
    }
    if (!t.diagnostic.empty()) {
      std::fprintf(stderr, "contending saves (%s), run %d: %s\n", nom, r + 1, t.diagnostic.c_str());
      toutBon = false;
    }
    temps.push_back(t.secondes);
  }
  std::sort(temps.begin(), temps.end());
  const double mediane = temps[temps.size() / 2];
  const int sessions = static_cast<int>(scripts.size()), visites = sessions - managers;
  const int sauvegardes = visites + 2 * managers;
  std::printf("%-12s %8d %8d %8d %11.4f %11.4f %11.4f %9.1f\n", nom, sessions, visites, managers, mediane,
              temps.front(), temps.back(), mediane / sauvegardes * 1e6);
  std::fflush(stdout);
  return toutBon;
}

}  // namespace

bool mesurerConcurrence(const std::string& programme, int sessions, int repetitions,
                        const std::vector<std::string>& montages) {
  std::vector<e2e::Script> scripts;
  std::vector<bool> gestions;
  int prochainClient = kPremierNouveau;
  for (int i = 0; i < sessions; ++i) {
    bool gestion = false;
    scripts.push_back(script(i, gestion, prochainClient));
    gestions.push_back(gestion);
  }
  const int managers = prochainClient - kPremierNouveau, visites = sessions - managers;
  // Three descriptors per session on this side.
  rlimit limite{};
  if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
    limite.rlim_cur = limite.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limite);
  }

  std::printf(
      "\ncontending saves: %d sessions (%d visits, %d managers adding a customer each) loaded, then all quitting "
      "at the same instant on one directory;\nwall time from the release to the last exit, median of %d runs; a "
      "visit saves client.txt, a manager both files\n",
      sessions, visites, managers, repetitions);
  if (!montages.empty())
    std::printf("then the same over %zu mounts of one GlusterFS volume, its clients' caches off (\"%zu mounts\")\n",
                montages.size(), montages.size());
  std::printf("\n%-12s %8s %8s %8s %11s %11s %11s %9s\n", "session", "sessions", "visits", "managers", "wall (s)",
              "fastest", "slowest", "us/save");
  std::fflush(stdout);
  bool toutBon = ligneConcurrence("mixed", programme, scripts, gestions, managers, repetitions, {});
  if (!montages.empty()) {
    const std::string nom = std::to_string(montages.size()) + " mounts";
    toutBon = ligneConcurrence(nom.c_str(), programme, scripts, gestions, managers, repetitions, montages) && toutBon;
  }
  return toutBon;
}

}  // namespace banc
