// Replacing a data file without ever leaving it half written, under its
// lock, and the one save loop that every data file's save goes through.
//
// The calling sequence, for a save that may have to start again:
//
//   Echec echec;
//   const Ecriture e = enregistrer(chemin, 0666, {}, echec, [&](Remplacement& r) -> Reponse {
//     // Optionally, the file as it is now, read under the lock:
//     if (!r.ouvrirAncien()) return Ecriture::echouee;  // it recorded why
//     ... read r.ancien() (nullptr when there is no file yet); on a failed
//         read: return Reponse::lecture(errno); ...
//     ... decide: return Ecriture::refusee to leave the file as it is ...
//     ... write the new content to r.sortie(); on a failed write:
//         return Reponse::echec(errno); ...
//     // Optionally, the old file's bytes from an offset, after the new ones:
//     if (!r.recopierAncien(depuis)) return Ecriture::echouee;
//     return Ecriture::faite;
//   });
//   // e == Ecriture::echouee: `echec` says why, the file is as it was.
//
// A writer only answers: the save loop records its failure.
//
// What a caller may count on:
//   - the file is read and replaced (or left as it is, by the writer's
//     decision) under its lock, as its name in the directory that the
//     try's walk reached names it at the commit (on a network file system,
//     as the server names it: confirmerNom): a file or lock that another
//     program replaced meanwhile makes the save start again on the file as
//     it is then;
//   - a failure at any step leaves the old file exactly as it was and no
//     temporary file; a process killed at any instant leaves the old file or
//     the new one, whole;
//   - a save that keeps meeting a replaced file (a network client's cache,
//     or a program that ignores the lock) gives up, after the patience on a
//     network file system (patience.hpp) and a few tries on a local disk,
//     with refuserRemplace's finding.
//
// Rights. The save refuses a file the running user could not write, the
// directory's permission not being enough (root may). The new file keeps
// the old one's owner and group where the process may set them (owner first,
// then the mode, so that set-id bits stay), and its mode exactly, or gets
// the new mode (under the umask) when there was none; with Droits::imposes,
// the new mode exactly in every case.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "chemin.hpp"
#include "echec.hpp"
#include "patience.hpp"
#include "verrou.hpp"

// The size of the buffer of the file a save writes.
inline constexpr std::size_t TAILLE_TAMPON = 8192;

// The mode a replaced file gets: the old file's, or the new mode when there
// is none; or always the new mode, whatever the old file's was (a secret).
enum class Droits { conserves, imposes };

struct OptionsRemplacement {
  Droits droits = Droits::conserves;
  Attente attente = {};
};

// A file as the system knows it, whatever its name: device and inode.
struct IdentiteFichier {
  dev_t peripherique = 0;
  ino_t inode = 0;
  bool operator==(const IdentiteFichier&) const = default;
};

// How one save ended: made, refused by its writer's decision (the file
// untouched, no failure), or failed (its Echec set, the file as it was).
enum class Ecriture { faite, refusee, echouee };

// What a writer answers the save loop: the new content written (faite), the
// file to be left as it is (refusee), or a failure: a step of the
// replacement's that failed and recorded why (echouee), or the writer's own
// write (echec) or read of the old file (lecture), with its errno.
struct Reponse {
  Ecriture fin;
  int erreur = 0;                  // the writer's own failure's errno, 0 when a step recorded why
  bool enLecture = false;          // that failure is a read of the old file
  Reponse(Ecriture f) : fin(f) {}  // implicit: a writer answers with an Ecriture
  static Reponse echec(int erreur) { return {Ecriture::echouee, erreur, false}; }
  static Reponse lecture(int erreur) { return {Ecriture::echouee, erreur, true}; }

 private:
  Reponse(Ecriture f, int e, bool l) : fin(f), erreur(e), enLecture(l) {}
};

// One try of a replacement. Once taken, it ends with exactly one of
// valider (commit), abandonner (a decision) or echouer (a failure); each
// releases what it holds, the lock too unless the save is to start again.
// Destroyed while still taken, it rolls back.
class Remplacement {
 public:
  Remplacement() = default;
  Remplacement(const Remplacement&) = delete;
  Remplacement& operator=(const Remplacement&) = delete;
  ~Remplacement();

  // Walks to `chemin`, opens the file, takes its lock (looking at the
  // file's name again when the lock had to be waited for), and creates the
  // temporary file, open as sortie() (before the lock on a network file
  // system, locked by this save then). Called again on the same
  // Remplacement when aReprendre() says so.
  bool prendre(const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options = {});
  // The old file for reading from its start: read whole, under the lock,
  // from the descriptor that prendre opened and that the commit checks
  // against the name, and read from memory by ancien(). ancien() stays
  // nullptr when the file does not exist.
  bool ouvrirAncien();
  // Copies the old file from the byte `depuis` to its end after what is
  // written; needs ouvrirAncien, and does nothing when there is no old file.
  bool recopierAncien(long depuis);
  // Makes the new content the file's, durably, and releases the lock.
  bool valider();
  // Rolls back by decision: no failure is recorded. False when the
  // decision was made on a file that the name no longer names, or under a
  // lock it no longer names: the save is to start again (aReprendre).
  bool abandonner();
  // Rolls back after a writer's failure `r` (see Reponse), unless a step
  // already failed and recorded why: the writer's errno (EIO for 0), or for
  // a read of the old file, ESTALE when a client's cache failed it (see
  // lectureEnCache), else EIO. Returns false.
  bool echouer(const Reponse& r);
  // Whether the last try failed only because the names no longer named the
  // lock or the file it read at the commit, or because a client's cache
  // answered ESTALE (patience.hpp) at any step: the save is to start again,
  // after attendreAvantDeReprendre.
  bool aReprendre() const { return reprendre_; }
  // Lets the lock go and, on a network file system, sleeps the next pause
  // of this save's patience; on a local disk, where no cache holds a file
  // back, sleeps nothing, a few times. False, the failure then worded as
  // refuserRemplace says, once the patience or those few new starts are
  // spent.
  bool attendreAvantDeReprendre();

  std::FILE* sortie() const { return sortie_; }  // the new content, to be written
  std::FILE* ancien() const { return ancien_; }  // the old file, after ouvrirAncien
  // The old file's descriptor, open as this try checked it (-1 when there
  // is none): what to look at the file itself through, ancien() being
  // read from memory.
  int descripteurAncien() const { return donnee_; }
  const Echec& echec() const { return echec_; }
  // The new file of this try: the temporary file, which is the data file
  // once valider() has put it in place; nullopt when it could not be looked
  // at. What a caller that created the file may later remove, while the
  // name still names it.
  const std::optional<IdentiteFichier>& nouveau() const { return nouveau_; }
  // The directory that the path's own directory part reached at the last
  // walk (see Cible::dossierDuChemin).
  const std::optional<IdentiteDossier>& dossierDuChemin() const { return cible_.dossierDuChemin; }
  // The directory that holds the file, as this try's walk found it.
  const struct stat& etatDossier() const { return cible_.etatDossier; }

 private:
  bool prendreLeFichier(mode_t modeNeuf, const OptionsRemplacement& options);
  bool ouvrirTrouve(int& rates, bool& encore);
  bool rouvrir();
  bool verifierEcriture();
  bool ouvrirTemporaire(mode_t modeNeuf, Droits droits);
  void noterPerimes();
  void enleverPerimes(bool seulsAbandonnes);
  void nettoyerPerimes(bool toujours);
  void retirerTemporaire();
  bool nomInchange() const;
  int placeTenue();
  bool echouerIci(int erreur);
  bool reprendreIci();
  void nettoyer(bool garderVerrou);

  std::FILE* sortie_ = nullptr;
  std::FILE* ancien_ = nullptr;
  Echec echec_;
  const char* chemin_ = nullptr;
  Cible cible_;           // the file as the try checked it
  int donnee_ = -1;       // that file, open
  int avantVerrou_ = -1;  // the file opened before a lock waited for, replaced since (see rouvrir)
  Verrou verrou_;
  char temporaire_[NAME_MAX + 1] = {};  // this writer's temporary file, in cible_.dossier
  std::optional<IdentiteFichier> nouveau_;
  char tamponSortie_[TAILLE_TAMPON];  // sortie_'s buffer
  std::vector<char> contenuAncien_;   // the old file's bytes, that ancien_ reads
  int essais_ = 0;                    // of this save, its new starts included
  bool reprendre_ = false;
  Patience cache_;           // the pauses of this save's new starts
  int reprisesLocales_ = 0;  // its new starts at once, on a local disk
  bool systemeVu_ = false;   // verrou_.reseau was told by a walk of this save
  // The temporary files of killed saves, noted out of the lock and removed
  // under it (see noterPerimes).
  static constexpr int kPerimesNotes = 8;
  bool releve_ = false;         // the directory was listed for this save
  bool tropDePerimes_ = false;  // it showed more than could be noted
  int nbPerimes_ = 0;
  struct stat dossierReleve_ {};  // the directory listed
  char perimes_[kPerimesNotes][NAME_MAX + 1] = {};
  ino_t inodesPerimes_[kPerimesNotes] = {};  // what each named when listed
};

// The save loop: tries `ecrire(r)` (see the calling sequence above) until
// it is committed, refused, or fails; a try whose commit found the names
// changed, or that a client's cache held back, starts again after a pause
// (see aReprendre). On failure `echec` receives why, once.
template <class Ecrire>
Ecriture enregistrer(const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options, Echec& echec,
                     Ecrire ecrire) {
  Remplacement r;
  do {
    if (!r.prendre(chemin, modeNeuf, options)) continue;
    const Reponse reponse = ecrire(r);
    if (reponse.fin == Ecriture::refusee) {
      if (r.abandonner()) return Ecriture::refusee;
    } else if (reponse.fin == Ecriture::echouee)
      r.echouer(reponse);
    else if (r.valider())
      return Ecriture::faite;
  } while (r.aReprendre() && r.attendreAvantDeReprendre());
  echec = r.echec();
  return Ecriture::echouee;
}
