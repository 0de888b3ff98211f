#include "mot_de_passe_perdu.hpp"

#include <string.h>  // explicit_bzero
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "clavier.hpp"
#include "commun.hpp"
#include "core_logic/responsable.hpp"
#include "initialisation.hpp"
#include "messages.hpp"
#include "sortie.hpp"
#include "stockage/chemin.hpp"

namespace {

void dire(const char* texte) { signalerFormat("drive --mot-de-passe : %s\n", texte); }

constexpr char kRecommencer[] = "le mot de passe n'est pas changé ; relancez drive --mot-de-passe pour recommencer.";

// Whether the running user may set the password here, from what the walk
// to the password file found (`c`); says why not and what to do.
bool permis(const Cible& c) {
  if (geteuid() == 0) return true;
  if (c.existe && c.etat.st_uid != geteuid()) {
    dire(
        "donnee/mdp.txt appartient à un autre compte, et seuls son propriétaire (ls -l donnee/mdp.txt le nomme) et "
        "root peuvent choisir un nouveau mot de passe ; relancez drive --mot-de-passe sous ce compte.");
    return false;
  }
  if (!c.existe && c.etatDossier.st_uid != geteuid()) {
    dire(
        "donnee/mdp.txt n'existe pas, et donnee/ appartient à un autre compte : seuls le propriétaire de donnee/ "
        "(ls -ld donnee le nomme) et root peuvent choisir le mot de passe ; relancez drive --mot-de-passe sous ce "
        "compte.");
    return false;
  }
  return true;
}

// The first look, before the password is asked: a shop here, and a
// password file the running user may set. Says why not.
bool magasinPermis() {
  Cible c;
  Echec echec;
  if (atteindre(FICHIER_MDP, c, echec)) return permis(c);
  char ici[PATH_MAX];
  if (getcwd(ici, sizeof ici) == nullptr) std::strcpy(ici, ".");
  if (echec.erreur == ENOENT && !echec.refuse())
    signalerFormat(
        "drive --mot-de-passe : aucun répertoire donnee/ dans %s ; lancez drive --mot-de-passe depuis le "
        "répertoire du magasin, ou drive --init pour en créer un.\n",
        ici);
  else
    signalerFormat(
        "drive --mot-de-passe : donnee/mdp.txt ne peut pas être examiné : %s ; le mot de passe n'est "
        "pas changé.\n",
        causeEchec(echec).texte);
  return false;
}

// Says that the password is set; when that cannot be written, says so on
// standard error: it is set all the same.
void direEnregistre() {
  char ici[PATH_MAX];
  if (getcwd(ici, sizeof ici) == nullptr) std::strcpy(ici, ".");
  std::printf(
      "Nouveau mot de passe du responsable enregistré dans %s/donnee/mdp.txt ;\n"
      "il sert dès la prochaine connexion à l'interface 1 (responsable).\n",
      ici);
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return;
  std::fprintf(stderr,
               "drive --mot-de-passe : le mot de passe est enregistré, mais ce message n'a pas pu être écrit : %s.\n",
               causeSortie(errno).texte);
}

// Writes `mot` (shifted in place) under a shift drawn at random; false
// after saying why not.
bool enregistrer(char mot[]) {
  Echec echec;
  switch (sauverMotDePasse(mot, decalageAuHasard(), true, echec)) {
    case SauvegardeMdp::faite: return true;
    case SauvegardeMdp::interdite:
      dire(
          "donnee/mdp.txt, ou donnee/ sans lui, a changé de propriétaire entre-temps : seuls ce propriétaire et "
          "root peuvent choisir le mot de passe.");
      return false;
    case SauvegardeMdp::changeeAilleurs:  // not met: this process read no password before
    case SauvegardeMdp::echouee: break;
  }
  signalerFormat("drive --mot-de-passe : donnee/mdp.txt ne peut pas être enregistré : %s.\n", causeEchec(echec).texte);
  return false;
}

void direFinDeSaisie() {
  dire("fin de saisie : le mot de passe n'est pas changé ; relancez drive --mot-de-passe et entrez-le deux fois.");
}

}  // namespace

int choisirNouveauMotDePasse() {
  // The shop as it is now; every save goes to it.
  tenirMagasin(DOSSIER_DONNEES);
  if (!magasinPermis()) return NOUVEAU_MDP_REFUSE;
  char mot[TAILLE_MDP + 1];
  // The end of input changes nothing: for --mot-de-passe, a refusal.
  reglerFinDeSaisie(NOUVEAU_MDP_REFUSE, direFinDeSaisie);
  const bool motDonne = demanderNouveauMotDePasse("--mot-de-passe", mot);
  reglerFinDeSaisie(0, nullptr);
  const bool fait = motDonne && enregistrer(mot);
  explicit_bzero(mot, sizeof mot);
  if (!fait) {
    dire(kRecommencer);
    return NOUVEAU_MDP_REFUSE;
  }
  direEnregistre();
  return NOUVEAU_MDP_ENREGISTRE;
}
