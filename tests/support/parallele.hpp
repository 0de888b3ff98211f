// Several sessions of the real program at once, on one working directory.
//
// Each session is a child process with its standard input, output and error
// on pipes. It is given a first part of its input and held once it has
// consumed all of it and sleeps in read(2) on standard input, as the kernel
// shows in /proc/PID/syscall; the program buffers its output off a terminal,
// so that wait is the only sign that it has done all it was asked. The rest
// of every session's input is then written as close together as possible,
// and each session's outputs (drained all along, so that no session ever
// blocks on a full pipe) and exit status are collected.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "support/session.hpp"

namespace e2e {

using Horloge = std::chrono::steady_clock;

// How one session ended.
struct Issue {
  bool finie = false;         // the process has ended (by itself or killed)
  int statut = -1;            // exit status, or -1 when a signal ended it
  int signal = 0;             // the signal that ended it, if any
  bool delaiDepasse = false;  // killed because a wait for its end ran out of time
  std::string sortie;         // standard output
  std::string erreurs;        // standard error
  Horloge::time_point fin{};  // when its end was seen
};

// A Unix account that sessions run as: the caller must be root.
struct Compte {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groupes;  // its supplementary groups
};

struct OptionsGroupe {
  std::string programme = {};  // empty: programme()
  // Variables added to (or set in) the environment of every session;
  // NO_COLOR is always removed from the inherited environment first.
  std::vector<std::pair<std::string, std::string>> environnement = {};
  // The account every session runs as; none: the caller's. A session that
  // cannot take it ends with status 125 before the program starts.
  std::optional<Compte> compte = {};
  // Arguments passed to the program after argv[0].
  std::vector<std::string> arguments = {};
};

// Sessions started one by one, each in a working directory of its own
// choosing, pumped together by every wait below. The destructor kills and
// reaps any session still running.
class Groupe {
 public:
  explicit Groupe(OptionsGroupe options = {});
  ~Groupe();
  Groupe(const Groupe&) = delete;
  Groupe& operator=(const Groupe&) = delete;

  // Starts one more session in `dossier` and gives it `debut`, which the
  // waits write as the session reads it; returns its number (0, 1, ...).
  // The standard descriptors in `fermes` are closed in the child before the
  // program starts (see Options::fermes).
  std::size_t lancer(const std::filesystem::path& dossier, const std::string& debut,
                     const std::vector<int>& fermes = {});
  std::size_t taille() const { return sessions_.size(); }

  // Pumps every session until each of `quelles` (every session when empty)
  // has consumed all it was given and sleeps in read(2) on standard input.
  // False when one ends first, or when `delai` seconds pass: see incident().
  bool attendreLecture(double delai, const std::vector<std::size_t>& quelles = {});

  // Gives each listed session its rest, to be followed by the end of its
  // input: one write(2) to every standard input in a row, before any other
  // work, then the pipes are closed (what a full pipe did not take is written
  // by the next wait). Returns the instant just before the first write.
  Horloge::time_point liberer(const std::vector<std::pair<std::size_t, std::string>>& suites);

  // Gives session `i` more input and keeps its standard input open, for a
  // session held across several steps (what a full pipe did not take is
  // written by the next wait).
  void donner(std::size_t i, const std::string& texte);

  // Pumps every session until each of `quelles` (every session when empty)
  // has ended. Those still running after `delai` seconds are killed
  // (SIGKILL) and marked delaiDepasse. True when all of them ended by
  // themselves in time.
  bool attendreFin(double delai, const std::vector<std::size_t>& quelles = {});

  const Issue& issue(std::size_t i) const;
  pid_t pid(std::size_t i) const;
  // Why the last wait that failed did so, in words; empty after a success.
  const std::string& incident() const { return incident_; }

 private:
  struct Session;
  bool pomper(const std::vector<std::size_t>& quelles, Horloge::time_point limite, bool (Groupe::*atteint)(std::size_t),
              const char* attente);
  bool estEnLecture(std::size_t i);
  bool estFinie(std::size_t i);
  std::vector<std::size_t> toutes(const std::vector<std::size_t>& quelles) const;

  OptionsGroupe options_;
  std::vector<std::string> environnement_;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::string incident_;
};

// One session's input: the part given before the hold, and the rest.
struct Script {
  std::string debut;
  std::string suite;
};

// The whole pattern on one directory: starts one session per script, waits
// until all of them wait for input having consumed their first part, writes
// every rest at once and collects how each ended. `incident`, when given,
// receives why a wait failed (a session that ended before its hold, a
// timeout), empty when none did. `delai` bounds each of the two waits.
std::vector<Issue> lancerEnsemble(const std::filesystem::path& dossier, const std::vector<Script>& scripts,
                                  double delai = 60.0, const OptionsGroupe& options = {},
                                  std::string* incident = nullptr);

// A child process of the caller that holds a write lock, F_WRLCK over the
// whole file as a save takes it, on `chemin` (created when absent, for its
// owner alone to read and write: a save replaces a lock that grants more
// than the data file's writers, once whoever holds it has let it go). The
// constructor returns once the lock is held; the destructor kills the child
// if it still runs.
class DetenteurVerrou {
 public:
  explicit DetenteurVerrou(const std::filesystem::path& chemin);
  ~DetenteurVerrou();
  DetenteurVerrou(const DetenteurVerrou&) = delete;
  DetenteurVerrou& operator=(const DetenteurVerrou&) = delete;

  // SIGKILL, then reaps the child: the kernel drops its lock as it dies.
  void tuer();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace e2e
