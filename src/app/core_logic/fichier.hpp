// The data files on disk: walking a table file record by record, and
// replacing a file without ever leaving it half written.
#pragma once

#include <climits>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <sys/types.h>

#include "../balayage.hpp"
#include "../commun.hpp"

/* ==== Walking a table file ==== */

// How a walk over a table file ended.
struct Parcours {
  int nbLignes = 0;        // records stored, at most the capacity
  bool plein = false;      // a complete record came once the capacity was reached
  bool illisible = false;  // a record did not yield all its values
  long reste = -1;         // offset of the first unread record, or -1 at the end of the file
  bool erreur = false;     // the file could not be read
};

// Reads records with `lire(flux, ligne)` until the end of the file, a record
// that does not yield its values, or one complete record beyond `capacite`.
// `lire` stores into row `ligne`, or only reads when `ligne` is -1. The
// unread part starts at the first byte that is not white space after the
// last stored record; trailing white space is not a record.
template <class LireEnregistrement>
Parcours parcourir(std::FILE* flux, int capacite, LireEnregistrement lire);

// The numbers that begin the lines of a file's unread part: the first field
// of each line (after blanks and tabs) when it is a whole 32-bit integer.
// Records there are not in the table, yet their keys are taken: a new record
// must not hide one behind it. A part with more numbered lines than the
// capacity keeps the first ones.
struct NumerosNonLus {
  static constexpr int kCapacite = 10 * TAILLE_MAX;
  int nb = 0;
  int numero[kCapacite];
  bool contient(int valeur) const;
};

// Reads the numbers of the unread part that starts at `reste` (none when it
// is -1) into `numeros`.
void releverNumeros(std::FILE* flux, long reste, NumerosNonLus& numeros);

// Writes the loader's messages for a walk that stopped early, and returns the
// table's count (-1 when the file could not be read, after perror("fopen")).
int bilanChargement(const Parcours& p, const char* chemin);

// Opens a data file for reading, past the UTF-8 byte-order mark that some
// editors write at its start; nullptr, with errno set, when it cannot be
// opened.
std::FILE* ouvrirLecture(const char* chemin);

// Opens a table file for reading, as ouvrirLecture; on failure
// perror("fopen") and nullptr.
std::FILE* ouvrirTable(const char* chemin);

// The absolute path of the working directory; false when it is unknown.
bool repertoireCourant(char (&chemin)[PATH_MAX]);

/* ==== Replacing a file ==== */

// Several sessions may save one file at once. Each save holds the file's
// lock from before it reads the file as it is now until its rename is
// durable, so saves take turns and each one works from the file the
// previous one left:
//
//   1. lock: an exclusive record lock (fcntl) on the whole of
//      "<file>.lock", created empty beside the file and never removed; the
//      kernel drops it when its holder ends, however it ends, so no lock is
//      ever left stale, and it works on a shared network directory. A save
//      waits ATTENTE_VERROU_S seconds for it at most, then fails with EAGAIN;
//   2. re-read: the old file is read under the lock (`relire`);
//   3. write: the new content goes to "<file>.tmp" (which only the holder of
//      the lock ever writes), is synced, then renamed over the file, and
//      the directory is synced;
//   4. unlock.
inline constexpr int ATTENTE_VERROU_S = 10;

// Where the part of the old file to keep begins: stores an offset, or -1
// when nothing is kept; false when the old file cannot be read.
using TrouverReste = bool (*)(std::FILE* ancien, long& reste);

// A reference to what reads the old file, open at its start (past a
// byte-order mark, as ouvrirLecture opens it): a TrouverReste
// or any callable of the same shape, which may also take what it needs from
// the file. Only called when the file exists.
struct Relecture {
  void* objet = nullptr;
  bool (*appel)(void* objet, std::FILE* ancien, long& reste) = nullptr;
};

// The mode a replaced file gets: the old file's, or `modeNeuf` when there is
// none; or always `modeNeuf`, whatever the old file's was (for a secret).
enum class Droits { conserves, imposes };

// One save in progress: the new content goes to `temporaire`, beside the
// file, and is renamed over it only once it is complete and on disk.
struct Sauvegarde {
  const char* chemin;
  Droits droits = Droits::conserves;
  char reel[PATH_MAX] = {};  // the file `chemin` names, its symbolic links followed
  char temporaire[PATH_MAX] = {};
  int verrou = -1;              // the lock file, locked, while the save runs
  std::FILE* ancien = nullptr;  // the old file, open for reading, when part of it is kept
  long reste = -1;
  std::FILE* sortie = nullptr;
};

// Replaces `chemin` with what `ecrire(sortie)` writes, followed by the part
// of the old file that `relire` designates (none when it is null), all under
// the file's lock. When `chemin` is a symbolic link, the file it points to is
// replaced, in its own directory, and the link stays. The new file keeps the
// old one's owner and group where the process may set them, and its mode
// exactly, or gets `modeNeuf` (under the umask) when there was none; with
// Droits::imposes, `modeNeuf` exactly in every case. Returns false, with
// errno set, when anything fails; the old file is then exactly as it was and
// no temporary file is left. A process killed at any instant leaves the old
// file or the new one.
template <class Relire, class Ecrire>
bool remplacerFichier(const char* chemin, mode_t modeNeuf, Relire relire, Ecrire ecrire,
                      Droits droits = Droits::conserves);

// The steps of remplacerFichier, for its template body.
bool commencerSauvegarde(Sauvegarde& s, mode_t modeNeuf, Relecture relire);
bool terminerSauvegarde(Sauvegarde& s);
void abandonnerSauvegarde(Sauvegarde& s);

/* ==== What a session loaded ==== */

// The rows a session loaded from one table file, for its save to tell its
// own changes from those other sessions made to the file meanwhile. A
// snapshot belongs to the file it was taken from: it is used only while the
// working directory is the one it was taken in.
template <class Lignes>
class Instantane {
 public:
  void prendre(const Lignes& lignes) {
    lignes_ = lignes;
    valide_ = repertoireCourant(repertoire_);
  }
  // The snapshot of the file named from the current working directory, or
  // nullptr when there is none.
  const Lignes* ici() const {
    char courant[sizeof repertoire_];
    return valide_ && repertoireCourant(courant) && std::strcmp(courant, repertoire_) == 0 ? &lignes_ : nullptr;
  }
  // Whether a line of the file's unread part, as loaded here, begins with
  // `numero`. The directory is asked for only when one does: most files have
  // no unread part, and a look-up runs at every addition.
  bool nonLu(int numero) const { return lignes_.nonLus.contient(numero) && ici() != nullptr; }
  // The rows as taken, wherever the working directory is now.
  const Lignes& lignes() const { return lignes_; }

 private:
  Lignes lignes_{};
  char repertoire_[PATH_MAX] = {};
  bool valide_ = false;
};

/* ==== Template bodies ==== */

template <class LireEnregistrement>
Parcours parcourir(std::FILE* flux, int capacite, LireEnregistrement lire) {
  Parcours p;
  for (;;) {
    if (finDeFlux(flux)) break;
    const long debut = std::ftell(flux);
    const bool place = p.nbLignes < capacite;
    if (!lire(flux, place ? p.nbLignes : -1)) {
      p.illisible = true;
    } else if (!place) {
      p.plein = true;
    } else {
      ++p.nbLignes;
      continue;
    }
    p.reste = debut;
    break;
  }
  p.erreur = std::ferror(flux) != 0;
  return p;
}

template <class Relire, class Ecrire>
bool remplacerFichier(const char* chemin, mode_t modeNeuf, Relire relire, Ecrire ecrire, Droits droits) {
  Relecture r;
  if constexpr (!std::is_null_pointer_v<Relire>) {
    bool present = true;
    if constexpr (std::is_pointer_v<Relire>) present = relire != nullptr;
    if (present) {
      r.objet = &relire;
      r.appel = [](void* objet, std::FILE* ancien, long& reste) {
        return (*static_cast<Relire*>(objet))(ancien, reste);
      };
    }
  }
  Sauvegarde s{.chemin = chemin, .droits = droits};
  if (!commencerSauvegarde(s, modeNeuf, r)) return false;
  if (!ecrire(s.sortie)) {
    abandonnerSauvegarde(s);
    return false;
  }
  return terminerSauvegarde(s);
}
