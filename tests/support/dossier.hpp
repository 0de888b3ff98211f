// Temporary directories for the tests, the fuzzer and the benchmark.
//
// A DossierTemporaire is made fresh under /tmp, laid out with its fixture
// files, and removed with all it holds when it goes, its permissions given
// back first so that a test that took some away leaves nothing behind. Its
// default form is a unit test's working directory: it holds donnee/ and the
// process works in it until it goes. Any other form is for programs started
// in it:
//
//   e2e::DossierTemporaire d({.fichiers = {{"donnee/client.txt", "1 2.50 0\n"}}});
//   ... run the program in d.chemin() ...
//   EXPECT_EQ(d.contenu().lire("donnee/client.txt"), "1 2.75 0\n");
//
// A missing file reads as kAbsent everywhere here, never as "", so that a
// file that is gone never passes for an empty one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// Paths relative to a directory ("donnee/client.txt"), with their bytes. A
// file absent from the map is absent from the directory.
using Fichiers = std::map<std::string, std::string>;

// What a missing or unreadable file reads as.
inline const std::string kAbsent = "<absent>";

// A file's bytes, or kAbsent when it cannot be read.
std::string lireFichier(const std::filesystem::path& chemin);
// Writes a file, its directories created; throws when it cannot be written.
void ecrireFichier(const std::filesystem::path& chemin, const std::string& contenu);

// Whether a path names a save lock: the empty file a save locks, beside the
// data file and named after it, which stays in place between saves.
bool estVerrou(const std::string& chemin);

// What a directory holds, as one listing: every entry below it but donnee/
// itself, symbolic links not followed.
struct Contenu {
  Fichiers fichiers;                // every regular file, but the save locks
  Fichiers verrous;                 // the save locks ("donnee/client.txt.lock"), with their bytes
  std::vector<std::string> autres;  // any other entry: directories end with '/', links with '@'

  // The bytes of the regular file at `relatif`, or kAbsent.
  std::string lire(const std::string& relatif) const;
};

// Lists `dossier` (see Contenu).
Contenu lister(const std::filesystem::path& dossier);

// How a temporary directory is laid out when it is made.
struct Disposition {
  Fichiers fichiers = {};                  // fixture files, their directories created
  std::vector<std::string> dossiers = {};  // directories to create, relative to it
  bool donnee = true;                      // whether donnee/ is created
  bool entrer = false;                     // whether the process works in it while it lasts
};

class DossierTemporaire {
 public:
  // A unit test's working directory: donnee/, entered.
  DossierTemporaire();
  // Throws when the directory or a fixture cannot be made.
  explicit DossierTemporaire(const Disposition& disposition);
  // Goes back to the directory it was entered from, if it was, then gives
  // back the owner's permissions on every directory below it and removes it.
  ~DossierTemporaire();
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;

  const std::filesystem::path& chemin() const { return chemin_; }

  // Writes `contenu` at `relatif` (e.g. "donnee/client.txt"), as a fixture.
  void ecrire(const std::string& relatif, const std::string& contenu) const;
  // The bytes at `relatif`, or kAbsent.
  std::string lire(const std::string& relatif) const;
  // What it holds now.
  Contenu contenu() const;

 private:
  std::filesystem::path chemin_;
  std::filesystem::path avant_;  // where the process worked before; empty when not entered
};

}  // namespace e2e
