// End-to-end support: runs the real program in a fresh temporary working
// directory with given data files and standard input, and hands back its
// exit status, standard output, standard error and the data files after.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/dossier.hpp"

namespace e2e {

struct Options {
  // Variables added to (or, with an empty value, set in) the environment.
  // NO_COLOR is always removed from the inherited environment first.
  std::vector<std::pair<std::string, std::string>> environnement;
  // Directories to create before the run, relative to the working directory
  // ("donnee" is always created unless `sansDossierDonnee`).
  std::vector<std::string> dossiers;
  bool sansDossierDonnee = false;
  double delaiSecondes = 10.0;
  // Runs in the working directory just before the program starts (to
  // change permissions, make a path a directory...).
  void (*preparer)() = nullptr;
  // Arguments passed to the program after argv[0].
  std::vector<std::string> arguments;
  // Standard descriptors (0, 1, 2) closed in the child just before the
  // program starts, as a shell's <&-, >&- and 2>&- leave them: what the
  // program would write there is then "", and its input at once ended.
  std::vector<int> fermes;
  // Standard error on standard output's pipe, as a shell's 2>&1 puts it:
  // both streams in `sortie`, in the order written, and `erreurs` empty.
  bool erreursDansSortie = false;
};

// How the run ended, and the working directory as it left it (the files,
// the save locks and any other entry, as Contenu lists them).
struct Resultat : Contenu {
  int statut = -1;            // exit status, or -1 when killed by a signal
  int signal = 0;             // the signal that ended it, if any
  bool delaiDepasse = false;  // killed because it ran longer than the delay
  std::string sortie;         // standard output
  std::string erreurs;        // standard error
};

// Variables that shorten the program's waits, for the tests that wait one
// out: its lock wait to 1.5 s (the wait is still said after its first
// second), its patience with a network client's cache to 0.5 s.
inline const std::pair<std::string, std::string> kAttenteVerrouCourte{"DRIVE_ATTENTE_VERROU_MS", "1500"};
inline const std::pair<std::string, std::string> kPatienceCacheCourte{"DRIVE_PATIENCE_CACHE_MS", "500"};
inline constexpr double kAttenteVerrouCourteS = 1.5;
inline constexpr double kPatienceCacheCourteS = 0.5;

// The program under test: DRIVE_PROGRAM from the build, overridable with the
// environment variable DRIVE_PROGRAM.
std::string programme();

// Runs the program once. The temporary directory is removed afterwards.
Resultat lancer(const Fichiers& fichiers, const std::string& entree, const Options& options = {});
// Runs the program once in `dossier`, which stays as the run left it, for
// runs in a row on one directory (`dossiers` and `sansDossierDonnee` are
// not used).
Resultat lancerDans(const std::filesystem::path& dossier, const std::string& entree, const Options& options = {});

// The three standard data files, for brevity in tests.
Fichiers donnees(std::optional<std::string> articles, std::optional<std::string> clients,
                 std::optional<std::string> mdp = std::nullopt);

// The environment of a run: this process's, without NO_COLOR, with
// `changes` set over it.
std::vector<std::string> environnement(const std::vector<std::pair<std::string, std::string>>& changes);

// Repeats `texte` `n` times.
std::string fois(const std::string& texte, int n);

}  // namespace e2e
