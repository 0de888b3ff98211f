// The figures for saves that contend: many sessions of the real program on
// one directory, all loaded and held, then all quitting at the same instant,
// and beside each round the same saves made by the least a safe save must
// do (drive_bench_minimal), alternated with it in one run. Every save then
// waits its turn for the file's lock and re-reads the file under it.
#pragma once

#include <string>
#include <vector>

namespace banc {

// What a session's standard error says of its saves: how many failed, how
// many of those gave up waiting for the lock, and any other line (the lines
// of a save that waits for the lock, then saves, are not counted).
struct Bilan {
  int echecs = 0;
  int abandons = 0;
  std::string autre;
};
Bilan lireErreurs(const std::string& erreurs);

// Raises the soft limit of `ressource` (RLIMIT_NOFILE, RLIMIT_NPROC) to the
// hard one, for runs of many sessions at once.
void leverLimite(int ressource);

struct Concurrence {
  std::string programme;  // the program
  std::string minimal;    // the baseline, drive_bench_minimal
  int visites = 0;        // the visits-at-once round's sessions, each a visit adding one article; none when 0
  int sessions = 0;       // the mixed round's sessions, three visits for every manager; none when 0
  int repetitions = 5;
  // The mount points of one shared volume, as scripts/gluster makes them:
  // every round again over one shop on that volume, session i working
  // through mount i modulo their number, as kiosks on that many machines.
  std::vector<std::string> montages;
  std::string volume;  // the GlusterFS volume they mount, for the requests under the lock
};

// Runs each round `repetitions` times, the program's and the baseline's in
// turn, and prints the medians of the wall time from the release to the
// last exit, their ratio and the saves that failed; then what one save alone
// does while it holds the lock, the program's and the baseline's. Each run
// is checked: every session ended by itself with status 0, its goodbye last
// and nothing else on standard error, and the customer file holds every
// customer the managers added; a save that gave up waiting for the lock is
// counted, not a fault, and its session is not checked further. Returns
// false when a run was not right.
bool mesurerConcurrence(const Concurrence& c);

}  // namespace banc
