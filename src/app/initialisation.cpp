#include "initialisation.hpp"

#include <string.h>  // explicit_bzero
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clavier.hpp"
#include "commun.hpp"
#include "core_logic/client.hpp"
#include "core_logic/responsable.hpp"
#include "messages.hpp"
#include "sortie.hpp"
#include "stockage/chemin.hpp"
#include "stockage/remplacement.hpp"

namespace {

/* ==== What is there already ==== */

constexpr const char* kFichiers[] = {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP};
constexpr std::size_t kNbFichiers = sizeof kFichiers / sizeof kFichiers[0];

// A data file's name in donnee/: "articles.txt" for "donnee/articles.txt".
const char* nomDans(const char* fichier) { return fichier + sizeof DOSSIER_DONNEES; }

void dire(const char* texte) { signalerFormat("drive --init : %s\n", texte); }

[[gnu::format(printf, 1, 2)]] void direFormat(const char* format, ...) {
  char ligne[PATH_MAX + sizeof(Cause)];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(ligne, sizeof ligne, format, arguments);
  va_end(arguments);
  dire(ligne);
}

// Opens donnee as it is now, never through a link, O_PATH; -1 with errno.
int ouvrirDossier() { return openat(AT_FDCWD, DOSSIER_DONNEES, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Says that donnee cannot be looked at, for `erreur`; false.
bool examenImpossible(int erreur) {
  direFormat("donnee ne peut pas être examiné : %s.", raisonEchec(erreur).texte);
  return false;
}

// Says why donnee, which could not be opened as a directory (`erreur`), is
// not one the shop may be made in.
void refuserOuverture(int erreur) {
  struct stat etat {};
  if ((erreur == ENOTDIR || erreur == ELOOP) && lstat(DOSSIER_DONNEES, &etat) == 0) {
    if (S_ISLNK(etat.st_mode))
      dire(
          "donnee est un lien symbolique, et un magasin n'est créé que dans un vrai répertoire ; supprimez ou "
          "renommez ce lien pour en créer un ici.");
    else
      dire(
          "donnee existe déjà et n'est pas un répertoire ; renommez ou supprimez ce fichier pour créer un magasin "
          "ici.");
    return;
  }
  examenImpossible(erreur);
}

// The name of one entry of the directory open as `dossier` (O_PATH) into
// `nom`, "" when it has none; false, with errno, when it cannot be listed.
bool uneEntree(int dossier, char (&nom)[NAME_MAX + 1]) {
  const int fd = openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* liste = fd >= 0 ? fdopendir(fd) : nullptr;
  if (liste == nullptr) {
    const int erreur = errno;
    if (fd >= 0) close(fd);
    errno = erreur;
    return false;
  }
  nom[0] = '\0';
  errno = 0;
  while (const dirent* e = readdir(liste)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::snprintf(nom, sizeof nom, "%s", e->d_name);
    break;
  }
  const int erreur = nom[0] == '\0' ? errno : 0;
  closedir(liste);
  errno = erreur;
  return erreur == 0;
}

// Whether the directory open as `dossier` may become the shop: the running
// user's (another account's links in it would be trusted), and empty; says
// why not. `entreTemps`: the look found it empty or missing, so what is in
// it came since.
bool dossierAcceptable(int dossier, bool entreTemps) {
  struct stat etat {};
  if (fstat(dossier, &etat) != 0) return examenImpossible(errno);
  if (etat.st_uid != geteuid()) {
    dire(
        "donnee appartient à un autre compte, et un magasin n'est créé que dans un répertoire à vous ; renommez ce "
        "répertoire, ou faites-le supprimer par son propriétaire, pour en créer un ici.");
    return false;
  }
  char nom[NAME_MAX + 1];
  if (!uneEntree(dossier, nom)) return examenImpossible(errno);
  if (nom[0] == '\0') return true;
  if (entreTemps)
    direFormat("%s/%s est apparu entre-temps.", DOSSIER_DONNEES, nom);
  else
    direFormat(
        "donnee n'est pas vide (%s/%s y est), et un magasin n'est créé que dans un répertoire vide ; videz "
        "ou renommez ce répertoire pour en créer un ici.",
        DOSSIER_DONNEES, nom);
  return false;
}

// Whether the working directory was deleted (its last name removed): no
// donnee can be made in it. Says so, with the way on.
bool repertoireSupprime() {
  struct stat ici {};
  if (stat(".", &ici) != 0 || ici.st_nlink != 0) return false;
  dire(
      "le répertoire courant a été supprimé, et rien ne peut y être créé ; placez-vous dans un répertoire qui "
      "existe, puis relancez drive --init.");
  return true;
}

// What stands in the way of a new shop, as the first look found it.
enum class Obstacle {
  aucun,
  fichiers,     // some of the data files are there (or cannot be looked at), not the password file
  mdpCompris,   // the password file is among them
  emplacement,  // donnee, or the working directory, cannot take a shop
};

// Says, one line each, which of the data files are already there (anything
// at their path, a link included) or cannot be looked at, or why donnee
// cannot take the shop. Only a first look: donnee is looked at again once
// opened, and each file is created only if it is still absent under its
// lock.
Obstacle placeLibre() {
  int dossier = ouvrirDossier();
  if (dossier < 0) {
    if (errno == ENOENT) return repertoireSupprime() ? Obstacle::emplacement : Obstacle::aucun;
    refuserOuverture(errno);
    return Obstacle::emplacement;
  }
  Obstacle obstacle = Obstacle::aucun;
  for (const char* f : kFichiers) {
    struct stat etat {};
    if (fstatat(dossier, nomDans(f), &etat, AT_SYMLINK_NOFOLLOW) == 0)
      direFormat("%s existe déjà.", f);
    else if (errno != ENOENT)
      direFormat("%s ne peut pas être examiné : %s.", f, raisonEchec(errno).texte);
    else
      continue;
    // The password file comes last: whether it is among them decides.
    obstacle = f == FICHIER_MDP ? Obstacle::mdpCompris : Obstacle::fichiers;
  }
  if (obstacle == Obstacle::aucun && !dossierAcceptable(dossier, false)) obstacle = Obstacle::emplacement;
  fermerFd(dossier);
  return obstacle;
}

// The last line of a refusal before anything was asked: nothing changed,
// and the way on that fits what stands in the way.
void direRienChange(Obstacle obstacle) {
  if (obstacle == Obstacle::emplacement)
    dire("le magasin n'est pas créé et rien n'a été changé.");
  else if (obstacle == Obstacle::fichiers)
    dire(
        "le magasin n'est pas créé et rien n'a été changé ; pour donner un mot de passe au magasin qui est là, "
        "lancez drive --mot-de-passe.");
  else
    dire(
        "le magasin n'est pas créé et rien n'a été changé ; pour travailler sur les fichiers qui sont là, lancez "
        "drive sans option.");
}

/* ==== Creating the files ==== */

enum class Creation { faite, existante, echouee };

// Creates `chemin` with `contenu` as a save writes a file (see
// remplacement.hpp), if it is absent under its lock; why it failed into
// `echec`. Made, `fait` is the file put in place, when it could be looked
// at.
Creation creer(const char* chemin, mode_t mode, Droits droits, std::string_view contenu, Echec& echec,
               std::optional<IdentiteFichier>& fait) {
  bool existante = false;
  const OptionsRemplacement options = {.droits = droits, .attente = attenteDite(attenteVerrou())};
  const Ecriture e = enregistrer(chemin, mode, options, echec, [&](Remplacement& r) -> Reponse {
    if (!r.ouvrirAncien()) return Ecriture::echouee;
    if ((existante = r.ancien() != nullptr)) return Ecriture::refusee;
    // The file this try puts in place if it commits; the last try's is the
    // one made.
    fait = r.nouveau();
    if (std::fwrite(contenu.data(), 1, contenu.size(), r.sortie()) == contenu.size()) return Ecriture::faite;
    return Reponse::echec(errno);
  });
  if (e == Ecriture::faite) return Creation::faite;
  fait.reset();
  return existante ? Creation::existante : Creation::echouee;
}

// Removes the lock of the file `nom` from `dossier` while no file has that
// name there: an empty regular file of the running user's with one link,
// as a save of this init made it.
void enleverVerrou(int dossier, const char* nom) {
  char verrou[NAME_MAX + 1];
  struct stat etat {};
  if (fstatat(dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT || !nomDe(verrou, nom, ".lock") ||
      fstatat(dossier, verrou, &etat, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (S_ISREG(etat.st_mode) && etat.st_size == 0 && etat.st_nlink == 1 && etat.st_uid == geteuid())
    unlinkat(dossier, verrou, 0);
}

// Takes back what a failed init made, through the directory it made or
// took, open as `dossier`, never through a name that may lead elsewhere by
// now: each of the `faits` files made before the one that failed, while its
// name still names the file made; the lock of each of those files and of
// the one that failed, when that file is not there; then donnee itself when
// the init made it (`dossierFait`) and the name still leads to it (only an
// empty directory goes). Says where that directory is when donnee no longer
// leads to it.
void defaire(int dossier, const std::optional<IdentiteFichier> faits[], std::size_t nbFaits, bool dossierFait) {
  bool toutRetire = true;
  for (std::size_t j = 0; j <= nbFaits; ++j) {
    const char* nom = nomDans(kFichiers[j]);
    struct stat etat {};
    if (j < nbFaits) {
      const bool lui = faits[j] && fstatat(dossier, nom, &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
                       IdentiteFichier{etat.st_dev, etat.st_ino} == *faits[j];
      toutRetire = lui && unlinkat(dossier, nom, 0) == 0 && toutRetire;
    }
    enleverVerrou(dossier, nom);
  }
  if (!dossierFait) return;
  struct stat tenu {};
  struct stat ici {};
  if (fstat(dossier, &tenu) != 0) return;
  if (lstat(DOSSIER_DONNEES, &ici) == 0 && memeFichier(ici, tenu)) {
    rmdir(DOSSIER_DONNEES);
    return;
  }
  char lien[64], ou[PATH_MAX];
  std::snprintf(lien, sizeof lien, "/proc/self/fd/%d", dossier);
  const ssize_t n = readlink(lien, ou, sizeof ou - 1);
  ou[n > 0 ? n : 0] = '\0';
  direFormat("donnee ne mène plus au répertoire que drive --init a créé%s%s, qui n'est donc pas supprimé%s.",
             n > 0 ? ", maintenant " : "", ou, toutRetire ? " ; ce qui y avait été créé en est retiré" : "");
}

// The three files, in order, in `dossier` (donnee/, open and held as the
// shop); on the first that is not made, says why and takes back what was
// made (see defaire).
bool creerLesFichiers(int dossier, bool dossierFait, const char* mdp) {
  struct AFaire {
    const char* chemin;
    mode_t mode;
    Droits droits;
    std::string_view contenu;
  };
  // The password file is a secret, as every save of it makes it.
  const AFaire fichiers[kNbFichiers] = {{FICHIER_ARTICLES, 0666, Droits::conserves, ""},
                                        {FICHIER_CLIENTS, 0666, Droits::conserves, ""},
                                        {FICHIER_MDP, 0600, Droits::imposes, mdp}};
  std::optional<IdentiteFichier> faits[kNbFichiers];
  for (std::size_t i = 0; i < kNbFichiers; ++i) {
    const AFaire& f = fichiers[i];
    Echec echec;
    const Creation c = creer(f.chemin, f.mode, f.droits, f.contenu, echec, faits[i]);
    if (c == Creation::faite) continue;
    if (c == Creation::existante)
      direFormat("%s est apparu entre-temps.", f.chemin);
    else
      direFormat("%s ne peut pas être créé : %s.", f.chemin, causeEchec(echec).texte);
    defaire(dossier, faits, i, dossierFait);
    return false;
  }
  return true;
}

// Says what was made; when that cannot be written, says so on standard
// error: the shop is made all the same.
void direCree() {
  char ici[PATH_MAX];
  if (getcwd(ici, sizeof ici) == nullptr) std::strcpy(ici, ".");
  std::printf(
      "Magasin créé dans %s/donnee :\n"
      "  articles.txt, le catalogue, vide ;\n"
      "  client.txt, le fichier des clients, vide ;\n"
      "  mdp.txt, le mot de passe du responsable.\n"
      "Pour continuer, lancez drive dans ce répertoire, choisissez l'interface 1\n"
      "(responsable) et entrez ce mot de passe ; ajoutez des articles (option 5)\n"
      "et des clients (option 8), puis quittez par l'option 12, qui les enregistre.\n",
      ici);
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return;
  std::fprintf(stderr, "drive --init : le magasin est créé, mais ce message n'a pas pu être écrit : %s.\n",
               causeSortie(errno).texte);
}

// Holds the directory open as `dossier` as the shop; false after saying
// why not.
bool tenir(int dossier) { return tenirMagasin(DOSSIER_DONNEES, dossier) || examenImpossible(errno); }

// Makes donnee/, or takes the one there when it is a real directory of
// the running user's and empty, then the three files, the password file's
// record from `mot` (shifted in place); false after saying why. Every save
// goes to that directory only: it is held as the shop meanwhile.
bool creerMagasin(char mot[]) {
  // The password file's record, "%s %d", as the password change writes it.
  const int decalage = decalageAuHasard();
  chiffrementCesar(mot, decalage);
  char mdp[TAILLE_MDP + 16];
  std::snprintf(mdp, sizeof mdp, "%s %d", mot, decalage);
  const bool dossierFait = mkdir(DOSSIER_DONNEES, 0777) == 0;
  if (!dossierFait && errno != EEXIST) {
    if (errno != ENOENT || !repertoireSupprime())
      direFormat("donnee ne peut pas être créé : %s.", raisonEchec(errno).texte);
    explicit_bzero(mdp, sizeof mdp);
    return false;
  }
  int dossier = ouvrirDossier();
  if (dossier < 0) refuserOuverture(errno);
  const bool faits =
      dossier >= 0 && dossierAcceptable(dossier, true) && tenir(dossier) && creerLesFichiers(dossier, dossierFait, mdp);
  explicit_bzero(mdp, sizeof mdp);
  lacherMagasin();
  fermerFd(dossier);
  return faits;
}

void direFinDeSaisie() { dire("fin de saisie : le magasin n'est pas créé et rien n'a été changé."); }

}  // namespace

int decalageDe(unsigned int tirage) { return 1 + static_cast<int>(tirage % 25); }

int decalageAuHasard() {
  std::random_device hasard;
  return decalageDe(hasard());
}

bool aucunFichierDeDonnees() {
  struct stat etat {};
  for (const char* f : kFichiers)
    if (lstat(f, &etat) == 0 || errno != ENOENT) return false;
  return true;
}

int initialiserMagasin() {
  if (const Obstacle obstacle = placeLibre(); obstacle != Obstacle::aucun) {
    direRienChange(obstacle);
    return INIT_REFUSEE;
  }
  char mot[TAILLE_MDP + 1];
  // The end of input makes nothing: for --init, a refusal.
  reglerFinDeSaisie(INIT_REFUSEE, direFinDeSaisie);
  const bool motDonne = demanderNouveauMotDePasse("--init", mot);
  reglerFinDeSaisie(0, nullptr);
  const bool fait = motDonne && creerMagasin(mot);
  explicit_bzero(mot, sizeof mot);
  if (!fait) {
    dire("le magasin n'est pas créé.");
    return INIT_REFUSEE;
  }
  direCree();
  return INIT_FAITE;
}

/* ==== The new password's dialogue ==== */

namespace {

// Why one entry of a new password is refused; nullptr when it is taken.
// The rules of the manager's password change: one word of 1 to TAILLE_MDP
// bytes.
const char* refusMot(std::size_t longueur, bool seul) {
  if (!seul) return "le mot de passe est un seul mot, sans blanc.";
  if (longueur > TAILLE_MDP) return "mot de passe trop long : 20 caractères au plus.";
  return nullptr;
}

// Reads one word of its line, with the echo off at a terminal, where
// `invite` asks for it (a script gets no prompt), and returns why it is
// refused (see refusMot). The buffer holds its first TAILLE_MDP bytes.
const char* lireUnMot(const char* invite, char mot[], std::size_t& longueur) {
  if (isatty(STDIN_FILENO) == 1) afficher(invite);
  longueur = lireMotSecret(mot, TAILLE_MDP + 1);
  return refusMot(longueur, resteDeLigneVide());
}

// Reads the new password, then, when it is taken, its confirmation; why
// the two are refused, or nullptr with the password in `mot`.
const char* lireLesDeux(char mot[]) {
  char confirmation[TAILLE_MDP + 1];
  std::size_t n = 0, m = 0;
  const char* refus = lireUnMot("Mot de passe du responsable (20 caractères au plus) : ", mot, n);
  if (refus == nullptr) refus = lireUnMot("Le même mot de passe, pour vérifier : ", confirmation, m);
  if (refus == nullptr && (n != m || std::strcmp(mot, confirmation) != 0))
    refus = "les deux mots de passe ne sont pas identiques.";
  explicit_bzero(confirmation, sizeof confirmation);
  return refus;
}

}  // namespace

bool demanderNouveauMotDePasse(const char* option, char mot[]) {
  const int essais = isatty(STDIN_FILENO) == 1 ? 3 : 1;
  for (int essai = 1; essai <= essais; ++essai) {
    const char* refus = lireLesDeux(mot);
    if (refus == nullptr) return true;
    explicit_bzero(mot, TAILLE_MDP + 1);
    signalerFormat("drive %s : %s\n", option, refus);
    if (essai < essais) afficher("Essayez encore.\n");
  }
  return false;
}
