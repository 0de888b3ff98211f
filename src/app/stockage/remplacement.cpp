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

// Whether the path, walked again, names the directory, the file and the lock
// this try holds.
bool Remplacement::placeTenue() const {
  if (!verrouEnPlace(verrou_, cible_)) return false;
  Cible maintenant;
  Echec ignore;
  return atteindre(chemin_, maintenant, ignore) && memeCible(maintenant, cible_);
}

// Whether the file opened under the lock is, on a network file system, the
// one its name names on the server (confirmerNom): a client may open and
// read, from its cache, a file another machine replaced, and a save made
// on it would lose that machine's. Not confirmed, it is closed and the
// save starts again as from any client's cache (ESTALE).
bool Remplacement::nomConfirme() {
  const int erreur = verrou_.reseau ? confirmerNom(cible_, donnee_) : 0;
  if (erreur == 0) return true;
  fermerFd(donnee_);
  if (erreur != EOPNOTSUPP) return noterEchec(echec_, erreur);
  // A file system that cannot tell: no new start would, either.
  char type[64];
  typeDeSysteme(cible_.dossier, type);
  std::snprintf(echec_.autre, sizeof echec_.autre, "%s", type);
  return motiver(echec_, EOPNOTSUPP, Motif::liensNonComptes, "%s", cible_.vu);
}

// Checks the file and holds its lock, both as the path names them now, and
// opens the file.
bool Remplacement::prendreLeFichier(mode_t modeNeuf, const OptionsRemplacement& options) {
  bool bouge = false;  // the path named another file already in this call
  for (;;) {
    if (++essais_ > kEssaisMax) return motiver(echec_, ESTALE, Motif::changeSansCesse, "%s", chemin_);
    fermerFd(donnee_);
    if (!atteindre(chemin_, cible_, echec_) || !verifierEcriture()) return false;
    verrou_.reseau = surReseau(cible_.dossier);
    noterPerimes();
    const mode_t droits = droitsVerrou(cible_.existe ? cible_.etat.st_mode : modeCree(modeNeuf, options.droits));
    const bool tenu = verrou_.fd >= 0;
    const struct stat avant = verrou_.etat;
    if (!prendreVerrou(verrou_, cible_, droits, options.attente, echec_)) {
      // A client of a network file system may show a lock that another
      // client has just made with a link count that is not the server's
      // yet: looked at again after a pause, within the save's patience,
      // before it is refused.
      if (!verrou_.reseau || echec_.erreur != EMLINK || !patienter(cache_)) return false;
      echec_ = {};
      continue;
    }
    // Deleted, replaced or saved by another session while the lock was
    // waited for: checked again, under the lock this time. Once is a save
    // made meanwhile; again, under a lock held since the last walk, nobody
    // could have saved: it is a client's cache, waited out (see aReprendre).
    const bool garde = tenu && memeFichier(avant, verrou_.etat);
    if (placeTenue()) {
      if (!cible_.existe) return true;
      if ((donnee_ = ouvrirCible(cible_, echec_)) >= 0 && nomConfirme()) return true;
      if (!momentDeCache(echec_)) return false;
      echec_ = {};
    }
    if (bouge && garde) return noterEchec(echec_, ESTALE);
    bouge = true;
  }
}

namespace {

// Calls `voir(nom)` for each temporary file of the file `c` found that its
// directory shows, until `voir` returns false.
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
    if (estTemporaireDe(e->d_name, c.nom) && !voir(e->d_name)) break;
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
  pourChaqueTemporaire(cible_, [&](const char* nom) {
    if (nbPerimes_ == kPerimesNotes) return !(tropDePerimes_ = true);
    std::snprintf(perimes_[nbPerimes_++], NAME_MAX + 1, "%s", nom);
    return true;
  });
}

// Removes, under the lock, the temporary files that killed saves of this
// file left: those the listing noted, or, when it showed too many to note,
// all that the directory shows now. Under the lock no other save is writing
// one: a save that was writing one when it was listed has ended, its file
// renamed or removed. A file that cannot be removed (a directory by that
// name, another account's in a sticky directory) is left; it is in no
// save's way, each writing a name of its own.
void Remplacement::enleverPerimes() {
  if (!releve_ || !memeFichier(dossierReleve_, cible_.etatDossier)) return;
  if (tropDePerimes_) {
    pourChaqueTemporaire(cible_, [&](const char* nom) { return unlinkat(cible_.dossier, nom, 0), true; });
    tropDePerimes_ = false;
  }
  for (int i = 0; i < nbPerimes_; ++i) unlinkat(cible_.dossier, perimes_[i], 0);
  nbPerimes_ = 0;
}

// Creates the temporary file with the old file's owner and mode (when it
// exists) and opens it as sortie().
bool Remplacement::ouvrirTemporaire(mode_t modeNeuf, Droits droits) {
  const bool impose = droits == Droits::imposes;
  const struct stat& etat = cible_.etat;
  const mode_t mode = cible_.existe && !impose ? etat.st_mode & 07777 : modeNeuf;
  int fd = creerTemporaire(cible_.dossier, cible_.nom, impose ? modeNeuf & 0700 : mode, temporaire_);
  if (fd < 0) return noterEchec(echec_, -fd);
  // The owner first: changing it may clear the set-id bits. Where the
  // process may not give the file away, it goes on as its own, in the old
  // file's group when it belongs to it. What the file got at its creation
  // is looked at first: on a network file system each change is a round
  // trip to the server, made under the lock.
  struct stat cree {};
  const bool lu = fstat(fd, &cree) == 0;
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
  enleverPerimes();
  if (!ouvrirTemporaire(modeNeuf, options.droits)) return echouerIci(echec_.erreur);
  return true;
}

bool Remplacement::ouvrirAncien() {
  if (!cible_.existe || ancien_ != nullptr) return true;
  if (lseek(donnee_, 0, SEEK_SET) != 0 || (ancien_ = fdopen(donnee_, "r")) == nullptr) return echouerIci(errno);
  tamponner(ancien_, tamponAncien_);
  donnee_ = -1;  // the stream's now
  return true;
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
  if (std::fflush(sortie_) != 0 || std::ferror(sortie_) || fsync(fileno(sortie_)) != 0) return echouerIci(errno);
  const int ferme = std::fclose(sortie_);
  sortie_ = nullptr;
  if (ferme != 0) return echouerIci(errno);
  // A lock file deleted by hand lets another save in: only the save whose
  // lock the path still names, over the file it read, may rename.
  if (!placeTenue()) {
    reprendre_ = true;
    noterEchec(echec_, ESTALE);
    nettoyer(true);
    return false;
  }
  if (renameat(cible_.dossier, temporaire_, cible_.dossier, cible_.nom) != 0) return echouerIci(errno);
  temporaire_[0] = '\0';
  // The new file is in place: the others may go on while the rename is
  // made durable.
  lacherVerrou(verrou_);
  synchroniserDossier(cible_.dossier);
  nettoyer(false);
  return true;
}

void Remplacement::abandonner() { nettoyer(false); }

bool Remplacement::echouer(const Reponse& r) {
  if (echec_.erreur == 0) noterEchec(echec_, r.enLecture ? (lectureEnCache(r.erreur) ? ESTALE : EIO) : r.erreur);
  reprendre_ = momentDeCache(echec_);
  nettoyer(false);
  return false;
}

bool Remplacement::attendreAvantDeReprendre() {
  lacherVerrou(verrou_);  // for the others, meanwhile
  if (verrou_.reseau) return patienter(cache_) || refuserRemplace(echec_, true);
  // No cache on a local disk: what changed under the lock was a program
  // that does not take it (or a lock deleted by hand). Started again at
  // once, a few times.
  return ++reprisesLocales_ <= kReprisesLocales || refuserRemplace(echec_, false);
}
