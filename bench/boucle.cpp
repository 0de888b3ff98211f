/*
 * Drives a fixed number of slots, each playing one scripted visit after another on a single shop
 * directory, until the time is up or something goes wrong. Scripts and environment are prepared
 * once; after that a single loop waits for whichever child ends first, adds what its standard
 * error reports to the totals, and refills its slot with the next script. The first fault stops
 * the refilling, but visits already running are still waited for and counted.
 */
#include "boucle.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "concurrence.hpp"
#include "sessions.hpp"
#include "support/dossier.hpp"

extern char** environ;

namespace banc {

namespace {

using Horloge = std::chrono::steady_clock;

constexpr int kClients = 6;

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string lire(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// Starts one visit in `dossier`, its input from `entree` and its standard
// error to `erreurs`, its output discarded.
pid_t lancer(const std::string& programme, const std::filesystem::path& dossier, const std::filesystem::path& entree,
             const std::filesystem::path& erreurs, char* const* envp, std::string& incident) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, entree.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Added last, because the actions run in order: relative paths in the opens above still resolve
  // from the parent's directory, while a relative `programme` is looked up from `dossier`.
  posix_spawn_file_actions_addchdir_np(&actions, dossier.c_str());
  char* argv[] = {const_cast<char*>(programme.c_str()), nullptr};
  pid_t pid = -1;
  const int erreur = posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number rather than setting errno.
  if (erreur != 0) {
    incident = std::string("posix_spawn: ") + std::strerror(erreur);
    return -1;
  }
  return pid;
}

}  // namespace

bool mesurerBoucle(const std::string& programme, int sessions, double duree) {
  e2e::Fichiers fichiers;
  for (const auto& [chemin, contenu] : donnees()) fichiers[chemin] = contenu;
  const e2e::DossierTemporaire boutique(e2e::Disposition{.fichiers = fichiers});
  const e2e::DossierTemporaire travail(e2e::Disposition{});
  // A visit of each customer, one article and the checkout.
  std::vector<std::filesystem::path> entrees;
  for (int k = 0; k < kClients; ++k) {
    entrees.push_back(travail.chemin() / ("visite-" + std::to_string(k) + ".txt"));
    // For k = 2, customer 3 takes one of article 101 + 7 * 2 = 115.
    e2e::ecrireFichier(entrees.back(), "2\n" + std::to_string(1 + k) + "\n0\n1000\n1000\n3\n" +
                                           std::to_string(101 + 7 * k) + "\n1\n9\n0\n");
  }
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string(*e).starts_with("NO_COLOR=")) variables.emplace_back(*e);
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  // These pointers borrow the strings' buffers, so they are taken only once `variables` has
  // stopped growing: a reallocation could leave them dangling.
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  leverLimite(RLIMIT_NPROC);

  std::printf(
      "\nsaves in a loop: %d sessions on one directory of this machine, each starting a visit (one article added, "
      "paid: one save)\nas soon as its last one ended, for %g s\n\n%-9s %8s %9s %8s %8s %9s %11s\n",
      sessions, duree, "where", "sessions", "time (s)", "saves", "failed", "given up", "given up %");
  std::fflush(stdout);

  // -1 marks a slot with nothing running; the pids searched for below are positive, so they cannot
  // match it.
  std::vector<pid_t> pids(static_cast<std::size_t>(sessions), -1);
  std::vector<long> tours(pids.size(), 0);
  std::string diagnostic;
  long sauvegardes = 0, echecs = 0, abandons = 0;
  auto erreurs = [&](std::size_t i) { return travail.chemin() / ("erreurs-" + std::to_string(i) + ".txt"); };
  auto demarrer = [&](std::size_t i) {
    // Slot i begins at script i and moves on by one each time, wrapping at six: slot 4 plays 4, 5,
    // 0, 1.
    const auto& entree = entrees[(i + static_cast<std::size_t>(tours[i]++)) % entrees.size()];
    pids[i] = lancer(programme, boutique.chemin(), entree, erreurs(i), envp.data(), diagnostic);
  };
  const auto debut = Horloge::now();
  const auto limite = debut + std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(duree));
  for (std::size_t i = 0; i < pids.size() && diagnostic.empty(); ++i) demarrer(i);
  for (;;) {
    int statut = 0;
    const pid_t pid = waitpid(-1, &statut, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;  // none left
    std::size_t i = 0;
    while (i < pids.size() && pids[i] != pid) ++i;
    if (i == pids.size()) continue;
    pids[i] = -1;
    ++sauvegardes;
    // Read before demarrer(i) runs again, because the next visit truncates this slot's error file.
    const Bilan b = lireErreurs(lire(erreurs(i)));
    echecs += b.echecs;
    abandons += b.abandons;
    std::string faute;
    // Unless a signal ended it, a visit whose failures are all give-ups passes whatever its
    // status; 1 failed against 0 given up is a fault.
    if (!WIFEXITED(statut))
      faute = "ended by signal " + std::to_string(WTERMSIG(statut));
    else if (b.echecs > b.abandons || (b.echecs == 0 && !b.autre.empty()))
      faute = "wrote on standard error: " + b.autre.substr(0, 200);
    else if (b.echecs == 0 && WEXITSTATUS(statut) != 0)
      faute = "ended with status " + std::to_string(WEXITSTATUS(statut));
    if (!faute.empty() && diagnostic.empty()) diagnostic = "a visit " + faute;
    if (Horloge::now() < limite && diagnostic.empty()) demarrer(i);
  }
  // Includes the visits still finishing after the limit, so it can exceed `duree`.
  const double secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
  std::printf("%-9s %8d %9.1f %8ld %8ld %9ld %11.3f\n", "local", sessions, secondes, sauvegardes, echecs, abandons,
              sauvegardes > 0 ? 100.0 * static_cast<double>(abandons) / static_cast<double>(sauvegardes) : 0.0);
  std::fflush(stdout);
  if (!diagnostic.empty()) std::fprintf(stderr, "saves in a loop: %s\n", diagnostic.c_str());
  return diagnostic.empty();
}

}  // namespace banc
