#include "responsable.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "../balayage.hpp"
#include "../commun.hpp"
#include "../interface/interface_resp.hpp"
#include "../messages.hpp"
#include "../sortie.hpp"
#include "../stockage/table_corps.hpp"
#include "client.hpp"

/* ==== The article file ==== */

namespace {

// One record of the article file.
struct Article {
  int ref;
  float poids, volume, prix;
  bool operator==(const Article&) const = default;
};

struct FichierArticles {
  using Enregistrement = Article;
  static constexpr const char* chemin = FICHIER_ARTICLES;
  // "%d %f %f %f": reference, weight, volume, price.
  static bool lire(std::FILE* flux, Article& a) {
    return lireEntierDans(flux, a.ref) == Lu::valeur && lireReelDans(flux, a.poids) == Lu::valeur &&
           lireReelDans(flux, a.volume) == Lu::valeur && lireReelDans(flux, a.prix) == Lu::valeur;
  }
  static bool ecrire(std::FILE* sortie, const Article& a) {
    return std::fprintf(sortie, "\t %d\t  %.2f\t %.2f\t %.2f\n", a.ref, static_cast<double>(a.poids),
                        static_cast<double>(a.volume), static_cast<double>(a.prix)) >= 0;
  }
  static int cle(const Article& a) { return a.ref; }
  // Each field this session changed takes its value.
  static Article fusionner(const Article& fichier, const Article& base, const Article& session) {
    return {fichier.ref, champFusionne(fichier.poids, base.poids, session.poids),
            champFusionne(fichier.volume, base.volume, session.volume),
            champFusionne(fichier.prix, base.prix, session.prix)};
  }
  static Conflit conflit(const Article& fichier, const Article& base, const Article& session) {
    const bool remplace = champRemplace(fichier.poids, base.poids, session.poids) ||
                          champRemplace(fichier.volume, base.volume, session.volume) ||
                          champRemplace(fichier.prix, base.prix, session.prix);
    return remplace ? Conflit::remplacee : Conflit::aucun;
  }
};
static_assert(DescriptionTable<FichierArticles>);

}  // namespace

int chargementArticles(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int capacite, Echec* echec) {
  Chargement bilan;
  chargerTable<FichierArticles>(
      capacite,
      [&](int i, const Article& a) {
        tabRef[i] = a.ref;
        tabPoids[i] = a.poids;
        tabVolume[i] = a.volume;
        tabPrix[i] = a.prix;
      },
      bilan);
  return bilanChargement(bilan, FICHIER_ARTICLES, echec);
}

int sauvegardArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles, std::chrono::milliseconds attente, Echec* echec) {
  const auto ligne = [&](int i) { return Article{tabRef[i], tabPoids[i], tabVolume[i], tabPrix[i]}; };
  const auto rapport = [](Conflit, const Article*, int, Signalements&) {};
  BilanSauvegarde bilan;
  if (sauverTable<FichierArticles>(nbArticles, tabRef, ligne, attenteDite(attente), rapport, bilan)) {
    direSiDisparu(bilan, FICHIER_ARTICLES);
    return SAUVEGARDE_FAITE;
  }
  direEchecArticles();
  copierEchec(bilan.echec, echec);
  return SAUVEGARDE_ECHOUEE;
}

const Signalements& signalementsArticles() { return signalementsDe<FichierArticles>(); }

bool referencePrise(int ref, const int tabRef[], int nbArticles) {
  return trouver_index_article(ref, tabRef, nbArticles) >= 0 || cleNonLue<FichierArticles>(ref);
}

bool articlesModifies(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                      int nbArticles) {
  return tableModifiee<FichierArticles>(nbArticles, [&](int i) {
    return Article{tabRef[i], tabPoids[i], tabVolume[i], tabPrix[i]};
  });
}

/* ==== Article operations ==== */

int ajouterArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles, int capacite) {
  if (*nbArticles < 0) *nbArticles = 0;
  int ref = 0;
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
  affichAjoutArticle(&ref, &poids, &volume, &prix, tabRef, *nbArticles);
  if (*nbArticles >= capacite) {
    signaler("Tableau plein !");
    return AJOUT_TABLE_PLEINE;
  }
  if (referencePrise(ref, tabRef, *nbArticles)) {
    signaler("\t /!/ Article déjà existant. /!/ \n");
    return AJOUT_EXISTANT;
  }
  const int n = (*nbArticles)++;
  tabRef[n] = ref;
  tabPoids[n] = poids;
  tabVolume[n] = volume;
  tabPrix[n] = prix;
  return AJOUT_FAIT;
}

void rechercheRefArticle(const int tabRef[], int ref, int* ligne, int nbArticles) {
  *ligne = trouver_index_article(ref, tabRef, nbArticles);
  if (*ligne < 0) signaler("\t Article non trouvé.\n");
}

void supprimerArticle(int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int* nbArticles) {
  int ref = 0, k = -1;
  affichSupprimerArticle(&ref);
  rechercheRefArticle(tabRef, ref, &k, *nbArticles);
  if (k < 0) return;
  supprimerLigne(k, nbArticles, tabRef, tabPoids, tabVolume, tabPrix);
}

void modifierArticle(const int tabRef[], float tabPoids[], float tabVolume[], float tabPrix[], int nbArticles) {
  int ref = 0, k = -1;
  float poids = 0.0f, volume = 0.0f, prix = 0.0f;
  affichModifierArticle(&ref, &poids, &volume, &prix);
  rechercheRefArticle(tabRef, ref, &k, nbArticles);
  if (k < 0) return;
  tabPoids[k] = poids;
  tabVolume[k] = volume;
  tabPrix[k] = prix;
}

/* ==== Customer registration ==== */

void ajouterClient(int tabNumClient[], float tabCagnotte[], int tabEtat[], int* nbClients, int capacite) {
  if (*nbClients < 0) *nbClients = 0;
  int num = 0;
  if (affichAjoutClient(tabNumClient, *nbClients, &num)) return;
  if (*nbClients >= capacite) {
    signaler("Tableau plein !");
    return;
  }
  const int n = (*nbClients)++;
  tabNumClient[n] = num;
  tabCagnotte[n] = 0.0f;
  tabEtat[n] = ETAT_ACTIF;
}

/* ==== Password ==== */

namespace {

// The offset is taken with the shift in 64 bits; the remainder keeps the
// sign of the dividend, so a negative shift from a hand-edited file gives a
// byte below the first letter, as it always has.
char decaler(char premiere, signed char c, int decalage) {
  const std::int64_t rang = (static_cast<std::int64_t>(c) - premiere + decalage) % 26;
  return static_cast<char>(premiere + rang);
}

}  // namespace

void chiffrementCesar(char texte[], int decalage) {
  const std::size_t n = std::strlen(texte);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<signed char>(texte[i]);
    if (c >= 'a' && c <= 'z')
      texte[i] = decaler('a', c, decalage);
    else if (c >= 'A' && c <= 'Z')
      texte[i] = decaler('A', c, decalage);
  }
}

void dechiffrerCesar(char texte[], int decalage) { chiffrementCesar(texte, decalage); }

namespace {

// What a password file holds: the shifted password and its shift.
struct MdpStocke {
  char texte[TAILLE_MDP + 1] = {};
  int decalage = 0;
  bool operator==(const MdpStocke& m) const { return decalage == m.decalage && std::strcmp(texte, m.texte) == 0; }
};

// Reads "%s %d" from the start of a password file; false when it does not
// hold a password of 1 to TAILLE_MDP bytes followed by a shift.
bool lireMdp(std::FILE* flux, MdpStocke& m) {
  passerMarqueOrdre(flux);
  const std::size_t longueur = lireMotDans(flux, m.texte, sizeof m.texte);
  return longueur > 0 && longueur <= TAILLE_MDP && lireEntierDans(flux, m.decalage) == Lu::valeur;
}

// What this session keeps of the password file between calls, its one
// memory object: what it last read there (at its login) or wrote there, and
// in which directory, so that a change made meanwhile by another session is
// not overwritten.
struct MdpConnu {
  MdpStocke mdp;
  std::optional<IdentiteDossier> dossier;
};
MdpConnu connu;

// Whether the password file, open under its lock as `ancien` (nullptr when
// there is none) in the directory `dossier`, holds another password than the
// one this session knows there: another session changed it since.
bool changeAilleurs(std::FILE* ancien, const std::optional<IdentiteDossier>& dossier) {
  if (ancien == nullptr || !connu.dossier || dossier != connu.dossier) return false;
  MdpStocke maintenant;
  return lireMdp(ancien, maintenant) && !(maintenant == connu.mdp);
}

}  // namespace

int decodageMDP(char mot[], Echec* pourquoi) {
  Echec echec;
  std::optional<IdentiteDossier> dossier;
  MdpStocke stocke;
  bool lisible = false;
  if (!lireDonnee(FICHIER_MDP, dossier, echec, [&](std::FILE* flux) { lisible = lireMdp(flux, stocke); })) {
    direRefusLecture(FICHIER_MDP, echec);
    copierEchec(echec, pourquoi);
    return MDP_FICHIER_ILLISIBLE;
  }
  if (!lisible) {
    copierEchec({}, pourquoi);  // read, but not a password and its shift
    return MDP_FICHIER_ILLISIBLE;
  }
  connu = {stocke, dossier};
  dechiffrerCesar(mot, stocke.decalage);
  return std::strcmp(mot, stocke.texte) == 0 ? MDP_CORRECT : MDP_INCORRECT;
}

int verifModifMDP(char nouveau[], const char confirmation[], int decalage) {
  if (std::strcmp(nouveau, confirmation) != 0) {
    signaler("\tLes mot de passe ne sont pas identiques !\n");
    return MDP_NON_ENREGISTRE;
  }
  return enregistrerMotDePasse(nouveau, decalage);
}

namespace {

// Whether the running user may choose the manager's password without the
// old one: root, the owner of the password file open under its lock as
// `ancien` (its descriptor, -1 when there is none), or, when there is none,
// the owner of the directory that is to hold it (`dossier`). A member of a
// shared directory's group is not: he could delete the file and choose the
// password.
bool proprietaireDuMdp(int ancien, const struct stat& dossier) {
  if (geteuid() == 0) return true;
  struct stat etat {};
  if (ancien < 0) return dossier.st_uid == geteuid();
  return fstat(ancien, &etat) == 0 && etat.st_uid == geteuid();
}

}  // namespace

SauvegardeMdp sauverMotDePasse(char motDePasse[], int decalage, bool proprietaireSeul, Echec& echec) {
  bool chiffre = false;
  SauvegardeMdp refus = SauvegardeMdp::faite;
  std::optional<IdentiteDossier> dossier;
  // A secret: readable and writable by its owner only, whatever it was.
  const OptionsRemplacement options = {.droits = Droits::imposes, .attente = attenteDite(attenteVerrou())};
  const Ecriture e = enregistrer(FICHIER_MDP, 0600, options, echec, [&](Remplacement& r) -> Reponse {
    if (!r.ouvrirAncien()) return Ecriture::echouee;
    dossier = r.dossierDuChemin();
    refus = SauvegardeMdp::faite;
    if (proprietaireSeul && !proprietaireDuMdp(r.descripteurAncien(), r.etatDossier()))
      refus = SauvegardeMdp::interdite;
    if (changeAilleurs(r.ancien(), dossier)) refus = SauvegardeMdp::changeeAilleurs;
    if (refus != SauvegardeMdp::faite) return Ecriture::refusee;
    if (r.ancien() != nullptr && std::ferror(r.ancien()) != 0) return Reponse::lecture(errno);
    if (!chiffre) chiffrementCesar(motDePasse, decalage);
    chiffre = true;
    if (std::fprintf(r.sortie(), "%s %d", motDePasse, decalage) >= 0) return Ecriture::faite;
    return Reponse::echec(errno);
  });
  if (e == Ecriture::refusee) return refus;
  if (e == Ecriture::echouee) return SauvegardeMdp::echouee;
  MdpStocke nouveau;
  std::snprintf(nouveau.texte, sizeof nouveau.texte, "%s", motDePasse);
  nouveau.decalage = decalage;
  connu = {nouveau, dossier};
  return SauvegardeMdp::faite;
}

int enregistrerMotDePasse(char motDePasse[], int decalage) {
  Echec echec;
  const SauvegardeMdp s = sauverMotDePasse(motDePasse, decalage, false, echec);
  if (s == SauvegardeMdp::faite) return MDP_ENREGISTRE;
  if (s == SauvegardeMdp::changeeAilleurs) {
    signaler("\t Le mot de passe a été changé par une autre session ; il n'est pas modifié.\n");
    return MDP_NON_ENREGISTRE;
  }
  signaler("Erreur lors de l'ouverture du fichier.\n");
  direEchecEnregistrement(FICHIER_MDP, echec);
  return MDP_NON_ENREGISTRE;
}
