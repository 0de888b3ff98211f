#include "chemin.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "patience.hpp"

/* ==== Small helpers ==== */

void fermerFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool nomDe(char (&nom)[NAME_MAX + 1], const char* fichier, const char* suffixe) {
  const int n = std::snprintf(nom, sizeof nom, "%s%s", fichier, suffixe);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof nom;
}

namespace {

constexpr char kSuffixeTemporaire[] = ".tmp";
constexpr std::size_t kLettresAleatoires = 6;

bool estAleatoire(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool estTemporaireDe(std::string_view nom, std::string_view fichier) {
  if (!nom.starts_with(fichier)) return false;
  nom.remove_prefix(fichier.size());
  if (!nom.starts_with(kSuffixeTemporaire)) return false;
  nom.remove_prefix(std::size(kSuffixeTemporaire) - 1);
  if (nom.empty()) return true;
  return nom.size() == kLettresAleatoires + 1 && nom[0] == '.' && std::all_of(nom.begin() + 1, nom.end(), estAleatoire);
}

namespace {

// A name "<nom>.tmp.XXXXXX" of random letters into `cree`; false when it
// would be too long.
bool tirerTemporaire(const char* nom, std::uint64_t& graine, char (&cree)[NAME_MAX + 1]) {
  static constexpr char kLettres[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  char suffixe[sizeof kSuffixeTemporaire + kLettresAleatoires + 1];
  std::memcpy(suffixe, kSuffixeTemporaire, sizeof kSuffixeTemporaire - 1);
  char* p = suffixe + sizeof kSuffixeTemporaire - 1;
  *p++ = '.';
  for (std::size_t i = 0; i < kLettresAleatoires; ++i) *p++ = kLettres[tirer(graine) % (std::size(kLettres) - 1)];
  *p = '\0';
  return nomDe(cree, nom, suffixe);
}

// Calls `faire(cree)` with temporary names of `nom` drawn into `cree`, a
// new one each time it fails with EEXIST (100 at most). Its result when it
// succeeds (0 or more); else minus the errno of the failure, `cree`
// emptied.
template <class Faire>
int sousUnNomTemporaire(const char* nom, char (&cree)[NAME_MAX + 1], Faire faire) {
  std::uint64_t graine = graineNeuve();
  int erreur = EEXIST;
  for (int essai = 0; essai < 100 && erreur == EEXIST; ++essai) {
    if (!tirerTemporaire(nom, graine, cree)) {
      erreur = ENAMETOOLONG;
      break;
    }
    const int fait = faire(cree);
    if (fait >= 0) return fait;
    erreur = errno;
  }
  cree[0] = '\0';
  return -erreur;
}

}  // namespace

int creerTemporaire(int dossier, const char* nom, mode_t mode, char (&cree)[NAME_MAX + 1]) {
  return sousUnNomTemporaire(nom, cree, [&](const char* libre) {
    return openat(dossier, libre, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  });
}

/* ==== What a network file system's server holds ==== */

namespace {

// The file systems whose clients keep a view of the names and files that
// another machine may have changed: the types statfs(2) reports for NFS,
// FUSE (GlusterFS's client among others), SMB and CIFS, Ceph, 9P, AFS and
// Coda.
constexpr unsigned long kTypesReseau[] = {0x6969,     0x65735546, 0x517B,     0xFF534D42, 0xFE534D42,
                                          0x00C36400, 0x01021997, 0x5346414F, 0x6B414653, 0x73757245};

}  // namespace

bool surReseau(int dossier) {
  struct statfs etat {};
  if (fstatfs(dossier, &etat) != 0) return false;
  const auto type = static_cast<unsigned long>(etat.f_type) & 0xFFFFFFFFu;
  return std::find(std::begin(kTypesReseau), std::end(kTypesReseau), type) != std::end(kTypesReseau);
}

bool surReseauDuChemin(const char* chemin) {
  const std::string_view complet = chemin;
  const std::size_t barre = complet.rfind('/');
  char dossier[PATH_MAX];
  const int n = barre == std::string_view::npos
                    ? std::snprintf(dossier, sizeof dossier, ".")
                    : std::snprintf(dossier, sizeof dossier, "%.*s/", static_cast<int>(barre), chemin);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof dossier) return false;
  const int fd = open(dossier, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool reseau = surReseau(fd);
  close(fd);
  return reseau;
}

namespace {

// The links and the size of the file open as `fd`, into `etat`, as this
// machine's client holds them, without a request to the server (statx's
// AT_STATX_DONT_SYNC); false when they cannot be had so.
bool liensTenus(int fd, struct stat& etat) {
  constexpr unsigned kVoulus = STATX_NLINK | STATX_SIZE;
  struct statx x {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kVoulus, &x) != 0 || (x.stx_mask & kVoulus) != kVoulus)
    return false;
  etat.st_nlink = x.stx_nlink;
  etat.st_size = static_cast<off_t>(x.stx_size);
  return true;
}

}  // namespace

int confirmerNom(const Cible& c, int fd, off_t taille) {
  // The file's links are looked at right before the link is made: a
  // client's cache of them, which another process of this machine may
  // refresh at any moment, is then the one that the answer updates.
  // A file gone from the server (ENOENT) is a stale view, as ESTALE is.
  const auto vue = [](int erreur) { return erreur == ENOENT ? ESTALE : erreur; };
  struct stat ouvert {};
  if (fstat(fd, &ouvert) != 0) return vue(errno);
  char sonde[NAME_MAX + 1];
  const auto lier = [&](const char* libre) { return linkat(c.dossier, c.nom, c.dossier, libre, 0); };
  if (const int lie = sousUnNomTemporaire(c.nom, sonde, lier); lie < 0) {
    // The name names nothing there any more; any other failure: no hard
    // links here, nothing to ask the server with.
    return -lie == ENOENT || -lie == ESTALE ? ESTALE : 0;
  }
  // The server's answer to the link updated what the client holds of the
  // file linked: the file open, when the name named it. That is read as
  // the client holds it, without asking the server again; when it does not
  // show the new link (a client that does not keep the answer, or one that
  // counts the link twice), the server is asked. The probe itself has two
  // names at least, on a file system that counts them; it is looked at only
  // when the file is not confirmed.
  struct stat apres {};
  bool vu = liensTenus(fd, apres) && apres.st_nlink == ouvert.st_nlink + 1;
  if (!vu) vu = fstat(fd, &apres) == 0;
  int erreur = vu ? 0 : vue(errno);
  if (vu && apres.st_nlink != ouvert.st_nlink + 1) {
    struct stat lien {};
    const bool compte = fstatat(c.dossier, sonde, &lien, AT_SYMLINK_NOFOLLOW) != 0 || lien.st_nlink > 1;
    erreur = compte ? ESTALE : EOPNOTSUPP;
  }
  // Confirmed, and read short of the size the server holds: what was read
  // is not the whole file.
  if (erreur == 0 && apres.st_size != taille) erreur = ESTALE;
  // Removed at once, under the caller's lock: a name of the file that
  // outlived the lock would keep a replaced file linkable, and a client
  // that still shows it under the file's name could then see it confirmed.
  unlinkat(c.dossier, sonde, 0);
  return erreur;
}

void typeDeSysteme(int dossier, char (&type)[64]) {
  type[0] = '\0';
  struct stat etat {};
  std::FILE* montages = fstat(dossier, &etat) == 0 ? std::fopen("/proc/self/mountinfo", "re") : nullptr;
  if (montages == nullptr) return;
  // "36 35 98:0 /racine /point options... - type source options": the
  // last mount of the directory's device names its type.
  char ligne[4096];
  char voulu[32];
  std::snprintf(voulu, sizeof voulu, " %u:%u ", major(etat.st_dev), minor(etat.st_dev));
  while (std::fgets(ligne, sizeof ligne, montages) != nullptr) {
    const char* tiret = std::strstr(ligne, " - ");
    if (std::strstr(ligne, voulu) == nullptr || tiret == nullptr) continue;
    std::sscanf(tiret + 3, "%63s", type);
  }
  std::fclose(montages);
}

/* ==== Walking a path on descriptors ==== */

namespace {

// What is open as `fd`, into `etat`, with its birth time where the file
// system keeps one (0 where it keeps none) into `naissanceNs`: one call,
// one round trip to the server on a network file system. 0, or the errno.
int lireEtat(int fd, struct stat& etat, std::int64_t& naissanceNs) {
  struct statx x {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &x) != 0) return errno;
  etat = {};
  etat.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  etat.st_ino = x.stx_ino;
  etat.st_mode = x.stx_mode;
  etat.st_nlink = x.stx_nlink;
  etat.st_uid = x.stx_uid;
  etat.st_gid = x.stx_gid;
  etat.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  etat.st_size = static_cast<off_t>(x.stx_size);
  etat.st_blksize = static_cast<blksize_t>(x.stx_blksize);
  etat.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
  etat.st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
  etat.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
  etat.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
  naissanceNs =
      (x.stx_mask & STATX_BTIME) != 0 ? std::int64_t{x.stx_btime.tv_sec} * 1000000000 + x.stx_btime.tv_nsec : 0;
  return 0;
}

// As many links as the kernel follows in one path.
constexpr int kLiensMax = 40;

// A walk down a path: the directory it holds, what that directory is, and
// the way it came, for messages.
struct Marche {
  Echec& echec;
  int dossier = -1;              // O_PATH descriptor of the directory reached
  bool etatLu = false;           // whether the two below are that directory's
  struct stat etat {};           // the directory's, as it was entered
  std::int64_t naissanceNs = 0;  // its birth time, 0 where none is kept
  char vu[PATH_MAX] = {};        // the path to it as walked: "" or ending with '/'
  int liens = 0;
  explicit Marche(Echec& e) : echec(e) {}
  Marche(const Marche&) = delete;
  Marche& operator=(const Marche&) = delete;
  ~Marche() { fermerFd(dossier); }
};

// Starts (again) from the working directory, or from "/".
bool partir(Marche& m, bool absolu) {
  fermerFd(m.dossier);
  m.dossier = open(absolu ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  m.etatLu = false;
  std::strcpy(m.vu, absolu ? "/" : "");
  return m.dossier >= 0 || noterEchec(m.echec, errno);
}

bool copierNom(Marche& m, std::string_view morceau, char (&nom)[NAME_MAX + 1]) {
  if (morceau.size() > NAME_MAX) return noterEchec(m.echec, ENAMETOOLONG);
  morceau.copy(nom, morceau.size());
  nom[morceau.size()] = '\0';
  return true;
}

// What the walk's directory is, read once: every directory entered was
// read as it was opened, the starting one is read on demand.
int lireDossier(Marche& m) {
  if (m.etatLu) return 0;
  const int erreur = lireEtat(m.dossier, m.etat, m.naissanceNs);
  m.etatLu = erreur == 0;
  return erreur;
}

// Opens `nom` in the walk's directory as it is, a link not followed, into
// `fd`, and what it is into `etat` (its birth time into `naissanceNs`); 0,
// or the errno of the failure.
int ouvrirComposant(const Marche& m, const char* nom, int& fd, struct stat& etat, std::int64_t& naissanceNs) {
  fd = openat(m.dossier, nom, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const int erreur = lireEtat(fd, etat, naissanceNs);
  if (erreur != 0) fermerFd(fd);
  // The name opened, what it names gone: a network client's view of a file
  // that the server no longer has, not a missing file.
  return erreur == ENOENT ? ESTALE : erreur;
}

// The link open as `lien` (described by `etat`, named `nom` in the walk's
// directory), when it may be followed: read into `cible` through that same
// descriptor, and the walk restarted from "/" for an absolute target. A link
// is trusted when it is the running user's or the directory's owner's:
// anyone else who may write the directory could plant it to send a save
// anywhere.
bool lireLien(Marche& m, int lien, const struct stat& etat, const char* nom, char (&cible)[PATH_MAX]) {
  if (++m.liens > kLiensMax) return noterEchec(m.echec, ELOOP);
  if (const int erreur = lireDossier(m)) return noterEchec(m.echec, erreur);
  if (etat.st_uid != geteuid() && etat.st_uid != m.etat.st_uid)
    return motiver(m.echec, EACCES, Motif::lienNonFiable, "%s%s", m.vu, nom);
  const ssize_t n = readlinkat(lien, "", cible, sizeof cible);
  if (n < 0) return noterEchec(m.echec, errno);
  if (static_cast<std::size_t>(n) >= sizeof cible) return noterEchec(m.echec, ENAMETOOLONG);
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
    if (!copierNom(m, morceau, nom)) return false;
    int fd = -1;
    struct stat etat {};
    std::int64_t naissanceNs = 0;
    if (const int erreur = ouvrirComposant(m, nom, fd, etat, naissanceNs)) return noterEchec(m.echec, erreur);
    if (S_ISLNK(etat.st_mode)) {
      char cible[PATH_MAX];
      const bool lu = lireLien(m, fd, etat, nom, cible);
      fermerFd(fd);
      if (!lu || !entrer(m, cible)) return false;
      continue;
    }
    if (!S_ISDIR(etat.st_mode)) {
      fermerFd(fd);
      return noterEchec(m.echec, ENOTDIR);
    }
    fermerFd(m.dossier);
    m.dossier = fd;
    m.etat = etat;
    m.naissanceNs = naissanceNs;
    m.etatLu = true;
    const std::size_t n = std::strlen(m.vu);
    if (std::snprintf(m.vu + n, sizeof m.vu - n, "%s/", nom) >= static_cast<int>(sizeof m.vu - n))
      return noterEchec(m.echec, ENAMETOOLONG);
  }
  return true;
}

// Follows the last component `nom` while it is a trusted link; then `etat`
// is what it names, and `existe` whether anything is there.
bool atteindreFichier(Marche& m, char (&nom)[NAME_MAX + 1], struct stat& etat, bool& existe) {
  for (;;) {
    int fd = -1;
    std::int64_t naissanceNs = 0;
    if (const int erreur = ouvrirComposant(m, nom, fd, etat, naissanceNs)) {
      existe = false;
      return erreur == ENOENT || noterEchec(m.echec, erreur);
    }
    existe = true;
    if (!S_ISLNK(etat.st_mode)) {
      fermerFd(fd);
      return true;
    }
    char cible[PATH_MAX];
    const bool lu = lireLien(m, fd, etat, nom, cible);
    fermerFd(fd);
    if (!lu) return false;
    std::string_view reste = cible;
    while (reste.size() > 1 && reste.back() == '/') reste.remove_suffix(1);
    const std::size_t barre = reste.rfind('/');
    const std::string_view dernier = barre == std::string_view::npos ? reste : reste.substr(barre + 1);
    if (barre != std::string_view::npos && !entrer(m, reste.substr(0, barre))) return false;
    if (!copierNom(m, dernier.empty() ? "." : dernier, nom)) return false;
  }
}

// Whether the file reached as `vu` + `nom` is the one the program names
// `chemin` (no link on the way), into `ici` either way.
bool estLeChemin(char (&ici)[2 * PATH_MAX], const Cible& c) {
  std::snprintf(ici, sizeof ici, "%s%s", c.vu, c.nom);
  return std::strcmp(ici, c.chemin) == 0;
}

// Refuses the file `c` found for not being a regular file.
bool refuserGenre(const Cible& c, mode_t mode, Echec& e) {
  char ici[2 * PATH_MAX];
  const bool lui = estLeChemin(ici, c);
  return motiverGenre(e, Motif::pasFichierOrdinaire, mode, "%s", lui ? "" : ici);
}

}  // namespace

std::optional<IdentiteDossier> identiteDe(int fd) {
  struct stat etat {};
  std::int64_t naissanceNs = 0;
  if (lireEtat(fd, etat, naissanceNs) != 0) return std::nullopt;
  return IdentiteDossier{etat.st_dev, etat.st_ino, naissanceNs};
}

Cible::~Cible() { fermer(); }

void Cible::fermer() { fermerFd(dossier); }

bool atteindre(const char* chemin, Cible& c, Echec& e) {
  c.fermer();
  c.chemin = chemin;
  c.existe = false;
  c.dossierDuChemin.reset();
  Marche m(e);
  const std::string_view complet = chemin;
  const std::size_t barre = complet.rfind('/');
  const std::string_view base = barre == std::string_view::npos ? complet : complet.substr(barre + 1);
  if (!partir(m, complet.starts_with('/'))) return false;
  if (barre != std::string_view::npos && !entrer(m, complet.substr(0, barre))) return false;
  if (lireDossier(m) == 0) c.dossierDuChemin = IdentiteDossier{m.etat.st_dev, m.etat.st_ino, m.naissanceNs};
  // A directory that is not the session's shop is never used.
  if (barre != std::string_view::npos && c.dossierDuChemin &&
      !verifierMagasin(complet.substr(0, barre), *c.dossierDuChemin, e))
    return false;
  if (base.empty()) return noterEchec(e, EISDIR);
  if (!copierNom(m, base, c.nom) || !atteindreFichier(m, c.nom, c.etat, c.existe)) return false;
  if (const int erreur = lireDossier(m)) return noterEchec(e, erreur);
  c.etatDossier = m.etat;
  std::memcpy(c.vu, m.vu, sizeof c.vu);
  c.dossier = m.dossier;
  m.dossier = -1;
  return true;
}

int ouvrirLeNom(const Cible& c, struct stat& ouvert) {
  const int fd = openat(c.dossier, c.nom, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Swapped for a link, or removed, since the walk.
  if (fd < 0) return -(errno == ELOOP || errno == ENOENT ? ESTALE : errno);
  if (fstat(fd, &ouvert) == 0) return fd;
  // Gone from the server behind the name a network client showed.
  const int erreur = errno == ENOENT ? ESTALE : errno;
  close(fd);
  return -erreur;
}

int ouvrirCible(const Cible& c, Echec& e) {
  if (!c.existe) return noterEchec(e, ENOENT), -1;
  if (!S_ISREG(c.etat.st_mode)) return refuserGenre(c, c.etat.st_mode, e), -1;
  struct stat ouvert {};
  int fd = ouvrirLeNom(c, ouvert);
  if (fd < 0) return noterEchec(e, -fd), -1;
  if (!memeFichier(ouvert, c.etat)) {
    // The name names another file than the walk checked.
    fermerFd(fd);
    noterEchec(e, ESTALE);
    return -1;
  }
  if (!S_ISREG(ouvert.st_mode)) {
    fermerFd(fd);
    refuserGenre(c, ouvert.st_mode, e);
  }
  return fd;
}

int ouvrirDonnee(const char* chemin, Echec& e, std::optional<IdentiteDossier>* dossier) {
  // A file replaced between the walk and its opening is walked to again at
  // once: a save renames over it at any moment. Again, it is a client's
  // cache, waited out (patience.hpp).
  Patience cache;
  for (int essai = 1;; ++essai) {
    e = {};
    Cible c;
    const bool atteint = atteindre(chemin, c, e);
    if (dossier != nullptr) *dossier = c.dossierDuChemin;
    const int fd = atteint ? ouvrirCible(c, e) : -1;
    if (fd >= 0 || !momentDeCache(e)) return fd;
    if (essai > 1 && !patienter(cache)) return refuserRemplace(e, c.dossier >= 0 && surReseau(c.dossier)), -1;
  }
}

/* ==== The shop a session holds ==== */

namespace {

// What the session holds of its shop.
struct Magasin {
  bool tenu = false;                       // a shop is held at all
  char chemin[PATH_MAX] = {};              // its path, as the program names it ("donnee")
  std::optional<IdentiteDossier> dossier;  // the directory it led to; nullopt: none then
};

Magasin& magasin() {
  static Magasin m;
  return m;
}

void tenir(const char* dossier, std::optional<IdentiteDossier> identite) {
  Magasin& m = magasin();
  m.tenu = std::snprintf(m.chemin, sizeof m.chemin, "%s", dossier) < static_cast<int>(sizeof m.chemin);
  m.dossier = identite;
}

// `dossier` without the slashes that may end it.
std::string_view sansBarres(std::string_view dossier) {
  while (dossier.size() > 1 && dossier.back() == '/') dossier.remove_suffix(1);
  return dossier;
}

}  // namespace

void tenirMagasin(const char* dossier) {
  // The walk to a name inside the directory reaches the directory itself
  // as any walk to a data file does, trusted links followed.
  char chemin[PATH_MAX];
  std::optional<IdentiteDossier> identite;
  if (std::snprintf(chemin, sizeof chemin, "%s/.", dossier) < static_cast<int>(sizeof chemin)) {
    lacherMagasin();
    Cible c;
    Echec ignore;
    atteindre(chemin, c, ignore);
    identite = c.dossierDuChemin;
  }
  tenir(dossier, identite);
}

bool tenirMagasin(const char* dossier, int fd) {
  const std::optional<IdentiteDossier> identite = identiteDe(fd);
  if (!identite) return false;
  tenir(dossier, identite);
  return true;
}

void lacherMagasin() { magasin() = {}; }

bool verifierMagasin(std::string_view dossier, const IdentiteDossier& atteint, Echec& e) {
  const Magasin& m = magasin();
  if (!m.tenu || sansBarres(dossier) != sansBarres(m.chemin)) return true;
  if (m.dossier == atteint) return true;
  return motiver(e, ENOENT, m.dossier ? Motif::dossierRemplace : Motif::dossierApparu, "%s/", m.chemin);
}
