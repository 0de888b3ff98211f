#include "fichier.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

/* ==== The last failure ==== */

Echec dernier;

void oublierEchec() {
  dernier.erreur = 0;
  dernier.refus[0] = '\0';
}

// Records a refusal of the file layer's own, in French; sets errno to
// `erreur` and returns false.
[[gnu::format(printf, 2, 3)]] bool refuser(int erreur, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(dernier.refus, sizeof dernier.refus, format, arguments);
  va_end(arguments);
  dernier.erreur = erreur;
  errno = erreur;
  return false;
}

// Records errno as the last failure, keeping a refusal already worded.
void noterEchec() { dernier.erreur = errno; }

// What a file that is not a regular file is, for a refusal.
const char* genre(mode_t mode) {
  if (S_ISDIR(mode)) return "un répertoire";
  if (S_ISFIFO(mode)) return "un tube nommé";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "un périphérique";
  if (S_ISSOCK(mode)) return "une socket";
  if (S_ISLNK(mode)) return "un lien symbolique";
  return "un fichier spécial";
}

// Whether the file reached as `vu` + `nom` is the one the program names
// `chemin` (no link on the way), into `ici` either way.
bool estLeChemin(char (&ici)[2 * PATH_MAX], const char* chemin, const char* vu, const char* nom) {
  std::snprintf(ici, sizeof ici, "%s%s", vu, nom);
  return std::strcmp(ici, chemin) == 0;
}

// The errno of a file refused for not being a regular file: EISDIR for a
// directory, ELOOP for a link (as O_NOFOLLOW has it), EINVAL for the rest.
int erreurGenre(mode_t mode) { return S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : EINVAL; }

// Refuses the file `vu` + `nom` (named `chemin` by the program) for not
// being a regular file.
bool refuserGenre(const char* chemin, const char* vu, const char* nom, mode_t mode) {
  const int erreur = erreurGenre(mode);
  char ici[2 * PATH_MAX];
  if (estLeChemin(ici, chemin, vu, nom)) return refuser(erreur, "c'est %s, pas un fichier ordinaire", genre(mode));
  return refuser(erreur, "%s est %s, pas un fichier ordinaire", ici, genre(mode));
}

bool memeFichier(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void fermer(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Closes `fd`, keeping errno.
void fermerGardant(int& fd) {
  const int erreur = errno;
  fermer(fd);
  errno = erreur;
}

/* ==== Walking a path through trusted links ==== */

// As many links as the kernel follows in one path.
constexpr int kLiensMax = 40;

// A walk down a path: where it is, and the way it came, for messages.
struct Marche {
  const char* chemin = nullptr;  // the path walked, as the program names it
  int dossier = -1;              // O_PATH descriptor of the directory reached
  char vu[PATH_MAX] = {};        // the path to it as walked: "" or ending with '/'
  int liens = 0;
  Marche() = default;
  Marche(const Marche&) = delete;
  Marche& operator=(const Marche&) = delete;
  ~Marche() { fermer(dossier); }
};

// Starts (again) from the working directory, or from "/".
bool partir(Marche& m, bool absolu) {
  fermer(m.dossier);
  m.dossier = open(absolu ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::strcpy(m.vu, absolu ? "/" : "");
  return m.dossier >= 0;
}

bool copierNom(std::string_view morceau, char (&nom)[NAME_MAX + 1]) {
  if (morceau.size() > NAME_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  morceau.copy(nom, morceau.size());
  nom[morceau.size()] = '\0';
  return true;
}

// The link `nom` in the walk's directory, described by `lien`, when it may
// be followed: read into `cible`, and the walk restarted from "/" for an
// absolute target. A link is trusted when it is the running user's or the
// directory's owner's: anyone else who may write the directory could plant
// it to send a save anywhere.
bool lireLien(Marche& m, const char* nom, const struct stat& lien, char (&cible)[PATH_MAX]) {
  if (++m.liens > kLiensMax) {
    errno = ELOOP;
    return false;
  }
  struct stat dossier {};
  if (fstat(m.dossier, &dossier) != 0) return false;
  if (lien.st_uid != geteuid() && lien.st_uid != dossier.st_uid)
    return refuser(EACCES, "le lien symbolique %s%s n'appartient ni à vous ni au propriétaire de son répertoire", m.vu,
                   nom);
  const ssize_t n = readlinkat(m.dossier, nom, cible, sizeof cible);
  if (n < 0) return false;
  if (static_cast<std::size_t>(n) >= sizeof cible) {
    errno = ENAMETOOLONG;
    return false;
  }
  cible[n] = '\0';
  return cible[0] != '/' || partir(m, true);
}

// Enters every directory of `chemin` from where the walk is, following
// trusted links.
bool entrer(Marche& m, std::string_view chemin) {
  while (!chemin.empty()) {
    const std::size_t barre = chemin.find('/');
    const std::string_view morceau = chemin.substr(0, barre);
    chemin = barre == std::string_view::npos ? std::string_view{} : chemin.substr(barre + 1);
    if (morceau.empty()) continue;
    char nom[NAME_MAX + 1];
    struct stat etat {};
    if (!copierNom(morceau, nom) || fstatat(m.dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(etat.st_mode)) {
      char cible[PATH_MAX];
      if (!lireLien(m, nom, etat, cible) || !entrer(m, cible)) return false;
      continue;
    }
    // O_NOFOLLOW: a directory swapped for a link meanwhile is not entered.
    const int suivant = openat(m.dossier, nom, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (suivant < 0) return false;
    fermer(m.dossier);
    m.dossier = suivant;
    const std::size_t n = std::strlen(m.vu);
    if (std::snprintf(m.vu + n, sizeof m.vu - n, "%s/", nom) >= static_cast<int>(sizeof m.vu - n)) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  return true;
}

// Follows the last component `nom` while it is a trusted link; then `etat`
// is what it names, and `existe` whether anything is there.
bool atteindre(Marche& m, char (&nom)[NAME_MAX + 1], struct stat& etat, bool& existe) {
  for (;;) {
    if (fstatat(m.dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) != 0) {
      existe = false;
      return errno == ENOENT;
    }
    existe = true;
    if (!S_ISLNK(etat.st_mode)) return true;
    char cible[PATH_MAX];
    if (!lireLien(m, nom, etat, cible)) return false;
    std::string_view reste = cible;
    while (reste.size() > 1 && reste.back() == '/') reste.remove_suffix(1);
    const std::size_t barre = reste.rfind('/');
    const std::string_view dernier = barre == std::string_view::npos ? reste : reste.substr(barre + 1);
    if (barre != std::string_view::npos && !entrer(m, reste.substr(0, barre))) return false;
    if (!copierNom(dernier.empty() ? "." : dernier, nom)) return false;
  }
}

// Walks `chemin` to the file it names: `m` ends in the directory that holds
// it, `nom` its name there. `dossierDuChemin`, when given, receives an O_PATH
// descriptor of the directory the path's own directory part reaches.
bool resoudre(const char* chemin, Marche& m, char (&nom)[NAME_MAX + 1], struct stat& etat, bool& existe,
              int* dossierDuChemin = nullptr) {
  const std::string_view complet = chemin;
  const std::size_t barre = complet.rfind('/');
  const std::string_view base = barre == std::string_view::npos ? complet : complet.substr(barre + 1);
  m.chemin = chemin;
  if (!partir(m, complet.starts_with('/'))) return false;
  if (barre != std::string_view::npos && !entrer(m, complet.substr(0, barre))) return false;
  if (dossierDuChemin != nullptr && (*dossierDuChemin = fcntl(m.dossier, F_DUPFD_CLOEXEC, 0)) < 0) return false;
  if (base.empty()) {
    errno = EISDIR;
    return false;
  }
  return copierNom(base, nom) && atteindre(m, nom, etat, existe);
}

// Opens the regular file `nom` of the walk's directory, described by `etat`
// (updated to what was opened), for reading, without following a link and
// without ever blocking: a file that is not a regular file is refused before
// it is opened, and after, should it have been swapped in meanwhile.
int ouvrirVerifie(const Marche& m, const char* nom, struct stat& etat) {
  if (!S_ISREG(etat.st_mode)) {
    refuserGenre(m.chemin, m.vu, nom, etat.st_mode);
    return -1;
  }
  int fd = openat(m.dossier, nom, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // The walk has just found it: gone at once, it is a client's cache that
  // still showed a file another client replaced, or a file deleted at that
  // instant. Either way, the next try sees the directory as it is.
  if (fd < 0 && errno == ENOENT) errno = ESTALE;
  if (fd < 0) return -1;
  if (fstat(fd, &etat) != 0) {
    fermerGardant(fd);
    return -1;
  }
  if (!S_ISREG(etat.st_mode)) {
    fermer(fd);
    refuserGenre(m.chemin, m.vu, nom, etat.st_mode);
  }
  return fd;
}

/* ==== The lock ==== */

std::int64_t maintenantNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void dormirNs(std::int64_t duree) {
  const timespec t{static_cast<time_t>(duree / 1000000000), static_cast<long>(duree % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);  // a signal only cuts one sleep short
}

// The sleeps between two tries for a lock another process holds, in ms:
// short at first, for a save that is about to end, then 10 ms. A save holds
// the lock for a millisecond or so, and a lock let go is idle until a
// waiter's next try: longer sleeps (SQLite's go up to 100 ms) made 200
// saves at once take twice as long again, and a try costs a system call.
constexpr int kPausesMs[] = {1, 2, 5, 10};

// A pause drawn between half and one and a half times `ms`. Savers that
// found the lock taken at one instant would otherwise all try again at the
// same instants, and only one of them could take it each time.
std::int64_t pauseNs(int ms, std::uint64_t& graine) {
  graine = graine * 6364136223846793005u + 1442695040888963407u;
  const std::int64_t moyenne = std::int64_t{ms} * 1000000;
  return moyenne / 2 + static_cast<std::int64_t>((graine >> 33) % static_cast<std::uint64_t>(moyenne));
}

/* ==== A client's cache ==== */

constexpr int kPremierePauseCacheMs = 5;
constexpr int kPauseCacheMaxMs = 500;

// What a save says when a client's cache still shows another file once its
// patience is spent: the cause, and where the remedy is.
bool refuserCache() {
  return refuser(ESTALE,
                 "le cache du répertoire partagé montre encore une version remplacée du fichier ; réglez ce "
                 "cache comme le dit man drive, à « Plusieurs postes »");
}

// Tries for the lock on the lock file of `r` until `attente` has passed;
// EAGAIN then. The kernel never queues us, so another process may take the
// lock between two of our tries. After ANNONCE_ATTENTE, says once that the
// save waits.
bool attendreVerrou(Remplacement& r, std::chrono::milliseconds attente) {
  struct flock verrou {};
  verrou.l_type = F_WRLCK;
  verrou.l_whence = SEEK_SET;  // from the start, to the end: the whole file
  const std::int64_t debut = maintenantNs();
  const std::int64_t limite = debut + std::chrono::nanoseconds(attente).count();
  const std::int64_t annonce = debut + std::chrono::nanoseconds(ANNONCE_ATTENTE).count();
  std::uint64_t graine = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(debut);
  for (std::size_t essai = 0;; ++essai) {
    if (fcntl(r.verrou, F_SETLK, &verrou) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    const std::int64_t maintenant = maintenantNs();
    if (maintenant >= limite) {
      errno = EAGAIN;
      return false;
    }
    if (maintenant >= annonce && !r.attenteDite) {
      std::fprintf(stderr, "Enregistrement de %s en attente : une autre session l'enregistre...\n", r.chemin);
      r.attenteDite = true;
    }
    const int pause = kPausesMs[std::min(essai, std::size(kPausesMs) - 1)];
    std::int64_t sommeil = std::min(limite - maintenant, pauseNs(pause, graine));
    if (!r.attenteDite) sommeil = std::min(sommeil, annonce - maintenant);
    dormirNs(sommeil);
  }
}

// The mode a file gets when a save creates it.
mode_t modeCree(mode_t modeNeuf, Droits droits) {
  if (droits == Droits::imposes) return modeNeuf & 07777;
  const mode_t masque = umask(0);
  umask(masque);
  return modeNeuf & ~masque & 07777;
}

// The rights of the lock of a file of mode `mode`: read and write for each
// class (owner, group, others) that may write the file, nothing else, so
// that whoever cannot write the file cannot open the lock to hold it.
mode_t droitsVerrou(mode_t mode) {
  mode_t droits = 0;
  if ((mode & S_IWUSR) != 0) droits |= S_IRUSR | S_IWUSR;
  if ((mode & S_IWGRP) != 0) droits |= S_IRGRP | S_IWGRP;
  if ((mode & S_IWOTH) != 0) droits |= S_IROTH | S_IWOTH;
  return droits;
}

// Gives the lock its rights, its data file's group, and, run as root, its
// data file's owner, when the lock is the running user's or the process is
// root; a lock of another account is left as it is. Nothing here stops a
// save: a lock its owner has not put right yet still locks.
void ajusterVerrou(Remplacement& r, mode_t droits) {
  const uid_t moi = geteuid();
  struct stat& v = r.etatVerrou;
  if (v.st_uid != moi && moi != 0) return;
  const uid_t proprietaire = moi == 0 && r.existe ? r.etat.st_uid : v.st_uid;
  const gid_t groupe = r.existe ? r.etat.st_gid : v.st_gid;
  const bool donne = proprietaire != v.st_uid || groupe != v.st_gid;
  if (donne && fchown(r.verrou, proprietaire, groupe) == 0) {
    v.st_uid = proprietaire;
    v.st_gid = groupe;
  }
  // The owner first: a change of owner may clear mode bits.
  if ((donne || (v.st_mode & 07777) != droits) && fchmod(r.verrou, droits) == 0)
    v.st_mode = (v.st_mode & ~07777) | droits;
}

bool nomDe(char (&nom)[NAME_MAX + 1], const char* fichier, const char* suffixe) {
  const int n = std::snprintf(nom, sizeof nom, "%s%s", fichier, suffixe);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof nom) return true;
  errno = ENAMETOOLONG;
  return false;
}

// Opens `nom` in `dossier` for reading and writing, created with `droits`
// when there is none, never through a link, never blocking. Two clients of
// a network file system that create it at once may both find it missing,
// and the one whose create comes second is told EEXIST (GlusterFS's FUSE
// client does so even without O_EXCL): that one opens the file that the
// other made. Should that one vanish in between, it is created again.
int ouvrirOuCreer(int dossier, const char* nom, mode_t droits) {
  constexpr int kDrapeaux = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int essai = 0;; ++essai) {
    const int fd = openat(dossier, nom, kDrapeaux | O_CREAT, droits);
    if (fd >= 0 || errno != EEXIST) return fd;
    const int existant = openat(dossier, nom, kDrapeaux);
    if (existant >= 0 || errno != ENOENT || essai == 10) return existant;
  }
}

// Opens "<file>.lock" beside the file, created with `droits` when there is
// none, never through a link, never blocking, a regular file only.
bool ouvrirVerrou(Remplacement& r, mode_t droits) {
  char nom[NAME_MAX + 1];
  if (!nomDe(nom, r.nom, ".lock")) return false;
  struct stat avant {};
  if (fstatat(r.dossier, nom, &avant, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(avant.st_mode))
    return refuser(erreurGenre(avant.st_mode), "le verrou %s%s est %s, pas un fichier ordinaire", r.vu, nom,
                   genre(avant.st_mode));
  r.verrou = ouvrirOuCreer(r.dossier, nom, droits);
  if (r.verrou < 0 && errno == ELOOP)
    return refuser(ELOOP, "le verrou %s%s est un lien symbolique, pas un fichier ordinaire", r.vu, nom);
  if (r.verrou < 0) return false;
  if (fstat(r.verrou, &r.etatVerrou) != 0) return false;
  if (!S_ISREG(r.etatVerrou.st_mode))
    return refuser(erreurGenre(r.etatVerrou.st_mode), "le verrou %s%s est %s, pas un fichier ordinaire", r.vu, nom,
                   genre(r.etatVerrou.st_mode));
  ajusterVerrou(r, droits);
  return true;
}

// Whether the lock's path still names the lock file that was locked: a lock
// file deleted or replaced by hand no longer keeps other saves out.
bool verrouEnPlace(const Remplacement& r) {
  char nom[NAME_MAX + 1];
  struct stat etat {};
  return nomDe(nom, r.nom, ".lock") && fstatat(r.dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
         memeFichier(etat, r.etatVerrou);
}

/* ==== The file as checked ==== */

// Walks the path again and opens the file it names, when there is one, into
// `r`, closing what an earlier attempt left open.
bool ouvrirCible(Remplacement& r) {
  fermer(r.donnee);
  fermer(r.dossier);
  Marche m;
  if (!resoudre(r.chemin, m, r.nom, r.etat, r.existe)) return false;
  std::memcpy(r.vu, m.vu, sizeof r.vu);
  if (r.existe && (r.donnee = ouvrirVerifie(m, r.nom, r.etat)) < 0) return false;
  r.dossier = m.dossier;
  m.dossier = -1;
  return true;
}

// A save replaces only what its user could write: the directory's write
// permission would let it replace a file of another account that is not
// meant to change. Root may; a read-only file system says so itself.
bool verifierEcriture(const Remplacement& r) {
  if (!r.existe) return true;
  if (faccessat(r.donnee, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {  // a kernel without faccessat2
    if (faccessat(r.dossier, r.nom, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return true;
  }
  if (errno != EACCES && errno != EPERM) return false;
  char ici[2 * PATH_MAX];
  if (estLeChemin(ici, r.chemin, r.vu, r.nom)) return refuser(EACCES, "vous n'avez pas le droit de l'écrire");
  return refuser(EACCES, "vous n'avez pas le droit d'écrire %s", ici);
}

// Where the path leads now, compared with what `r` checked.
enum class Place { meme, autre, echec };

Place placeActuelle(const Remplacement& r) {
  Marche m;
  char nom[NAME_MAX + 1];
  struct stat etat {};
  bool existe = false;
  if (!resoudre(r.chemin, m, nom, etat, existe)) return Place::echec;
  struct stat ici {};
  struct stat la {};
  if (fstat(m.dossier, &ici) != 0 || fstat(r.dossier, &la) != 0) return Place::echec;
  const bool meme = memeFichier(ici, la) && std::strcmp(nom, r.nom) == 0 && existe == r.existe &&
                    (!existe || memeFichier(etat, r.etat));
  return meme ? Place::meme : Place::autre;
}

/* ==== The temporary file ==== */

constexpr char kSuffixeTemporaire[] = ".tmp";
constexpr std::size_t kLettresAleatoires = 6;

bool estAleatoire(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A temporary file of a save of `fichier`: "<fichier>.tmp.XXXXXX", or
// "<fichier>.tmp" as earlier versions named it.
bool estTemporaireDe(std::string_view nom, std::string_view fichier) {
  if (!nom.starts_with(fichier)) return false;
  nom.remove_prefix(fichier.size());
  if (!nom.starts_with(kSuffixeTemporaire)) return false;
  nom.remove_prefix(std::size(kSuffixeTemporaire) - 1);
  if (nom.empty()) return true;
  return nom.size() == kLettresAleatoires + 1 && nom[0] == '.' && std::all_of(nom.begin() + 1, nom.end(), estAleatoire);
}

// Removes the temporary files that killed saves of this file left: under the
// lock, no other save is writing one. A file that cannot be removed (a
// directory by that name, another account's in a sticky directory) is left;
// it is in no save's way, each writing a name of its own.
void enleverPerimes(const Remplacement& r) {
  const int fd = openat(r.dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dossier = fdopendir(fd);
  if (dossier == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* e = readdir(dossier))
    if (estTemporaireDe(e->d_name, r.nom)) unlinkat(r.dossier, e->d_name, 0);
  closedir(dossier);
}

// Creates a temporary file of this writer's own beside the file, its name
// in `r.temporaire`; returns its descriptor, or -1.
int creerTemporaire(Remplacement& r, mode_t mode) {
  static constexpr char kLettres[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t graine = static_cast<std::uint64_t>(maintenantNs()) ^ (static_cast<std::uint64_t>(getpid()) << 32);
  for (int essai = 0; essai < 100; ++essai) {
    char lettres[kLettresAleatoires + 1];
    for (std::size_t i = 0; i < kLettresAleatoires; ++i) {
      graine = graine * 6364136223846793005u + 1442695040888963407u;
      lettres[i] = kLettres[(graine >> 33) % (std::size(kLettres) - 1)];
    }
    lettres[kLettresAleatoires] = '\0';
    char suffixe[sizeof kSuffixeTemporaire + kLettresAleatoires + 1];
    std::snprintf(suffixe, sizeof suffixe, "%s.%s", kSuffixeTemporaire, lettres);
    if (!nomDe(r.temporaire, r.nom, suffixe)) break;
    const int fd = openat(r.dossier, r.temporaire, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) r.temporaire[0] = '\0';
      return fd;
    }
  }
  r.temporaire[0] = '\0';
  return -1;
}

// Creates the temporary file with the old file's owner and mode (when it
// exists) and opens it as `sortie`.
bool ouvrirTemporaire(Remplacement& r, mode_t modeNeuf, Droits droits) {
  const bool impose = droits == Droits::imposes;
  const mode_t mode = r.existe && !impose ? r.etat.st_mode & 07777 : modeNeuf;
  int fd = creerTemporaire(r, impose ? modeNeuf & 0700 : mode);
  if (fd < 0) return false;
  // The owner first: changing it may clear the set-id bits. Where the
  // process may not give the file away, it goes on as its own, in the old
  // file's group when it belongs to it.
  if (r.existe && fchown(fd, r.etat.st_uid, r.etat.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), r.etat.st_gid) != 0)
    errno = 0;
  if (((r.existe || impose) && fchmod(fd, mode) != 0) || (r.sortie = fdopen(fd, "w")) == nullptr) {
    fermerGardant(fd);
    return false;
  }
  return true;
}

// Makes the rename itself durable; the new content is already in place.
void synchroniserDossier(int dossier) {
  const int fd = openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

/* ==== The steps ==== */

// Removes what a replacement left and releases the lock, keeping errno.
void nettoyer(Remplacement& r) {
  const int erreur = errno;
  if (r.sortie != nullptr) std::fclose(r.sortie);
  if (r.temporaire[0] != '\0') unlinkat(r.dossier, r.temporaire, 0);
  if (r.ancien != nullptr) std::fclose(r.ancien);
  r.sortie = r.ancien = nullptr;
  r.temporaire[0] = '\0';
  fermer(r.donnee);
  fermer(r.verrou);  // closing the lock file releases the lock
  fermer(r.dossier);
  errno = erreur;
}

// Rolls back after a failure; one that a client's cache made lets the save
// start again (see aReprendre).
bool echouer(Remplacement& r) {
  noterEchec();
  if (momentDeCache(errno)) r.reprendre = true;
  nettoyer(r);
  return false;
}

bool echouerCache(Remplacement& r) {
  refuserCache();
  return echouer(r);
}

// A few new starts are the lot of a save that waited while others saved; a
// path that changes at every one is not a file that can be saved.
constexpr int kEssaisMax = 100;

// Checks the file and holds its lock, both as the path names them now.
bool prendreLeFichier(Remplacement& r, mode_t modeNeuf, const OptionsRemplacement& options) {
  bool encore = false;  // the path named another file under the lock already
  for (;;) {
    if (++r.essais > kEssaisMax) return refuser(ESTALE, "%s change à chaque essai", r.chemin);
    if (!ouvrirCible(r) || !verifierEcriture(r)) return false;
    const mode_t droits = droitsVerrou(r.existe ? r.etat.st_mode : modeCree(modeNeuf, options.droits));
    if (r.verrou < 0 && (!ouvrirVerrou(r, droits) || !attendreVerrou(r, options.attente))) return false;
    if (!verrouEnPlace(r)) {  // deleted or replaced by hand while it was waited for
      fermer(r.verrou);
      continue;
    }
    ajusterVerrou(r, droits);
    // Saved by another session while this one waited: checked again, under
    // the lock this time.
    const Place place = placeActuelle(r);
    if (place == Place::echec) return false;
    if (place == Place::meme) return true;
    // Once is a save made while this one waited; again, under the lock, is
    // a client's cache: the lock is let go during the pause, for the others.
    if (encore) {
      fermer(r.verrou);
      if (!patienter(r.cache)) return refuserCache();
    }
    encore = true;
  }
}

}  // namespace

const Echec& dernierEchec() { return dernier; }

const char* causeDernierEchec() { return dernier.refus[0] != '\0' ? dernier.refus : raisonEchec(dernier.erreur); }

void direEchecEnregistrement(const char* chemin) {
  std::fprintf(stderr, "Enregistrement de %s impossible : %s.\n", chemin, causeDernierEchec());
}

void direRefusLecture(const char* chemin) {
  if (dernier.refus[0] != '\0') std::fprintf(stderr, "Lecture de %s impossible : %s.\n", chemin, dernier.refus);
}

bool momentDeCache(int erreur) { return erreur == ESTALE && dernier.refus[0] == '\0'; }

bool patienter(Patience& p) {
  const std::int64_t reste = std::chrono::nanoseconds(PATIENCE_CACHE).count() - p.dormi;
  if (reste <= 0) return false;
  const int ms = std::min(kPauseCacheMaxMs, kPremierePauseCacheMs << std::min(p.pauses, 10));
  std::uint64_t graine =
      static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(maintenantNs());
  const std::int64_t pause = std::min(reste, pauseNs(ms, graine));
  ++p.pauses;
  p.dormi += pause;
  dormirNs(pause);
  return true;
}

namespace {

int ouvrirDonneeUneFois(const char* chemin, int* dossier) {
  oublierEchec();
  if (dossier != nullptr) *dossier = -1;
  Marche m;
  char nom[NAME_MAX + 1];
  struct stat etat {};
  bool existe = false;
  int fd = -1;
  if (resoudre(chemin, m, nom, etat, existe, dossier)) {
    if (existe)
      fd = ouvrirVerifie(m, nom, etat);
    else
      errno = ENOENT;
  }
  if (fd < 0) noterEchec();
  return fd;
}

}  // namespace

int ouvrirDonnee(const char* chemin, int* dossier) {
  Patience cache;
  for (;;) {
    const int fd = ouvrirDonneeUneFois(chemin, dossier);
    if (fd >= 0 || !momentDeCache(errno) || !patienter(cache)) return fd;
    if (dossier != nullptr && *dossier >= 0) close(*dossier);
  }
}

Remplacement::~Remplacement() {
  if (verrou >= 0 || dossier >= 0 || donnee >= 0 || sortie != nullptr || ancien != nullptr) nettoyer(*this);
}

bool prendreRemplacement(Remplacement& r, const char* chemin, mode_t modeNeuf, const OptionsRemplacement& options) {
  oublierEchec();
  nettoyer(r);
  r.chemin = chemin;
  // A new start: after a pause, for a client's cache.
  const bool encore = r.reprendre;
  r.reprendre = false;
  if (encore && !patienter(r.cache)) return echouerCache(r);
  for (;;) {
    if (prendreLeFichier(r, modeNeuf, options)) {
      enleverPerimes(r);
      errno = 0;
      if (ouvrirTemporaire(r, modeNeuf, options.droits)) {
        errno = 0;
        return true;
      }
    }
    if (!momentDeCache(errno)) return echouer(r);
    nettoyer(r);  // the lock is let go during the pause
    if (!patienter(r.cache)) return echouerCache(r);
    oublierEchec();
  }
}

bool ouvrirAncien(Remplacement& r) {
  if (!r.existe || r.ancien != nullptr) return true;
  errno = 0;
  if (lseek(r.donnee, 0, SEEK_SET) != 0 || (r.ancien = fdopen(r.donnee, "r")) == nullptr) return false;
  r.donnee = -1;  // the stream's now
  return true;
}

bool recopierAncien(Remplacement& r, long depuis) {
  if (r.ancien == nullptr) return true;
  if (std::fseek(r.ancien, depuis, SEEK_SET) != 0) return false;
  char bloc[4096];
  std::size_t n;
  while ((n = std::fread(bloc, 1, sizeof bloc, r.ancien)) > 0)
    if (std::fwrite(bloc, 1, n, r.sortie) != n) return false;
  if (std::ferror(r.ancien) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

bool validerRemplacement(Remplacement& r) {
  if (r.sortie == nullptr) {  // not taken, or already ended
    errno = EINVAL;
    return false;
  }
  if (std::fflush(r.sortie) != 0 || std::ferror(r.sortie) || fsync(fileno(r.sortie)) != 0) return echouer(r);
  const int ferme = std::fclose(r.sortie);
  r.sortie = nullptr;
  if (ferme != 0) return echouer(r);
  // A lock file deleted by hand lets another save in: only the save whose
  // lock the path still names, over the file it read, may rename.
  const Place place = verrouEnPlace(r) ? placeActuelle(r) : Place::autre;
  if (place != Place::meme) {
    r.reprendre = place == Place::autre;
    if (r.reprendre) errno = ESTALE;
    return echouer(r);
  }
  if (renameat(r.dossier, r.temporaire, r.dossier, r.nom) != 0) return echouer(r);
  r.temporaire[0] = '\0';
  synchroniserDossier(r.dossier);
  nettoyer(r);
  return true;
}

bool abandonnerRemplacement(Remplacement& r) {
  if (errno == 0) errno = EIO;
  return echouer(r);
}

bool aReprendre(const Remplacement& r) { return r.reprendre; }

const char* raisonEchec(int erreur) {
  switch (erreur) {
    case EAGAIN: return "une autre session l'enregistre";
    case ENOSPC:
    case EDQUOT: return "plus de place sur le disque";
    case EFBIG: return "taille de fichier permise dépassée";
    case EACCES:
    case EPERM: return "permission refusée";
    case EROFS: return "disque en lecture seule";
    case ENOENT: return "fichier ou répertoire introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un répertoire";
    case EISDIR: return "c'est un répertoire";
    case ELOOP: return "trop de liens symboliques";
    case ENAMETOOLONG: return "nom trop long";
    case EIO: return "erreur d'entrée-sortie du disque";
    case ESTALE: return "le fichier a été remplacé ou a disparu pendant l'enregistrement";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case EINVAL: return "ce n'est pas un fichier ordinaire";
    case ENOLCK: return "le système de fichiers ne permet pas de verrou";
    case EEXIST: return "un autre client a créé le fichier au même moment";
    case EINTR: return "opération interrompue par un signal";
    case EBUSY:
    case ETXTBSY: return "fichier occupé par un autre programme";
    case EXDEV: return "le fichier temporaire et le fichier ne sont pas sur le même disque";
    case ENOTEMPTY: return "un répertoire non vide porte ce nom";
    case EMLINK: return "trop de liens vers le fichier";
    case ENXIO:
    case ENODEV: return "le périphérique n'existe pas ou n'est pas prêt";
    case EBADF: return "descripteur de fichier invalide";
    case ENOMEM: return "mémoire insuffisante";
    case EOVERFLOW: return "fichier trop grand pour être lu";
    case EOPNOTSUPP: return "opération non permise par le système de fichiers";
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EREMOTEIO: return "le répertoire partagé ne répond plus (serveur ou réseau)";
    default: {
      static char inattendue[64];
      std::snprintf(inattendue, sizeof inattendue, "erreur inattendue du système (code %d)", erreur);
      return inattendue;
    }
  }
}
