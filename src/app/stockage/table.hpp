// The table files: loading one into a session's table and saving the table
// back, merged into the file as other sessions may have left it. Written
// once for every table; each table is a small description of its record
// (DescriptionTable below), which the shop's rules give.
//
// The calling sequence, for a description D:
//
//   Chargement bilan;
//   const int nb = chargerTable<D>(capacite, poser, bilan);  // at the start
//   ... the caller says bilan's messages (see Chargement) ...
//   ... the session changes its table ...
//   BilanSauvegarde s;
//   if (!sauverTable<D>(nb, cles, ligne, attente, rapport, s)) ... s.echec ...
//   ... s.disparu, signalementsDe<D>() ...
//
// A file is a run of records, then what the loader could not read (a record
// that does not yield its values, or records past the capacity): that
// unread part is kept byte for byte after the rows at every save. What the
// module keeps of each table file between calls is its MemoireTable; the
// template bodies are in table_corps.hpp, for the files that describe a
// table.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "chemin.hpp"
#include "echec.hpp"
#include "fusion.hpp"
#include "remplacement.hpp"

/* ==== What a table is ==== */

// A description D of a table file: its record, its path, how one record is
// read, written and keyed, and how the three versions of one record that a
// save meets (the file now, what the session loaded, the session's own)
// merge, and what that merge overrides or refuses (see Conflit).
template <class D>
concept DescriptionTable = requires(std::FILE* flux, typename D::Enregistrement& e,
                                    const typename D::Enregistrement& c) {
  { D::chemin } -> std::convertible_to<const char*>;
  // Reads one record as the loader does; false when it does not yield
  // all its values.
  { D::lire(flux, e) } -> std::same_as<bool>;
  // Writes one line in the writer's layout; false when the write fails.
  { D::ecrire(flux, c) } -> std::same_as<bool>;
  { D::cle(c) } -> std::same_as<int>;
  { D::fusionner(c, c, c) } -> std::same_as<typename D::Enregistrement>;
  { D::conflit(c, c, c) } -> std::same_as<Conflit>;
  { c == c } -> std::convertible_to<bool>;
};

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
Parcours lireEnregistrements(std::FILE* flux, int capacite, LireEnregistrement lire);

// The numbers that begin the lines of a file's unread part: the first field
// of each line (after blanks and tabs) when it is a whole 32-bit integer.
// Records there are not in the table, yet their keys are taken: a new record
// must not hide one behind it. Every one of them is kept, however long the
// part (it is no table of the program's fixed capacity: it grows with the
// file), sorted and each once, for a look-up in logarithmic time, since one
// runs at every addition. A copy copies them all: the part is read anew at
// every load and save, and handed on by move where it can be.
struct NumerosNonLus {
  std::vector<int> valeurs;  // sorted, without repeats
  bool contient(int valeur) const;
};

// Reads the numbers of the unread part that starts at `reste` (none when it
// is -1) into `numeros`.
void releverNumeros(std::FILE* flux, long reste, NumerosNonLus& numeros);

// Opens a data file for reading through the walk (see chemin.hpp), its
// byte-order mark passed, and tells the directory it was found in; nullptr
// with `echec` set when it cannot be opened. For the password file too,
// which is no table.
std::FILE* ouvrirTable(const char* chemin, std::optional<IdentiteDossier>& dossier, Echec& echec);

// Reads a data file without its lock: opens it with ouvrirTable, hands it
// to `lire(flux)` and closes it; opened and read again, after a pause, when
// a client's cache failed the read (patience.hpp), until its bound, when
// the failed read stands. False, having called nothing more, when the file
// cannot be opened (then `echec` says why). For the password file too.
template <class Lire>
bool lireDonnee(const char* chemin, std::optional<IdentiteDossier>& dossier, Echec& echec, Lire lire);

/* ==== What a table remembers ==== */

// A table file's rows, as a session loaded them or as the file is now.
template <class Enregistrement>
struct LignesTable {
  int nb = 0;
  Enregistrement ligne[CAPACITE_TABLE];
  int cle[CAPACITE_TABLE];
  NumerosNonLus nonLus;  // of the unread part after the rows
};

// All that a session keeps of one table file between calls, one object per
// table (see memoire in table_corps.hpp):
//   - the snapshot: the rows as the session loaded them or as its last save
//     left them, for its next save to tell its own changes from those other
//     sessions made meanwhile; it belongs to the directory of the file it
//     was taken from, and a session with none loaded nothing of the file;
//   - whether the file was there then: one missing at the next save has
//     vanished, and is not a table that another session emptied;
//   - what the last save met of other sessions' changes, for the caller to
//     say.
template <class Lignes>
struct MemoireTable {
  Lignes instantane{};
  std::optional<IdentiteDossier> dossier;  // nullopt: no snapshot of any file
  bool trouve = false;
  Signalements signalements;

  void prendre(Lignes lignes, std::optional<IdentiteDossier> ici) {
    instantane = std::move(lignes);
    dossier = ici;
  }
  // The snapshot of the file in directory `ici`, or nullptr.
  const Lignes* de(const std::optional<IdentiteDossier>& ici) const {
    return dossier && ici == dossier ? &instantane : nullptr;
  }
  Lignes* de(const std::optional<IdentiteDossier>& ici) { return dossier && ici == dossier ? &instantane : nullptr; }
};

/* ==== Loading and saving ==== */

// What a load met, for the loader to say: `ouvert` false when the file
// could not be opened (then `echec` says why), else the walk's end.
struct Chargement {
  bool ouvert = false;
  Echec echec;
  Parcours parcours;
  int erreurLecture = 0;  // the errno of a read that failed (parcours.erreur)
};

// What a save did besides writing: why it failed, and whether the file this
// session loaded had vanished, so that it was written anew from the
// session's whole table.
struct BilanSauvegarde {
  Echec echec;
  bool disparu = false;
};

// Loads `D::chemin`, handing each record that has a row below `capacite` to
// `poser(ligne, enregistrement)`. Returns the number of rows stored, or -1
// when the file cannot be read; `bilan` says what the load met. Keeps what
// it loaded as the file's snapshot. A client's cache that fails the opening
// or the read is waited out (lireDonnee).
template <DescriptionTable D, class Poser>
int chargerTable(int capacite, Poser poser, Chargement& bilan);

// Rewrites `D::chemin` under its lock, waiting for it as `attente` says: the
// session's table (its `nb` rows, its key column `cles`, its row i as the
// record `ligne(i)`) merged into the file as it is now (see fusion.hpp),
// followed by the file's unread part. Once the file is saved, each record
// where this session's changes met another session's is noted in
// signalementsDe<D>() and handed to `rapport(conflit, charge, i, notes)`,
// with what the session loaded of it (nullptr for a record it added), its
// row in the session's table and those notes, where the caller may note
// more. A file that this session loaded and that is missing now is written
// anew from the session's whole table (bilan.disparu). Returns false, with
// bilan.echec set and the file as it was, when the save fails.
template <DescriptionTable D, class Ligne, class Rapport>
bool sauverTable(int nb, const int cles[], Ligne ligne, const Attente& attente, Rapport rapport,
                 BilanSauvegarde& bilan);

// What the last save of `D::chemin` met (none after a failed save).
template <DescriptionTable D>
const Signalements& signalementsDe();

// Whether `cle` begins a line of the unread part of `D::chemin` as this
// session last loaded or saved it (see NumerosNonLus).
template <DescriptionTable D>
bool cleNonLue(int cle);

// Whether the session's table (its `nb` rows, row i the record `ligne(i)`)
// differs from `D::chemin` as this session last loaded or saved it: changes
// that no save has written yet.
template <DescriptionTable D, class Ligne>
bool tableModifiee(int nb, Ligne ligne);

/* ==== One record against the file now ==== */

// The versions of one record of the session's table that a save meets
// besides the session's own: the file's now (nullptr when the file does not
// hold it: another session deleted it) and what this session loaded or last
// saved of it (nullptr when the session added it, or has no snapshot of the
// file). They are matched as the merge matches them (see fusion.hpp).
template <class E>
struct Versions {
  const E* fichier = nullptr;
  const E* base = nullptr;
};

// Hands `voir(versions)` the record at row `i` of the session's table (its
// `nb` rows, its key column `cles`) as the file holds it now, reached through
// the walk and read without the lock: a look, which the file may belie a
// moment later. False, having called nothing and with `echec` set, when the
// file cannot be read (a missing file included). A client's cache is waited
// out as at a load.
template <DescriptionTable D, class Voir>
bool consulterEnregistrement(int nb, const int cles[], int i, Voir voir, Echec& echec);

// What becomes of one record that a save decides: what the file holds of it
// afterwards, and what the session holds of it, from which the session's next
// save counts its changes to it.
template <class E>
struct Decision {
  E ecrit;
  E retenu;
};

// Rewrites `D::chemin` under its lock, waiting for it as `attente` says,
// with one record decided against the file as it is now: `decider(versions)`
// gets the versions of the record at row `i` of the session's table, re-read
// under the lock (as consulterEnregistrement gives them), and returns its
// Decision, or nullopt to refuse (Ecriture::refusee, no failure). The file's
// other records and its unread part stay as they are; a record the file does
// not hold is appended. The session's other changes are not written. Once
// saved, the snapshot holds `retenu` for that record, where it has a
// snapshot of it. Ecriture::echouee with `echec` set.
template <DescriptionTable D, class Decider>
Ecriture remplacerEnregistrement(int nb, const int cles[], int i, const Attente& attente, Decider decider,
                                 Echec& echec);
