// What one save does while it holds its lock: the program (or the baseline)
// run alone under ptrace, stopped when its write lock on a "<file>.lock" is
// granted and when that lock file is closed or unlocked. In between, its
// system calls are counted and, on a GlusterFS volume, the requests that
// reach the brick, read from `gluster volume profile` at each of those two
// stops (nothing else runs on the volume meanwhile).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace banc {

struct SousVerrou {
  std::string incident;                 // why nothing was measured; empty when it was
  bool indisponible = false;            // not for a fault: this machine allows no tracing
  int prises = 0;                       // how many times the lock was taken (one per save)
  long appels = 0;                      // system calls between grant and release, the release's own included
  long requetes = -1;                   // requests at the brick over those spans; -1 without a volume
  std::map<std::string, long> parType;  // the requests by operation ("STAT", "LOOKUP", ...)
};

// Runs `programme` (no arguments) in `dossier` with `entree` as its whole
// standard input, traced; `volume`, when not empty, is the GlusterFS volume
// that `dossier` is on, whose profile is started for the run and stopped
// afterwards.
SousVerrou mesurerSousVerrou(const std::string& programme, const std::filesystem::path& dossier,
                             const std::string& entree, const std::string& volume);

}  // namespace banc
