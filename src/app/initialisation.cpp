#include "initialisation.hpp"

#include <string.h>  // explicit_bzero
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "clavier.hpp"
#include "commun.hpp"
#include "core_logic/client.hpp"
#include "core_logic/responsable.hpp"
#include "lecture.hpp"
#include "sortie.hpp"
#include "stockage/remplacement.hpp"

namespace {

/* ==== What is there already ==== */

constexpr const char* kFichiers[] = {FICHIER_ARTICLES, FICHIER_CLIENTS, FICHIER_MDP};
constexpr std::size_t kNbFichiers = sizeof kFichiers / sizeof kFichiers[0];

void dire(const char* texte) { signalerFormat("drive --init : %s\n", texte); }

// Says, one line each, which of the data files are already there (anything
// at their path, a link included) or cannot be looked at; true when none is
// and donnee, if it exists, is a directory. Only a first look: each file is
// created only if it is still absent under its lock.
bool placeLibre() {
  struct stat etat {};
  if (stat("donnee", &etat) == 0 && !S_ISDIR(etat.st_mode)) {
    dire("donnee existe déjà et n'est pas un répertoire.");
    return false;
  }
  bool libre = true;
  char ligne[PATH_MAX + 200];
  for (const char* f : kFichiers) {
    if (lstat(f, &etat) == 0) {
      std::snprintf(ligne, sizeof ligne, "%s existe déjà.", f);
    } else if (errno != ENOENT) {
      std::snprintf(ligne, sizeof ligne, "%s ne peut pas être examiné : %s.", f, raisonEchec(errno));
    } else {
      continue;
    }
    dire(ligne);
    libre = false;
  }
  return libre;
}

constexpr char kRienChange[] =
    "le magasin n'est pas créé et rien n'a été changé ; pour travailler sur les fichiers qui sont là, lancez drive "
    "sans option.";

/* ==== The password ==== */

// Why a password typed twice is refused; nullptr when it is taken. The rules
// of the manager's password change: one word of 1 to TAILLE_MDP bytes, the
// same twice.
const char* refusMotDePasse(std::size_t longueur, bool seul, std::size_t longueurConfirmation, bool seulConfirmation,
                            bool identiques) {
  if (!seul || !seulConfirmation) return "le mot de passe est un seul mot, sans blanc.";
  if (longueur > TAILLE_MDP || longueurConfirmation > TAILLE_MDP)
    return "mot de passe trop long : 20 caractères au plus.";
  if (!identiques) return "les deux mots de passe ne sont pas identiques.";
  return nullptr;
}

// Reads one word of its line, with the echo off at a terminal, where
// `invite` asks for it (a script gets no prompt); `seul` tells whether
// nothing but blanks followed it on the line. Returns its full length; the
// buffer holds its first TAILLE_MDP bytes.
std::size_t lireUnMot(const char* invite, char mot[], bool& seul) {
  if (isatty(STDIN_FILENO) == 1) afficher(invite);
  const std::size_t longueur = lireMotSecret(mot, TAILLE_MDP + 1);
  seul = resteDeLigneVide();
  return longueur;
}

// Asks the password twice, as often as a person at a terminal may try
// (once from a script); true with the password in `mot`.
bool demanderMotDePasse(char mot[]) {
  const int essais = isatty(STDIN_FILENO) == 1 ? 3 : 1;
  char confirmation[TAILLE_MDP + 1];
  for (int essai = 1; essai <= essais; ++essai) {
    bool seul = false, seulConfirmation = false;
    const std::size_t n = lireUnMot("Mot de passe du responsable (20 caractères au plus) : ", mot, seul);
    const std::size_t m = lireUnMot("Le même mot de passe, pour vérifier : ", confirmation, seulConfirmation);
    const char* refus = refusMotDePasse(n, seul, m, seulConfirmation, n == m && std::strcmp(mot, confirmation) == 0);
    explicit_bzero(confirmation, sizeof confirmation);
    if (refus == nullptr) return true;
    explicit_bzero(mot, TAILLE_MDP + 1);
    dire(refus);
    if (essai < essais) afficher("Essayez encore.\n");
  }
  return false;
}

int decalageAuHasard() {
  std::random_device hasard;
  return std::uniform_int_distribution<int>(1, 25)(hasard);
}

/* ==== Creating the files ==== */

enum class Creation { faite, existante, echouee };

// Creates `chemin` with `contenu` as a save writes a file (see
// remplacement.hpp), if it is absent under its lock; why it failed into
// `echec`.
Creation creer(const char* chemin, mode_t mode, Droits droits, std::string_view contenu, Echec& echec) {
  bool existante = false;
  const OptionsRemplacement options = {.droits = droits, .attente = attenteDite(attenteVerrou())};
  const Ecriture e = enregistrer(chemin, mode, options, echec, [&](Remplacement& r) {
    if (!r.ouvrirAncien()) return Ecriture::echouee;
    if ((existante = r.ancien() != nullptr)) return Ecriture::refusee;
    if (std::fwrite(contenu.data(), 1, contenu.size(), r.sortie()) == contenu.size()) return Ecriture::faite;
    r.echouer(errno);
    return Ecriture::echouee;
  });
  if (e == Ecriture::faite) return Creation::faite;
  return existante ? Creation::existante : Creation::echouee;
}

// The three files, in order; on the first that is not made, says why and
// removes those made before it.
bool creerLesFichiers(const char* mdp) {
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
  for (std::size_t i = 0; i < kNbFichiers; ++i) {
    const AFaire& f = fichiers[i];
    Echec echec;
    const Creation c = creer(f.chemin, f.mode, f.droits, f.contenu, echec);
    if (c == Creation::faite) continue;
    char ligne[PATH_MAX + sizeof(Cause)];
    if (c == Creation::existante)
      std::snprintf(ligne, sizeof ligne, "%s est apparu entre-temps.", f.chemin);
    else
      std::snprintf(ligne, sizeof ligne, "%s ne peut pas être créé : %s.", f.chemin, causeEchec(echec).texte);
    dire(ligne);
    for (std::size_t j = 0; j < i; ++j) unlink(fichiers[j].chemin);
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
               causeSortie(errno));
}

// Makes donnee/ when it is missing, then the three files, the password
// file's record from `mot` (shifted in place); false after saying why.
bool creerMagasin(char mot[]) {
  // The password file's record, "%s %d", as the password change writes it.
  const int decalage = decalageAuHasard();
  chiffrementCesar(mot, decalage);
  char mdp[TAILLE_MDP + 16];
  std::snprintf(mdp, sizeof mdp, "%s %d", mot, decalage);
  const bool dossierFait = mkdir("donnee", 0777) == 0;
  if (!dossierFait && errno != EEXIST) {
    char ligne[200];
    std::snprintf(ligne, sizeof ligne, "donnee ne peut pas être créé : %s.", raisonEchec(errno));
    dire(ligne);
    return false;
  }
  const bool faits = creerLesFichiers(mdp);
  explicit_bzero(mdp, sizeof mdp);
  // Only an empty directory goes: the locks of the saves stay in it.
  if (!faits && dossierFait) rmdir("donnee");
  return faits;
}

}  // namespace

bool aucunFichierDeDonnees() {
  struct stat etat {};
  for (const char* f : kFichiers)
    if (lstat(f, &etat) == 0 || errno != ENOENT) return false;
  return true;
}

int initialiserMagasin() {
  if (!placeLibre()) {
    dire(kRienChange);
    return INIT_REFUSEE;
  }
  char mot[TAILLE_MDP + 1];
  const bool fait = demanderMotDePasse(mot) && creerMagasin(mot);
  explicit_bzero(mot, sizeof mot);
  if (!fait) {
    dire("le magasin n'est pas créé.");
    return INIT_REFUSEE;
  }
  direCree();
  return INIT_FAITE;
}
