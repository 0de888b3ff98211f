// Runs the real program on long scripted sessions and reports, for each
// session and size, wall time, operations per second and peak resident
// memory. Each run happens in a fresh temporary working directory, with its
// standard input from a file and standard output and error to files.
//
//   drive_bench [--programme PATH] [--minimal PATH] [--repetitions R]
//               [--visites V] [--concurrence S] [--montages A:B:C [--volume NAME]]
//               [--boucle B [--duree SECONDS]] [N ...]
//
// Sizes default to 1000 10000 100000. Wall time is the median of R runs
// (default 5), peak memory the largest of them. A run that does not end the
// way its script says (exit status, "Au revoir !", the number of menus, an
// empty standard error) is reported and makes the exit status 1. Nothing is
// asserted about time.
//
// With --visites V and --concurrence S, the contending figures follow the
// table (concurrence.hpp): V visits at once, and S sessions, visits and
// managers mixed, loaded on one directory and then all quitting at once,
// their saves contending for the files' locks, each round in turn with the
// least a safe save (drive_bench_minimal, beside this program unless
// --minimal says); then what one save does under the lock. With --montages,
// the same again over the mount points of one shared volume (bench/run gives
// those of scripts/gluster's volume with caches off), and --volume names
// that GlusterFS volume (default: DRIVE_GLUSTER_SANS_CACHE_VOLUME) for the
// requests under the lock. With --boucle B, B visits run at once and again
// in a loop on one directory for --duree seconds (default 60; boucle.hpp).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "boucle.hpp"
#include "concurrence.hpp"
#include "sessions.hpp"
#include "support/dossier.hpp"
#include "support/session.hpp"

namespace fs = std::filesystem;

namespace {

struct Mesure {
  double secondes = 0.0;
  long rssKio = 0;  // ru_maxrss of the child, in KiB
  bool correcte = false;
  std::string diagnostic;
  std::uintmax_t octetsSortie = 0;
};

double maintenant() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the occurrences of `motif` in a file and keeps its last bytes,
// reading it in blocks so that the benchmark itself stays small in memory.
long compter(const fs::path& chemin, const std::string& motif, std::string& fin) {
  std::FILE* f = std::fopen(chemin.c_str(), "r");
  if (f == nullptr) return -1;
  long n = 0;
  std::string reste;
  std::vector<char> bloc(1 << 16);
  std::size_t lu;
  while ((lu = std::fread(bloc.data(), 1, bloc.size(), f)) > 0) {
    reste.append(bloc.data(), lu);
    std::size_t pos = 0;
    while ((pos = reste.find(motif, pos)) != std::string::npos) {
      ++n;
      pos += motif.size();
    }
    const std::size_t garde = std::min(reste.size(), motif.size() + 64);
    reste.erase(0, reste.size() - garde);
    // A match lying wholly in the kept tail was counted already.
    const std::size_t dejaVu = reste.rfind(motif);
    if (dejaVu != std::string::npos) reste.erase(0, dejaVu + motif.size());
  }
  std::fclose(f);
  fin = reste;
  return n;
}

// One run in `d`, its data files written anew.
Mesure executer(const std::string& programme, const e2e::DossierTemporaire& d, long operations) {
  Mesure m;
  try {
    for (const auto& [chemin, contenu] : banc::donnees()) d.ecrire(chemin, contenu);
  } catch (const std::exception& e) {
    m.diagnostic = e.what();
    return m;
  }
  const fs::path& dossier = d.chemin();
  const fs::path entree = dossier / "entree.txt", sortie = dossier / "sortie.txt", erreurs = dossier / "erreurs.txt";
  // The previous run's output is freed here, not by the program's O_TRUNC
  // inside the measured time.
  std::error_code ec;
  fs::remove(sortie, ec);
  fs::remove(erreurs, ec);

  const double debut = maintenant();
  const pid_t pid = fork();
  if (pid < 0) {
    m.diagnostic = std::string("fork: ") + std::strerror(errno);
    return m;
  }
  if (pid == 0) {
    const int in = open(entree.c_str(), O_RDONLY);
    const int out = open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dossier.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0)
      _exit(126);
    unsetenv("NO_COLOR");
    execl(programme.c_str(), programme.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int statut = 0;
  rusage usage{};
  while (wait4(pid, &statut, 0, &usage) < 0)
    if (errno != EINTR) {
      m.diagnostic = std::string("wait4: ") + std::strerror(errno);
      return m;
    }
  m.secondes = maintenant() - debut;
  m.rssKio = usage.ru_maxrss;

  m.octetsSortie = fs::file_size(sortie, ec);
  std::string fin;
  const long menus = compter(sortie, "Vous choisissez: ", fin);
  const auto tailleErreurs = fs::file_size(erreurs, ec);
  if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0)
    m.diagnostic = "exit status " + std::to_string(WIFEXITED(statut) ? WEXITSTATUS(statut) : -WTERMSIG(statut));
  else if (tailleErreurs != 0)
    m.diagnostic = "unexpected text on standard error (" + std::to_string(tailleErreurs) + " bytes)";
  else if (menus != operations)
    m.diagnostic = std::to_string(menus) + " menus for " + std::to_string(operations) + " operations";
  else if (!fin.ends_with("Au revoir !\n"))
    m.diagnostic = "the session did not end with its goodbye";
  else
    m.correcte = true;
  return m;
}

[[noreturn]] void usage() {
  std::fputs(
      "usage: drive_bench [--programme PATH] [--minimal PATH] [--repetitions R] [--visites V] [--concurrence S]\n"
      "                   [--montages A:B:C [--volume NAME]] [--boucle B [--duree SECONDS]] [N ...]\n",
      stderr);
  std::exit(2);
}

// The table of single sessions, each size and kind run `repetitions` times
// in one temporary directory; false when a run was not right or a session
// could not be written.
bool tableau(const std::string& programme, int repetitions, const std::vector<long>& tailles) {
  const e2e::DossierTemporaire d(e2e::Disposition{});
  std::printf("program: %s\nwall time: median of %d runs; peak RSS: largest ru_maxrss of the child\n\n",
              programme.c_str(), repetitions);
  std::printf("%-12s %8s %11s %12s %9s %7s %10s %10s\n", "session", "N", "wall (s)", "ops/s", "us/op", "x prev",
              "peak RSS", "stdout");
  std::fflush(stdout);
  bool toutBon = true;
  for (const banc::Genre genre : {banc::Genre::client, banc::Genre::responsable}) {
    double parOpPrecedent = 0.0;
    for (const long n : tailles) {
      std::FILE* f = std::fopen((d.chemin() / "entree.txt").c_str(), "w");
      if (f == nullptr || !banc::ecrireSession(genre, n, f) || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write the session of %ld operations\n", n);
        return false;
      }
      std::vector<double> temps;
      long rss = 0;
      std::uintmax_t octets = 0;
      for (int r = 0; r < repetitions; ++r) {
        const Mesure m = executer(programme, d, n);
        if (!m.correcte) {
          std::fprintf(stderr, "%s, N = %ld: %s\n", banc::nom(genre), n, m.diagnostic.c_str());
          toutBon = false;
        }
        temps.push_back(m.secondes);
        rss = std::max(rss, m.rssKio);
        octets = m.octetsSortie;
      }
      std::sort(temps.begin(), temps.end());
      const double mediane = temps[temps.size() / 2];
      const double parOp = mediane / static_cast<double>(n) * 1e6;
      char rapport[16] = "-";
      if (parOpPrecedent > 0.0) std::snprintf(rapport, sizeof rapport, "%.2f", parOp / parOpPrecedent);
      std::printf("%-12s %8ld %11.4f %12.0f %9.3f %7s %6.2f MiB %6.1f MB\n", banc::nom(genre), n, mediane,
                  static_cast<double>(n) / mediane, parOp, rapport, static_cast<double>(rss) / 1024.0,
                  static_cast<double>(octets) / 1e6);
      std::fflush(stdout);
      parOpPrecedent = parOp;
    }
  }
  return toutBon;
}

// drive_bench_minimal beside this program.
std::string minimalVoisin() {
  std::error_code ec;
  const fs::path soi = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("drive_bench_minimal") : (soi.parent_path() / "drive_bench_minimal").string();
}

int entier(const char* texte) {
  const int n = std::atoi(texte);
  if (n < 1) usage();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string programme = e2e::programme();
  banc::Concurrence concurrence;
  concurrence.minimal = minimalVoisin();
  int repetitions = 5;
  int boucle = 0;  // sessions saving in a loop, none when 0
  double duree = 60.0;
  std::vector<long> tailles;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool suivi = i + 1 < argc;
    if (a == "--programme" && suivi)
      programme = argv[++i];
    else if (a == "--minimal" && suivi)
      concurrence.minimal = argv[++i];
    else if (a == "--repetitions" && suivi)
      repetitions = entier(argv[++i]);
    else if (a == "--concurrence" && suivi)
      concurrence.sessions = entier(argv[++i]);
    else if (a == "--visites" && suivi)
      concurrence.visites = entier(argv[++i]);
    else if (a == "--boucle" && suivi)
      boucle = entier(argv[++i]);
    else if (a == "--duree" && suivi && std::atof(argv[i + 1]) > 0)
      duree = std::atof(argv[++i]);
    else if (a == "--volume" && suivi)
      concurrence.volume = argv[++i];
    else if (a == "--montages" && suivi)
      for (std::string reste = argv[++i]; !reste.empty();) {
        const std::size_t deux = reste.find(':');
        concurrence.montages.push_back(reste.substr(0, deux));
        reste = deux == std::string::npos ? "" : reste.substr(deux + 1);
      }
    else if (!a.empty() && a[0] != '-' && std::atol(a.c_str()) > 0)
      tailles.push_back(std::atol(a.c_str()));
    else
      usage();
  }
  const bool rondes = concurrence.sessions > 0 || concurrence.visites > 0;
  if (!concurrence.montages.empty() && !rondes) usage();
  if (!concurrence.montages.empty() && concurrence.volume.empty())
    if (const char* v = std::getenv("DRIVE_GLUSTER_SANS_CACHE_VOLUME")) concurrence.volume = v;
  if (tailles.empty()) tailles = {1000, 10000, 100000};
  concurrence.programme = programme;
  concurrence.repetitions = repetitions;

  bool toutBon = tableau(programme, repetitions, tailles);
  if (rondes && !banc::mesurerConcurrence(concurrence)) toutBon = false;
  if (boucle > 0 && !banc::mesurerBoucle(programme, boucle, duree)) toutBon = false;
  return toutBon ? 0 : 1;
}
