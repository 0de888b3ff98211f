#include "remplacement.hpp"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "patience.hpp"

namespace {

// A few new starts are the lot of a save that waited while others saved; a
// path that changes at every one is not a file that can be saved.
constexpr int kEssaisMax = 100;
// On a local disk, how many times a save starts again at once after the
// file or its lock changed under the lock.
constexpr int kReprisesLocales = 10;

// The mode a file gets when a save creates it.
mode_t modeCree(mode_t modeNeuf, Droits droits) {
  if (droits == Droits::imposes) return modeNeuf & 07777;
  const mode_t masque = umask(0);
  umask(masque);
  return modeNeuf & ~masque & 07777;
}

// Gives `flux` the buffer `tampon`: the C library would otherwise ask the
// system what the file is to size one (fstat), a round trip to the server
// on a network file system, under the lock.
void tamponner(std::FILE* flux, char (&tampon)[TAILLE_TAMPON]) { std::setvbuf(flux, tampon, _IOFBF, sizeof tampon); }

// Makes the rename itself durable; the new content is already in place.
void synchroniserDossier(int dossier) {
  const int fd = openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

Remplacement::~Remplacement() { nettoyer(false); }

/* ==== A try ==== */

// A save replaces only what its user could write: the directory's write
// permission would let it replace a file of another account that is not
// meant to change. Root may; a read-only file system says so itself.
bool Remplacement::verifierEcriture() {
  if (!cible_.existe) return true;
  if (faccessat(cible_.dossier, cible_.nom, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != EACCES && errno != EPERM) return noterEchec(echec_, errno);
  char ici[2 * PATH_MAX];
  std::snprintf(ici, sizeof ici, "%s%s", cible_.vu, cible_.nom);
  return motiver(echec_, EACCES, Motif::ecritureInterdite, "%s", std::strcmp(ici, chemin_) == 0 ? "" : ici);
}

// Whether the name in the directory the walk holds names, now, the file
// this try opened (or, when there was none, still nothing).
bool Remplacement::nomInchange() const {
  struct stat ici {};
  if (fstatat(cible_.dossier, cible_.nom, &ici, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT && !cible_.existe;
  return cible_.existe && memeFichier(ici, cible_.etat);
}

// Whether the name of the lock still names the lock this try holds, and
// the file's name the file it read: what may be replaced only then. On a
// network file system, the file's name is asked of the server
// (confirmerNom), whose view a client's cache may not show: a save decided
// on a file another machine replaced would lose that machine's. Not
// confirmed, the save starts again as from any client's cache. The
// directory is the one the walk held since the save began: everything is
// made relative to it. 0 when all is in place; ESTALE for a new start;
// another errno for a failure, recorded.
int Remplacement::placeTenue() {
  if (!verrouEnPlace(verrou_, cible_)) return ESTALE;
  if (!cible_.existe || !verrou_.reseau) return nomInchange() ? 0 : ESTALE;
  const int erreur = confirmerNom(cible_, descripteurAncien(), cible_.etat.st_size);
  if (erreur == EOPNOTSUPP) {
    // A file system that cannot tell: no new start would, either.
    char type[64];
    typeDeSysteme(cible_.dossier, type);
    std::snprintf(echec_.autre, sizeof echec_.autre, "%s", type);
    motiver(echec_, EOPNOTSUPP, Motif::liensNonComptes, "%s", cible_.vu);
  }
  return erreur;
}

// Opens the file the walk found into donnee_; false, with echec_ set, when
// it cannot be. `rates` counts the openings in a row that found the file
// replaced since the walk: a save renames over it at any moment, and the
// file is walked to again at once; again, it is a client's cache, waited
// out (see aReprendre).
bool Remplacement::ouvrirTrouve(int& rates, bool& encore) {
  encore = false;
  if ((donnee_ = ouvrirCible(cible_, echec_)) >= 0) return true;
  if (!momentDeCache(echec_) || ++rates > 1) return false;
  echec_ = {};
  encore = true;
  return false;
}

// Checks the file and holds its lock, both as the path names them now, and
// opens the file. On a network file system the file is opened, and the
// temporary file made, before the lock is waited for, so that under the
// lock only what a guarantee needs is asked of the server: a lock taken at
// the first try was held by no other save at that instant, and the file
// opened is the one to read, or a save ended between the two and the
// commit finds it (placeTenue); a lock waited for means a save was made
// meanwhile, most likely, and the file's name is opened again under the
// lock in the directory the walk holds (rouvrir), the path walked again
// only when what it names now is not what the walk checked. On a local
// disk, where each step is a system call, the file is opened under the
// lock.
bool Remplacement::prendreLeFichier(mode_t modeNeuf, const OptionsRemplacement& options) {
  int rates = 0;
  for (;;) {
    if (++essais_ > kEssaisMax) return motiver(echec_, ESTALE, Motif::changeSansCesse, "%s", chemin_);
    fermerFd(donnee_);
    retirerTemporaire();  // made for what an earlier walk found
    if (!atteindre(chemin_, cible_, echec_) || !verifierEcriture()) return false;
    verrou_.reseau = surReseau(cible_.dossier);
    systemeVu_ = true;
    noterPerimes();
    bool encore = false;
    if (verrou_.reseau && cible_.existe && !ouvrirTrouve(rates, encore)) {
      if (encore) continue;
      return false;
    }
    if (verrou_.reseau && !ouvrirTemporaire(modeNeuf, options.droits)) return false;
    const mode_t droits = droitsVerrou(cible_.existe ? cible_.etat.st_mode : modeCree(modeNeuf, options.droits));
    const bool tenu = verrou_.fd >= 0;
    if (!prendreVerrou(verrou_, cible_, droits, options.attente, echec_)) {
      // A client of a network file system may show a lock that another
      // client has just made with a link count that is not the server's
      // yet: looked at again after a pause, within the save's patience,
      // before it is refused.
      if (!verrou_.reseau || echec_.erreur != EMLINK || !patienter(cache_)) return false;
      echec_ = {};
      continue;
    }
    if (!verrou_.reseau) {
      // The opening checks that the name names the file the walk found; a
      // file that was not there is looked for again.
      if (cible_.existe ? ouvrirTrouve(rates, encore) : nomInchange()) return true;
      if (cible_.existe && !encore) return false;
      continue;
    }
    // Held since an earlier try of this save: the file was opened under it.
    if (tenu || !verrou_.attendu) return true;
    if (cible_.existe ? rouvrir() : nomInchange()) return true;
    if (echec_.erreur != 0) return false;
  }
}

// After a wait for the lock, on a network file system: the file's name is
// opened again in the directory the walk holds, under the lock, and the
// file it names now is the one to read (another save most likely replaced
// it meanwhile). False, echec_ untouched, when the save's walk is to be
// made again: the name names nothing or a link now, or a file whose kind,
// owner, group or mode is not the one the walk checked; false with echec_
// set on a failure.
bool Remplacement::rouvrir() {
  struct stat maintenant {};
  const int fd = ouvrirLeNom(cible_, maintenant);
  if (fd < 0) {
    if (fd != -ESTALE) noterEchec(echec_, -fd);
    return false;
  }
  const struct stat& vu = cible_.etat;
  if (!S_ISREG(maintenant.st_mode) || maintenant.st_mode != vu.st_mode || maintenant.st_uid != vu.st_uid ||
      maintenant.st_gid != vu.st_gid) {
    close(fd);
    return false;
  }
  // The file opened before the lock is closed once the lock is let go: on
  // a network file system a close is a request to the server.
  fermerFd(avantVerrou_);
  avantVerrou_ = donnee_;
  donnee_ = fd;
  cible_.etat = maintenant;
  return true;
}

namespace {

// Calls `voir(entree)` for each temporary file of the file `c` found that
// its directory shows, until `voir` returns false.
template <class Voir>
void pourChaqueTemporaire(const Cible& c, Voir voir) {
  const int fd = openat(c.dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dossier = fdopendir(fd);
  if (dossier == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* e = readdir(dossier))
    if (estTemporaireDe(e->d_name, c.nom) && !voir(*e)) break;
  closedir(dossier);
}

}  // namespace

// Notes the temporary files of this file that the directory the walk holds
// shows, before the lock is waited for: listed out of the lock, the
// directory keeps no other save waiting. Listed once per save.
void Remplacement::noterPerimes() {
  if (releve_) return;
  releve_ = true;
  dossierReleve_ = cible_.etatDossier;
  nbPerimes_ = 0;
  tropDePerimes_ = false;
  pourChaqueTemporaire(cible_, [&](const dirent& e) {
    if (nbPerimes_ == kPerimesNotes) return !(tropDePerimes_ = true);
    inodesPerimes_[nbPerimes_] = e.d_ino;
    std::snprintf(perimes_[nbPerimes_++], NAME_MAX + 1, "%s", e.d_name);
    return true;
  });
}

namespace {

// Whether the file `nom` in `dossier` is a regular file that no process
// holds a lock on: no save is alive to rename it.
bool abandonne(int dossier, const char* nom) {
  const int fd = openat(dossier, nom, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat etat {};
  const bool libre = fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode) && sansDetenteur(fd);
  close(fd);
  return libre;
}

}  // namespace

// Removes the temporary files that killed saves of this file left, once
// this save has held the lock: those the listing noted, or, when it showed
// too many to note, all that the directory shows now (under the lock, where
// no other save is writing one). On a local disk a save writes its
// temporary file under the lock: one that was writing a file the listing
// noted has ended by the time this one held the lock, its file renamed or
// removed, and the noted names stay dead after this save lets the lock go,
// each save drawing a name of its own. On a network file system every save
// makes its file before it waits for the lock and holds a lock on it until
// its end (`seulsAbandonnes`): only the noted files that no process holds
// are removed, those of saves that were killed (or one that a save is
// about to lock, which then makes its own again). A noted name that was
// the file this save read, while that file has no other name, was another
// save's temporary file, renamed since: nothing to remove (on a network
// file system, the removal of a name is a request). A file that cannot be
// removed (a directory by that name, another account's in a sticky
// directory) is left; it is in no save's way.
void Remplacement::enleverPerimes(bool seulsAbandonnes) {
  if (!releve_ || !memeFichier(dossierReleve_, cible_.etatDossier)) return;
  if (tropDePerimes_ && !seulsAbandonnes) {
    pourChaqueTemporaire(cible_, [&](const dirent& e) { return unlinkat(cible_.dossier, e.d_name, 0), true; });
    nbPerimes_ = 0;
  }
  const bool seulNom = cible_.existe && cible_.etat.st_nlink == 1;
  for (int i = 0; i < nbPerimes_; ++i) {
    if (seulNom && inodesPerimes_[i] == cible_.etat.st_ino) continue;  // renamed since into the file read
    if (!seulsAbandonnes || abandonne(cible_.dossier, perimes_[i])) unlinkat(cible_.dossier, perimes_[i], 0);
  }
  nbPerimes_ = 0;
  tropDePerimes_ = false;
}

// Removes this try's temporary file, when it has one.
void Remplacement::retirerTemporaire() {
  if (sortie_ != nullptr) std::fclose(sortie_);
  sortie_ = nullptr;
  if (temporaire_[0] != '\0') unlinkat(cible_.dossier, temporaire_, 0);
  temporaire_[0] = '\0';
}

// Creates the temporary file with the old file's owner and mode (when it
// exists) and opens it as sortie().
bool Remplacement::ouvrirTemporaire(mode_t modeNeuf, Droits droits) {
  const bool impose = droits == Droits::imposes;
  const struct stat& etat = cible_.etat;
  const mode_t mode = cible_.existe && !impose ? etat.st_mode & 07777 : modeNeuf;
  int fd = -1;
  struct stat cree {};
  bool lu = false;
  // On a network file system the file is made before the lock is waited
  // for, and a lock on it tells the other saves' clean-up that a save is
  // alive to rename it (enleverPerimes). One that lost its
  // name before that lock was on it (a clean-up that found it unlocked) is
  // made again.
  for (int essai = 1;; ++essai) {
    fd = creerTemporaire(cible_.dossier, cible_.nom, impose ? modeNeuf & 0700 : mode, temporaire_);
    if (fd < 0) return noterEchec(echec_, -fd);
    // The mark of a save alive to rename it; nothing stops a save that
    // cannot set it.
    if (verrou_.reseau) verrouillerEntier(fd);
    lu = fstat(fd, &cree) == 0;
    if (!lu || cree.st_nlink != 0 || essai == 3) break;
    close(fd);
    temporaire_[0] = '\0';
  }
  // The owner first: changing it may clear the set-id bits. Where the
  // process may not give the file away, it goes on as its own, in the old
  // file's group when it belongs to it. What the file got at its creation
  // is looked at first: on a network file system each change is a round
  // trip to the server.
  nouveau_ = lu ? std::optional(IdentiteFichier{cree.st_dev, cree.st_ino}) : std::nullopt;
  const bool donner = cible_.existe && (!lu || cree.st_uid != etat.st_uid || cree.st_gid != etat.st_gid);
  if (donner && fchown(fd, etat.st_uid, etat.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), etat.st_gid);
  const bool changer = impose || (cible_.existe && (donner || !lu || (cree.st_mode & 07777) != mode));
  if ((changer && fchmod(fd, mode) != 0) || (sortie_ = fdopen(fd, "w")) == nullptr) {
    noterEchec(echec_, errno);
    close(fd);
    return false;
  }
  tamponner(sortie_, tamponSortie_);
  return true;
}

/* ==== The steps ==== */

// Removes what the try left: the temporary file, the descriptors, and the
// lock unless `garderVerrou` (a save that starts again keeps it).
void Remplacement::nettoyer(bool garderVerrou) {
  if (sortie_ != nullptr) std::fclose(sortie_);
  if (temporaire_[0] != '\0') unlinkat(cible_.dossier, temporaire_, 0);
  if (ancien_ != nullptr) std::fclose(ancien_);
  sortie_ = ancien_ = nullptr;
  temporaire_[0] = '\0';
  fermerFd(donnee_);
  if (!garderVerrou) lacherVerrou(verrou_);  // closing the lock file releases the lock
  fermerFd(avantVerrou_);
  cible_.fermer();
}

bool Remplacement::echouerIci(int erreur) {
  noterEchec(echec_, erreur);
  reprendre_ = momentDeCache(echec_);
  nettoyer(false);
  return false;
}

bool Remplacement::prendre(const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options) {
  nettoyer(true);
  echec_ = {};
  nouveau_.reset();
  chemin_ = chemin;
  reprendre_ = false;
  if (!prendreLeFichier(modeNeuf, options)) return echouerIci(echec_.erreur);
  if (tropDePerimes_ && !verrou_.reseau) enleverPerimes(false);
  if (sortie_ == nullptr && !ouvrirTemporaire(modeNeuf, options.droits)) return echouerIci(echec_.erreur);
  return true;
}

bool Remplacement::ouvrirAncien() {
  if (!cible_.existe || ancien_ != nullptr) return true;
  // The file is read whole into memory, and ancien() reads it from there;
  // the file stays open, for the commit's look at it (placeTenue). On a
  // network file system it is read up to the size its look gave, so that no
  // further read (a request) is made to find its end, and a read that ends
  // short of that size was made through a client's stale view: the save
  // starts again. The server's answer at the commit then tells whether that
  // size was the file's (confirmerNom).
  const off_t taille = cible_.etat.st_size;
  std::size_t lu = 0;
  contenuAncien_.resize(static_cast<std::size_t>(taille > 0 ? taille : 0) + 1);
  for (;;) {
    if (verrou_.reseau && static_cast<off_t>(lu) == taille) break;
    if (lu == contenuAncien_.size()) contenuAncien_.resize(2 * lu);
    const ssize_t n = pread(donnee_, contenuAncien_.data() + lu, contenuAncien_.size() - lu, static_cast<off_t>(lu));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return echouerIci(lectureEnCache(errno) ? ESTALE : EIO);
    if (n == 0) break;
    lu += static_cast<std::size_t>(n);
  }
  if (verrou_.reseau && static_cast<off_t>(lu) != taille) return echouerIci(ESTALE);
  cible_.etat.st_size = static_cast<off_t>(lu);  // what the commit's look compares with
  ancien_ = fmemopen(contenuAncien_.data(), lu, "r");
  return ancien_ != nullptr || echouerIci(errno);
}

bool Remplacement::recopierAncien(long depuis) {
  if (ancien_ == nullptr) return true;
  if (std::fseek(ancien_, depuis, SEEK_SET) != 0) return echouerIci(errno);
  char bloc[4096];
  std::size_t n;
  while ((n = std::fread(bloc, 1, sizeof bloc, ancien_)) > 0)
    if (std::fwrite(bloc, 1, n, sortie_) != n) return echouerIci(errno);
  return std::ferror(ancien_) == 0 || echouerIci(errno);
}

bool Remplacement::valider() {
  if (sortie_ == nullptr) return noterEchec(echec_, EINVAL);  // not taken, or already ended
  // Synced, the new content is whole on the disk; the file is closed once
  // the lock is let go (a close has nothing left to write).
  if (std::fflush(sortie_) != 0 || std::ferror(sortie_) || fsync(fileno(sortie_)) != 0) return echouerIci(errno);
  // A lock file deleted by hand lets another save in: only the save whose
  // lock the name still names, over the file it read, may rename.
  if (const int erreur = placeTenue(); erreur != 0) return erreur == ESTALE ? reprendreIci() : echouerIci(erreur);
  // A file with other names than its own may hold one that a killed save's
  // question left (confirmerNom): removed before the rename, so that the
  // file replaced has no name left once the lock is let go. Otherwise the
  // killed saves' files are removed after the unlock.
  const bool autresNoms = cible_.existe && cible_.etat.st_nlink > 1;
  if (autresNoms) nettoyerPerimes(true);
  if (renameat(cible_.dossier, temporaire_, cible_.dossier, cible_.nom) != 0) {
    // Removed by a clean-up before its lock was on it: made again.
    const int erreur = errno;
    struct stat t {};
    if (erreur == ENOENT && fstat(fileno(sortie_), &t) == 0 && t.st_nlink == 0) return reprendreIci();
    return echouerIci(erreur);
  }
  temporaire_[0] = '\0';
  // The new file is in place: the others may go on while the rename is
  // made durable and the files are closed.
  deverrouiller(verrou_);
  if (!autresNoms) nettoyerPerimes(false);
  synchroniserDossier(cible_.dossier);
  nettoyer(false);
  return true;
}

// The try ends, the save to start again: the name no longer names the lock
// or the file it read (or the server did not confirm it).
bool Remplacement::reprendreIci() {
  reprendre_ = true;
  noterEchec(echec_, ESTALE);
  nettoyer(true);
  return false;
}

bool Remplacement::abandonner() {
  // A decision made on the file as the name names it, lock in place.
  if (const int erreur = placeTenue(); erreur != 0) return erreur == ESTALE ? reprendreIci() : echouerIci(erreur);
  nettoyerPerimes(false);
  nettoyer(false);
  return true;
}

// The killed saves' files, by the rule of the file system: on a local disk
// those noted; on a network file system those that no save holds, after a
// lock taken at once (looking costs requests for each file noted: a save
// that had to wait, whose listing likely showed the files of the saves
// waiting with it, leaves that to a save that finds the lock free), or
// whenever `toujours` (a file with other names).
void Remplacement::nettoyerPerimes(bool toujours) {
  if (!verrou_.reseau)
    enleverPerimes(false);
  else if (toujours || !verrou_.attendu)
    enleverPerimes(true);
}

bool Remplacement::echouer(const Reponse& r) {
  if (echec_.erreur == 0) noterEchec(echec_, r.enLecture ? (lectureEnCache(r.erreur) ? ESTALE : EIO) : r.erreur);
  reprendre_ = momentDeCache(echec_);
  nettoyer(false);
  return false;
}

bool Remplacement::attendreAvantDeReprendre() {
  lacherVerrou(verrou_);  // for the others, meanwhile
  // A first try that a client's cache stopped on the way to the file has
  // not seen the file system yet.
  if (!systemeVu_) verrou_.reseau = surReseauDuChemin(chemin_);
  systemeVu_ = true;
  if (verrou_.reseau) return patienter(cache_) || refuserRemplace(echec_, true);
  // No cache on a local disk: what changed under the lock was a program
  // that does not take it (or a lock deleted by hand). Started again at
  // once, a few times.
  return ++reprisesLocales_ <= kReprisesLocales || refuserRemplace(echec_, false);
}
