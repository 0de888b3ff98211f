// Fuzzing driver: runs the real program on random sessions and checks what
// must hold whatever the files and the keyboard say.
//
//   drive_fuzz [--parallele] [--graine N] [--sessions N] [--delai SECONDES] [--verbeux]
//
// Session i uses the seed N + i, so a failure is replayed alone with
// `drive_fuzz --graine <its seed> --sessions 1`, on any machine (alea.hpp).
// Each session runs alone in a directory of its own: generer.hpp says what
// it is made of, invariants.hpp what is checked after it.
//
// With --parallele, each seed is a round of two to eight sessions, customer
// visits and manager sessions, run at once on one fresh well-formed shop:
// all loaded and held, then released together (in a quarter of the rounds,
// the managers first and the visits once they have ended). --sessions then
// counts rounds (tour.hpp, parallele.hpp).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format.hpp"
#include "generer.hpp"
#include "invariants.hpp"
#include "parallele.hpp"
#include "rapport.hpp"
#include "support/session.hpp"

namespace fuzz {

namespace {

void signalerEchec(unsigned long long graine, const Cas& c, const e2e::Resultat& r,
                   const std::vector<std::string>& fautes) {
  std::printf("\nFAILURE of session seed %llu (replay: drive_fuzz --graine %llu --sessions 1)\n", graine, graine);
  for (const auto& f : fautes) std::printf("  - %s\n", f.c_str());
  montrerFichiers("files before", c.fichiers);
  for (const auto& d : c.dossiers) std::printf("    %s is a directory\n", d.c_str());
  montrerFichiers("files after", r.fichiers);
  std::printf("  standard input = %s\n", echappe(c.entree, 100000).c_str());
  std::printf("  standard error = %s\n", echappe(r.erreurs).c_str());
  std::printf("  end of standard output = %s\n", finEchappee(r.sortie, 600).c_str());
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

// Runs the sessions of seeds `graine` to `graine` + `sessions` - 1, alone,
// and prints the first failures in full and a summary; returns the exit
// status.
int executerSessions(unsigned long long graine, unsigned long long sessions, double delai, bool verbeux) {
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
    const auto fautes = verifierSession(c, r);
    finies += r.sortie.find("Au revoir !\n") != std::string::npos;
    for (const std::string& chemin : {kArticles, kClients}) {
      const auto avant = c.fichiers.find(chemin), apres = r.fichiers.find(chemin);
      reecrits += apres != r.fichiers.end() && (avant == c.fichiers.end() || avant->second != apres->second);
      const Table table = chemin == kArticles ? Table::articles : Table::clients;
      restes += avant != c.fichiers.end() && lire(table, avant->second).reste != std::string::npos;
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

}  // namespace

}  // namespace fuzz

int main(int argc, char** argv) {
  using namespace fuzz;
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
  if (enParallele) return fuzz::executerTours(graine, sessions, delai, verbeux);
  return executerSessions(graine, sessions, delai, verbeux);
}
