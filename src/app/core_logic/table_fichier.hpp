// The table files: loading one into a session's table and saving the table
// back, merged into the file as other sessions may have left it. Written
// once for every table; each table is a small description of its record.
//
// A description D of a table file holds:
//
//   using Enregistrement = ...;  // one record, its fields
//   static constexpr const char* chemin = ...;  // relative to the working directory
//   // Reads one record as the loader does; false when it does not yield
//   // all its values.
//   static bool lire(std::FILE* flux, Enregistrement& e);
//   // Writes one line in the writer's layout; false when the write fails.
//   static bool ecrire(std::FILE* sortie, const Enregistrement& e);
//   static int cle(const Enregistrement& e);
//   // A record all three versions hold (the file now, what the session
//   // loaded, the session's table): what the save writes for it.
//   static Enregistrement fusionner(const Enregistrement& fichier, const Enregistrement& base,
//                                   const Enregistrement& session);
//   // What that merge overrides or refuses (see Rencontre), to be reported.
//   static Rencontre rencontre(const Enregistrement& fichier, const Enregistrement& base,
//                              const Enregistrement& session);
//
// A file is a run of records, then what the loader could not read (a record
// that does not yield its values, or records past the capacity): that
// unread part is kept byte for byte after the rows at every save.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "../balayage.hpp"
#include "../commun.hpp"
#include "fichier.hpp"
#include "fusion.hpp"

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

// Opens a table file for reading, and tells the directory it was found in;
// on failure perror("fopen") and nullptr.
std::FILE* ouvrirTable(const char* chemin, std::optional<IdentiteDossier>& dossier);

// Writes the loader's messages for a walk that stopped early, and returns the
// table's count (-1 when the file could not be read, after perror("fopen")).
int bilanChargement(const Parcours& p, const char* chemin);

// Opens a table file for a look at it, saying nothing: a regular file only
// (opening a FIFO for reading would wait for a writer), its byte-order mark
// passed; nullptr otherwise.
std::FILE* ouvrirPourConsulter(const char* chemin);

/* ==== Loading and saving ==== */

// A table file's rows, as a session loaded them or as the file is now.
template <class Enregistrement>
struct LignesTable {
  int nb = 0;
  Enregistrement ligne[TAILLE_MAX];
  int cle[TAILLE_MAX];
  NumerosNonLus nonLus;  // of the unread part after the rows
};

// Loads `D::chemin`, handing each record that has a row below `capacite` to
// `poser(ligne, enregistrement)`. Returns the number of rows stored, or -1
// when the file cannot be read, after the loader's messages. Keeps what it
// loaded as the file's snapshot. A client's cache that fails the open or the
// read (ESTALE) is waited out, as PATIENCE_CACHE says.
template <class D, class Poser>
int chargerTable(int capacite, Poser poser);

// Rewrites `D::chemin` under its lock, waiting `attente` at most for it: the
// session's table (its `nb` rows, its key column `cles`, its row i as the
// record `ligne(i)`) merged into the file as it is now (see fusion.hpp),
// followed by the file's unread part. Once the file is saved, each record
// where this session's changes met another session's is handed to
// `rapport(rencontre, charge, i)` (see rapporter), with what the session
// loaded of it (nullptr for a record it added) and its row in the session's
// table. A file that this session loaded and that is missing now is written
// anew from the session's whole table, with a word on standard error.
// Returns false, with errno set (and dernierEchec(), see fichier.hpp) and the
// file as it was, when the save fails.
template <class D, class Ligne, class Rapport>
bool sauverTable(int nb, const int cles[], Ligne ligne, std::chrono::milliseconds attente, Rapport rapport);

// Whether `cle` begins a line of the unread part of `D::chemin` as this
// session last loaded or saved it (see NumerosNonLus).
template <class D>
bool cleNonLue(int cle);

// Whether the session's table (its `nb` rows, row i the record `ligne(i)`)
// differs from `D::chemin` as this session last loaded or saved it: changes
// that no save has written yet.
template <class D, class Ligne>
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
// `nb` rows, its key column `cles`) as the file holds it now, read without
// the lock: a look, which the file may belie a moment later. False, having
// called nothing, when the file cannot be read (a missing file included).
// A client's cache is waited out as at a load.
template <class D, class Voir>
bool consulterEnregistrement(int nb, const int cles[], int i, Voir voir);

// What becomes of one record that a save decides: what the file holds of it
// afterwards, and what the session holds of it, from which the session's next
// save counts its changes to it.
template <class E>
struct Decision {
  E ecrit;
  E retenu;
};

// How a save of one record ended: made, refused by its decision (the file
// untouched), or failed (errno set, the file as it was).
enum class Ecriture { faite, refusee, echouee };

// Rewrites `D::chemin` under its lock, waiting `attente` at most for it, with
// one record decided against the file as it is now: `decider(versions)` gets
// the versions of the record at row `i` of the session's table, re-read under
// the lock (as consulterEnregistrement gives them), and returns its Decision,
// or nullopt to refuse. The file's other records and its unread part stay as
// they are; a record the file does not hold is appended. The session's other
// changes are not written. Once saved, the snapshot holds `retenu` for that
// record, where it has a snapshot of it.
template <class D, class Decider>
Ecriture remplacerEnregistrement(int nb, const int cles[], int i, std::chrono::milliseconds attente, Decider decider);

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

namespace table_fichier {

template <class D>
using Lignes = LignesTable<typename D::Enregistrement>;

// What this session holds of the file of D.
template <class D>
Instantane<Lignes<D>>& instantane() {
  static Instantane<Lignes<D>> charge;
  return charge;
}

template <class D>
void poser(Lignes<D>& l, int i, const typename D::Enregistrement& e) {
  l.ligne[i] = e;
  l.cle[i] = D::cle(e);
}

// Walks the file of D, handing each record that has a row to `garder`, then
// reads the numbers of its unread part into `nonLus`.
template <class D, class Garder>
Parcours lire(std::FILE* flux, int capacite, NumerosNonLus& nonLus, Garder garder) {
  const Parcours p = parcourir(flux, capacite, [&](std::FILE* f, int ligne) {
    typename D::Enregistrement e{};
    if (!D::lire(f, e)) return false;
    if (ligne >= 0) garder(ligne, e);
    return true;
  });
  if (!p.erreur) releverNumeros(flux, p.reste, nonLus);
  return p;
}

// Whether a read failed as a client's cache makes it fail: a file that
// another client replaced may open, and fail only at the read, with ESTALE
// or ENOENT (which no read of a local file gives).
inline bool lectureEnCache(const Parcours& p, int erreur) { return p.erreur && (erreur == ESTALE || erreur == ENOENT); }

// Reads a file that `ouvrir()` opens with `lire(flux)`, and closes it; again
// after a pause (see PATIENCE_CACHE) when a client's cache failed the read.
// Nothing when `ouvrir` fails.
template <class Ouvrir, class Lire>
std::optional<Parcours> lireAvecPatience(Ouvrir ouvrir, Lire lire) {
  Patience cache;
  for (;;) {
    std::FILE* flux = ouvrir();
    if (flux == nullptr) return std::nullopt;
    const Parcours p = lire(flux);
    const int erreur = errno;
    std::fclose(flux);
    if (!lectureEnCache(p, erreur) || !patienter(cache)) return p;
  }
}

// One row of the merged table: the file's, the session's, or the file's
// with the session's changes.
template <class D, class Ligne>
typename D::Enregistrement fusionnee(const Provenance& p, const Lignes<D>& fichier, const Lignes<D>& base,
                                     const Ligne& ligne) {
  if (p.session < 0) return fichier.ligne[p.fichier];
  if (p.base < 0) return ligne(p.session);
  return D::fusionner(fichier.ligne[p.fichier], base.ligne[p.base], ligne(p.session));
}

// Writes the merged table, then the file's unread part.
template <class D, class Ligne>
bool ecrireFusion(Remplacement& r, const Fusion& fusion, const Lignes<D>& actuel, const Lignes<D>& base,
                  const Ligne& ligne, long reste) {
  for (int k = 0; k < fusion.nbLignes; ++k)
    if (!D::ecrire(r.sortie, fusionnee<D>(fusion.lignes[k], actuel, base, ligne))) return false;
  // A new file never starts with a byte-order mark, not even when the kept
  // part does (a mark in the middle of the old file): a reader skips it.
  if (fusion.nbLignes == 0 && reste >= 0 && std::fseek(r.ancien, reste, SEEK_SET) == 0) {
    passerMarqueOrdre(r.ancien);
    reste = std::ftell(r.ancien);
  }
  return reste < 0 || recopierAncien(r, reste);
}

// The file as it is now, read under the lock into `actuel`, and where its
// unread part begins (-1: none).
template <class D>
bool relire(Remplacement& r, Lignes<D>& actuel, long& reste) {
  if (!ouvrirAncien(r)) return false;
  if (r.ancien == nullptr) return true;
  passerMarqueOrdre(r.ancien);
  const Parcours p = lire<D>(r.ancien, TAILLE_MAX, actuel.nonLus,
                             [&](int i, const typename D::Enregistrement& e) { poser<D>(actuel, i, e); });
  if (lectureEnCache(p, errno)) errno = ESTALE;  // the save starts again
  actuel.nb = p.nbLignes;
  reste = p.reste;
  return !p.erreur;
}

// Whether the file of D was there when this session last loaded or saved
// it: one missing at the next save has vanished, and is not a table that
// another session emptied.
template <class D>
bool& trouve() {
  static bool la = false;
  return la;
}

// After a save, what it wrote is what the session holds of the file: its
// next save counts only the changes made after this one.
template <class D, class Ligne>
void retenirEcrit(int nb, const Ligne& ligne, const NumerosNonLus& nonLus, std::optional<IdentiteDossier> dossier) {
  Lignes<D> ecrit{};
  ecrit.nb = std::clamp(nb, 0, TAILLE_MAX);
  for (int i = 0; i < ecrit.nb; ++i) poser<D>(ecrit, i, ligne(i));
  ecrit.nonLus = nonLus;
  instantane<D>().prendre(ecrit, dossier);
}

// Hands `rapport` each record of the merged table where this session's
// changes met another session's: a field replaced or a change refused (as
// D::rencontre tells), a new record that takes the place of another
// session's of the same key and values that differ, and a record this
// session changed that another session deleted.
template <class D, class Ligne, class Rapport>
void rapporter(const Fusion& fusion, const Lignes<D>& actuel, const Lignes<D>& base, const Ligne& ligne,
               Rapport& rapport) {
  for (int k = 0; k < fusion.nbLignes; ++k) {
    const Provenance& p = fusion.lignes[k];
    if (p.session < 0 || p.fichier < 0) continue;
    const auto session = ligne(p.session);
    if (p.base < 0) {
      if (!(actuel.ligne[p.fichier] == session)) rapport(Rencontre::remplacee, nullptr, p.session);
    } else if (const Rencontre r = D::rencontre(actuel.ligne[p.fichier], base.ligne[p.base], session);
               r != Rencontre::aucune) {
      rapport(r, &base.ligne[p.base], p.session);
    }
  }
  for (int k = 0; k < fusion.nbAbandons; ++k) {
    const Provenance& p = fusion.abandons[k];
    if (!(ligne(p.session) == base.ligne[p.base])) rapport(Rencontre::supprimee, &base.ligne[p.base], p.session);
  }
}

// The snapshot `instantane` of the file of D, or an empty one when there is
// none: a session with no snapshot of this file loaded nothing of it.
template <class D>
const Lignes<D>& baseDe(const Lignes<D>* instantane) {
  static const Lignes<D> rien{};
  return instantane != nullptr ? *instantane : rien;
}

// What the save merges from: the snapshot of the file in `dossier`, or
// nothing when the session has none there, or when the file it loaded has
// vanished since (`disparu`, seen from `r` read under the lock): then the
// session's whole table is written anew.
template <class D>
const Lignes<D>& baseDeFusion(const Remplacement& r, const std::optional<IdentiteDossier>& dossier, bool& disparu) {
  const Lignes<D>* pris = instantane<D>().de(dossier);
  disparu = pris != nullptr && r.ancien == nullptr && trouve<D>();
  return baseDe<D>(disparu ? nullptr : pris);
}

// One save of the file of D under its lock, waiting `attente` at most for
// it: the file as it is now is re-read into `actuel`, then `ecrire(r, reste,
// dossier)` writes the new content (`reste`: where the file's unread part
// begins, -1 for none; `dossier`: the directory the file is in) and answers
// faite to commit it, or refusee or echouee to roll back. The whole attempt
// starts again when the path named another file by the time of the rename,
// or when a client's cache answered ESTALE (see aReprendre).
template <class D, class Ecrire>
Ecriture ecrireSousVerrou(std::chrono::milliseconds attente, Lignes<D>& actuel, Ecrire ecrire) {
  Remplacement r;
  do {
    if (!prendreRemplacement(r, D::chemin, 0666, {.attente = attente})) return Ecriture::echouee;
    actuel = {};
    long reste = -1;
    if (!relire<D>(r, actuel, reste)) {
      abandonnerRemplacement(r);
      if (aReprendre(r)) continue;
      return Ecriture::echouee;
    }
    const Ecriture e = ecrire(r, reste, dossierDe(D::chemin));
    if (e != Ecriture::faite) {
      abandonnerRemplacement(r);
      if (e == Ecriture::echouee && aReprendre(r)) continue;
      return e;
    }
    if (validerRemplacement(r)) return Ecriture::faite;
  } while (aReprendre(r));
  return Ecriture::echouee;
}

// Where the record at row `i` of the session's table is in the file now and
// in the snapshot.
template <class D>
Provenance provenanceDansFichier(const Lignes<D>& actuel, const Lignes<D>& base, int nb, const int cles[], int i) {
  Fusion fusion;
  fusionner({base.cle, base.nb}, {cles, nb}, {actuel.cle, actuel.nb}, fusion);
  return provenanceDe(fusion, i);
}

template <class D>
Versions<typename D::Enregistrement> versionsDe(const Provenance& p, const Lignes<D>& actuel, const Lignes<D>& base) {
  return {p.fichier >= 0 ? &actuel.ligne[p.fichier] : nullptr, p.base >= 0 ? &base.ligne[p.base] : nullptr};
}

// Writes the file's rows as they are, row `remplacee` replaced by `e` (or
// `e` appended when it is -1), then the file's unread part.
template <class D>
bool ecrireAvec(Remplacement& r, const Lignes<D>& actuel, int remplacee, const typename D::Enregistrement& e,
                long reste) {
  Fusion telle;
  for (int t = 0; t < actuel.nb; ++t) telle.lignes[telle.nbLignes++] = {t, -1, t == remplacee ? 0 : -1};
  if (remplacee < 0) telle.lignes[telle.nbLignes++] = {-1, -1, 0};
  const auto seule = [&](int) { return e; };  // the one row that is not the file's
  return ecrireFusion<D>(r, telle, actuel, actuel, seule, reste);
}

}  // namespace table_fichier

template <class D, class Poser>
int chargerTable(int capacite, Poser poser) {
  using namespace table_fichier;
  Lignes<D> lu{};
  std::optional<IdentiteDossier> dossier;
  const auto lireLu = [&](std::FILE* flux) {
    return lire<D>(flux, capacite, lu.nonLus, [&](int ligne, const typename D::Enregistrement& e) {
      poser(ligne, e);
      if (ligne < TAILLE_MAX) table_fichier::poser<D>(lu, ligne, e);
    });
  };
  const auto lecture = lireAvecPatience([&] { return ouvrirTable(D::chemin, dossier); }, lireLu);
  if (!lecture) {
    instantane<D>().prendre(lu, dossier);  // nothing loaded: every record of the file is another session's
    trouve<D>() = false;
    return -1;
  }
  const Parcours& p = *lecture;
  lu.nb = p.erreur ? 0 : std::min(p.nbLignes, TAILLE_MAX);
  instantane<D>().prendre(lu, dossier);
  trouve<D>() = !p.erreur;
  return bilanChargement(p, D::chemin);
}

template <class D, class Ligne, class Rapport>
bool sauverTable(int nb, const int cles[], Ligne ligne, std::chrono::milliseconds attente, Rapport rapport) {
  using namespace table_fichier;
  Lignes<D> actuel{};
  const Lignes<D>* base = nullptr;
  Fusion fusion;
  bool disparu = false;
  std::optional<IdentiteDossier> dossier;
  const auto ecrire = [&](Remplacement& r, long reste, const std::optional<IdentiteDossier>& ici) {
    // Without a snapshot of this file, the session loaded nothing of it.
    dossier = ici;
    base = &baseDeFusion<D>(r, dossier, disparu);
    fusionner({base->cle, base->nb}, {cles, nb}, {actuel.cle, actuel.nb}, fusion);
    return ecrireFusion<D>(r, fusion, actuel, *base, ligne, reste) ? Ecriture::faite : Ecriture::echouee;
  };
  if (ecrireSousVerrou<D>(attente, actuel, ecrire) != Ecriture::faite) return false;
  if (disparu)
    std::fprintf(stderr, "Attention : %s avait disparu ; il est recréé à partir de cette session.\n", D::chemin);
  rapporter<D>(fusion, actuel, *base, ligne, rapport);
  retenirEcrit<D>(nb, ligne, actuel.nonLus, dossier);
  trouve<D>() = true;
  return true;
}

template <class D>
bool cleNonLue(int cle) {
  // The directory is asked for only when the number is there: most files
  // have no unread part, and a look-up runs at every addition.
  const auto& instantane = table_fichier::instantane<D>();
  return instantane.lignes().nonLus.contient(cle) && instantane.ici(D::chemin) != nullptr;
}

template <class D, class Ligne>
bool tableModifiee(int nb, Ligne ligne) {
  const auto& pris = table_fichier::instantane<D>().lignes();
  if (std::clamp(nb, 0, TAILLE_MAX) != pris.nb) return true;
  for (int i = 0; i < pris.nb; ++i)
    if (!(ligne(i) == pris.ligne[i])) return true;
  return false;
}

template <class D, class Voir>
bool consulterEnregistrement(int nb, const int cles[], int i, Voir voir) {
  using namespace table_fichier;
  Lignes<D> actuel{};
  const auto lireActuel = [&](std::FILE* flux) {
    return lire<D>(flux, TAILLE_MAX, actuel.nonLus,
                   [&](int ligne, const typename D::Enregistrement& e) { poser<D>(actuel, ligne, e); });
  };
  const auto lecture = lireAvecPatience([] { return ouvrirPourConsulter(D::chemin); }, lireActuel);
  if (!lecture || lecture->erreur) return false;
  const Parcours& p = *lecture;
  actuel.nb = p.nbLignes;
  const Lignes<D>& base = baseDe<D>(table_fichier::instantane<D>().ici(D::chemin));
  voir(versionsDe<D>(provenanceDansFichier<D>(actuel, base, nb, cles, i), actuel, base));
  return true;
}

template <class D, class Decider>
Ecriture remplacerEnregistrement(int nb, const int cles[], int i, std::chrono::milliseconds attente, Decider decider) {
  using namespace table_fichier;
  Lignes<D> actuel{};
  typename D::Enregistrement* dansInstantane = nullptr;  // the record's row in the snapshot, if any
  typename D::Enregistrement retenu{};
  const auto ecrire = [&](Remplacement& r, long reste, const std::optional<IdentiteDossier>& dossier) {
    Lignes<D>* instantane = table_fichier::instantane<D>().de(dossier);
    const Lignes<D>& base = baseDe<D>(instantane);
    const Provenance p = provenanceDansFichier<D>(actuel, base, nb, cles, i);
    const auto decision = decider(versionsDe<D>(p, actuel, base));
    if (!decision) return Ecriture::refusee;
    dansInstantane = instantane != nullptr && p.base >= 0 ? &instantane->ligne[p.base] : nullptr;
    retenu = decision->retenu;
    return ecrireAvec<D>(r, actuel, p.fichier, decision->ecrit, reste) ? Ecriture::faite : Ecriture::echouee;
  };
  const Ecriture e = ecrireSousVerrou<D>(attente, actuel, ecrire);
  if (e == Ecriture::faite && dansInstantane != nullptr) *dansInstantane = retenu;
  return e;
}
