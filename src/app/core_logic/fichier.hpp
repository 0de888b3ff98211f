// The data files on disk: walking a table file record by record, and
// replacing a file without ever leaving it half written.
#pragma once

#include <cstdio>

#include <sys/types.h>

#include "../saisie.hpp"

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

// Writes the loader's messages for a walk that stopped early, and returns the
// table's count (-1 when the file could not be read, after perror("fopen")).
int bilanChargement(const Parcours& p, const char* chemin);

// Opens a table file for reading; on failure perror("fopen") and nullptr.
std::FILE* ouvrirTable(const char* chemin);

/* ==== Replacing a file ==== */

// Where the part of the old file to keep begins: stores an offset, or -1
// when nothing is kept; false when the old file cannot be read.
using TrouverReste = bool (*)(std::FILE* ancien, long& reste);

// One save in progress: the new content goes to `temporaire`, beside the
// file, and is renamed over it only once it is complete and on disk.
struct Sauvegarde {
  const char* chemin;
  char temporaire[256];
  std::FILE* ancien = nullptr;  // the old file, open for reading, when part of it is kept
  long reste = -1;
  std::FILE* sortie = nullptr;
};

// Replaces `chemin` with what `ecrire(sortie)` writes, followed by the part
// of the old file that `trouverReste` designates (none when it is null). The
// new file keeps the old one's permissions, or gets `modeNeuf` (under the
// umask) when there was none. Returns false, with errno set, when anything
// fails; the old file is then exactly as it was and no temporary file is
// left. A process killed at any instant leaves the old file or the new one.
template <class Ecrire>
bool remplacerFichier(const char* chemin, mode_t modeNeuf, TrouverReste trouverReste, Ecrire ecrire);

// The steps of remplacerFichier, for its template body.
bool commencerSauvegarde(Sauvegarde& s, mode_t modeNeuf, TrouverReste trouverReste);
bool terminerSauvegarde(Sauvegarde& s);
void abandonnerSauvegarde(Sauvegarde& s);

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

template <class Ecrire>
bool remplacerFichier(const char* chemin, mode_t modeNeuf, TrouverReste trouverReste, Ecrire ecrire) {
  Sauvegarde s{chemin, {}};
  if (!commencerSauvegarde(s, modeNeuf, trouverReste)) return false;
  if (!ecrire(s.sortie)) {
    abandonnerSauvegarde(s);
    return false;
  }
  return terminerSauvegarde(s);
}
