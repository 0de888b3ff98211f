#include "client.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>

#include "../balayage.hpp"
#include "../clavier.hpp"
#include "../commun.hpp"
#include "../messages.hpp"
#include "../stockage/table_corps.hpp"

static_assert(TAILLE_MAX == CAPACITE_TABLE, "a table holds as many rows as its file's versions");

/* ==== Validated reads ==== */

void verifInt(int* valeur) {
  *valeur = demanderEntier(estPositifOuNul, {.flux = stderr, .texte = ERREUR_ENTIER});
  viderLigne();
}

void verifFloat(float* valeur) {
  *valeur = demanderReel(
      estReelPositifOuNul,
      {.flux = stderr, .texte = "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m "});
}

/* ==== What the table files' loads and saves say ==== */

Attente attenteDite(std::chrono::milliseconds duree) { return {.duree = duree, .annonce = annoncerAttente}; }

std::chrono::milliseconds attenteVerrou() {
  static const std::chrono::milliseconds reglee =
      dureeReglee("DRIVE_ATTENTE_VERROU_MS", ATTENTE_VERROU, std::chrono::milliseconds(10), std::chrono::minutes(10));
  return reglee;
}

int bilanChargement(const Chargement& bilan, const char* chemin, Echec* echec) {
  if (!bilan.ouvert) {
    direFopen(bilan.echec.erreur);
    direRefusLecture(chemin, bilan.echec);
    copierEchec(bilan.echec, echec);
    return -1;
  }
  if (bilan.parcours.erreur) {  // opened, but not read to its end
    direFopen(bilan.erreurLecture);
    copierEchec({}, echec);
    return -1;
  }
  const Parcours& p = bilan.parcours;
  if (p.plein) direTableauPlein();
  if (p.illisible) direIllisible(p.nbLignes + 1, chemin);
  return p.nbLignes;
}

void direSiDisparu(const BilanSauvegarde& bilan, const char* chemin) {
  if (bilan.disparu) direDisparu(chemin);
}

void copierEchec(const Echec& echec, Echec* vers) {
  if (vers != nullptr) *vers = echec;
}

/* ==== The customer file ==== */

namespace {

// One record of the customer file.
struct Client {
  int num;
  float cagnotte;
  int etat;
  bool operator==(const Client&) const = default;
};

struct FichierClients {
  using Enregistrement = Client;
  static constexpr const char* chemin = FICHIER_CLIENTS;
  // "%d %f %d": number, kitty, card state.
  static bool lire(std::FILE* flux, Client& c) {
    return lireEntierDans(flux, c.num) == Lu::valeur && lireReelDans(flux, c.cagnotte) == Lu::valeur &&
           lireEntierDans(flux, c.etat) == Lu::valeur;
  }
  static bool ecrire(std::FILE* sortie, const Client& c) {
    return std::fprintf(sortie, "%d %.2f %d\n", c.num, static_cast<double>(c.cagnotte), c.etat) >= 0;
  }
  static int cle(const Client& c) { return c.num; }
  // The kitty moves by this session's net change, unless that would take it
  // below 0.00, which only a fault of the program could ask: such a change is
  // refused and the file's balance kept. A card state this session changed
  // takes its value.
  static Client fusionner(const Client& fichier, const Client& base, const Client& session) {
    const float solde = soldeFusionne(fichier.cagnotte, base.cagnotte, session.cagnotte);
    return {fichier.num, soldeRefuse(fichier, solde) ? fichier.cagnotte : solde,
            champFusionne(fichier.etat, base.etat, session.etat)};
  }
  static Conflit conflit(const Client& fichier, const Client& base, const Client& session) {
    if (soldeRefuse(fichier, soldeFusionne(fichier.cagnotte, base.cagnotte, session.cagnotte))) return Conflit::refusee;
    return champRemplace(fichier.etat, base.etat, session.etat) ? Conflit::remplacee : Conflit::aucun;
  }
  // A merged balance that this session's change takes below 0.00. A balance
  // the file holds below 0 (edited by hand) may still be raised.
  static bool soldeRefuse(const Client& fichier, float solde) { return solde < 0.0f && solde < fichier.cagnotte; }
};
static_assert(DescriptionTable<FichierClients>);

}  // namespace

int charger_clients(int tabNumClient[], float tabCagnotte[], int tabEtat[], int capacite, Echec* echec) {
  Chargement bilan;
  chargerTable<FichierClients>(
      capacite,
      [&](int i, const Client& c) {
        tabNumClient[i] = c.num;
        tabCagnotte[i] = c.cagnotte;
        tabEtat[i] = c.etat;
      },
      bilan);
  return bilanChargement(bilan, FICHIER_CLIENTS, echec);
}

int sauvegarde_clients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients,
                       std::chrono::milliseconds attente, Echec* echec) {
  const auto ligne = [&](int i) { return Client{tabNumClient[i], tabCagnotte[i], tabEtat[i]}; };
  const auto rapport = [&](Conflit quoi, const Client* charge, int i, Signalements& notes) {
    if (quoi == Conflit::supprimee && tabCagnotte[i] != charge->cagnotte)
      notes.noter(Conflit::cagnottePerdue, tabNumClient[i]);
  };
  BilanSauvegarde bilan;
  if (sauverTable<FichierClients>(nbClients, tabNumClient, ligne, attenteDite(attente), rapport, bilan)) {
    direSiDisparu(bilan, FICHIER_CLIENTS);
    return SAUVEGARDE_FAITE;
  }
  direFopen(bilan.echec.erreur);
  copierEchec(bilan.echec, echec);
  return SAUVEGARDE_ECHOUEE;
}

bool numeroClientPris(int numClient, const int tabNumClient[], int nbClients) {
  return trouver_index_client(numClient, tabNumClient, nbClients) >= 0 || cleNonLue<FichierClients>(numClient);
}

bool clients_modifies(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  return tableModifiee<FichierClients>(nbClients, [&](int i) {
    return Client{tabNumClient[i], tabCagnotte[i], tabEtat[i]};
  });
}

bool cagnotte_perdue(int numClient) {
  return signalementsDe<FichierClients>().contient(Conflit::cagnottePerdue, numClient);
}

const Signalements& signalements_clients() { return signalementsDe<FichierClients>(); }

/* ==== A kitty against the file now ==== */

namespace {

// The balance that the file's record `v.fichier` (which must be there) and
// the session's balance `session` make, as the merge counts it: the file's
// plus this session's change since its snapshot, or the session's own when it
// has no snapshot of the record.
float soldeMaintenant(const Versions<Client>& v, float session) {
  if (v.base == nullptr) return session;
  return FichierClients::fusionner(*v.fichier, *v.base, {v.base->num, session, v.base->etat}).cagnotte;
}

}  // namespace

bool cagnotte_actuelle(int numClient, const int tabNumClient[], const float tabCagnotte[], int nbClients,
                       float* cagnotte, int* etat) {
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  if (k < 0) return false;
  bool trouve = false;
  Echec echec;
  const auto voir = [&](const Versions<Client>& v) {
    if (v.fichier == nullptr) return;
    *cagnotte = soldeMaintenant(v, tabCagnotte[k]);
    *etat = v.fichier->etat;
    trouve = true;
  };
  // A link that the walk does not trust is said as the load says it; a file
  // missing or of another kind just leaves the session's own balance.
  if (!consulterEnregistrement<FichierClients>(nbClients, tabNumClient, k, voir, echec) && echec.erreur == EACCES)
    direRefusLecture(FICHIER_CLIENTS, echec);
  return trouve;
}

Deduction deduire_du_fichier(int numClient, const int tabNumClient[], float tabCagnotte[], int nbClients, float montant,
                             std::chrono::milliseconds attente, Echec* echec, float* solde) {
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  if (k < 0) return Deduction::clientAbsent;
  Deduction refus = Deduction::insuffisante;
  float reste = 0.0f;
  const auto decider = [&](const Versions<Client>& v) -> std::optional<Decision<Client>> {
    if (v.fichier == nullptr) {
      refus = Deduction::clientAbsent;
      return std::nullopt;
    }
    // A card suspended since the visit loaded the file keeps its kitty.
    if (v.fichier->etat == ETAT_SUSPENDU) {
      refus = Deduction::suspendue;
      return std::nullopt;
    }
    const float compte = soldeMaintenant(v, tabCagnotte[k]);
    if (solde != nullptr) *solde = compte;
    if (!std::isfinite(montant) || !couvre(compte, centimes(montant))) return std::nullopt;
    reste = reste_apres(compte, montant);
    const int etat = v.base != nullptr ? v.base->etat : v.fichier->etat;
    return Decision<Client>{{v.fichier->num, reste, v.fichier->etat}, {numClient, reste, etat}};
  };
  Echec pourquoi;
  switch (
      remplacerEnregistrement<FichierClients>(nbClients, tabNumClient, k, attenteDite(attente), decider, pourquoi)) {
    case Ecriture::faite: tabCagnotte[k] = reste; return Deduction::faite;
    case Ecriture::refusee: return refus;
    case Ecriture::echouee: break;
  }
  copierEchec(pourquoi, echec);
  return Deduction::echouee;
}

/* ==== Look-ups ==== */

namespace {

int premiereLigne(int valeur, const int colonne[], int nbLignes) {
  for (int i = 0; i < nbLignes; ++i)
    if (colonne[i] == valeur) return i;
  return -1;
}

}  // namespace

int trouver_index_article(int valeur, const int colonne[], int nbLignes) {
  return premiereLigne(valeur, colonne, nbLignes);
}

int trouver_index_client(int valeur, const int colonne[], int nbLignes) {
  return premiereLigne(valeur, colonne, nbLignes);
}

/* ==== Money as the screen shows it ==== */

// std::nearbyint rounds as the current mode says; the program never leaves
// the default, to nearest with ties to even, which is how printf rounds.
double centimes(float x) { return std::nearbyint(static_cast<double>(x) * 100.0); }

bool depasse(float total, float limite) {
  // A total more than a hundredth away from its limit (the common case, and
  // the summary asks three times a line) cannot show the same: rounding each
  // side moves it by half a hundredth at most. The difference of the two
  // exact products is rounded monotonically, so past 1 it is past 1 exactly.
  const double ecart = static_cast<double>(total) * 100.0 - static_cast<double>(limite) * 100.0;
  if (ecart > 1.0) return true;
  if (ecart < -1.0) return false;
  return centimes(total) > centimes(limite);
}

double centimes_au_dela(float total, float limite) { return centimes(total) - centimes(limite); }

double au_dela(float total, float limite) { return centimes_au_dela(total, limite) / 100.0; }

bool couvre(float montant, double du) { return centimes(montant) >= du; }

float reste_apres(float solde, float montant) {
  // + 0.0f makes -0 into 0: a balance edited by hand to -0.004 shows -0.00,
  // and taking 0 from it leaves -0 hundredths. What is left never shows -0.00.
  return static_cast<float>(centimes_au_dela(solde, montant) / 100.0) + 0.0f;
}

/* ==== Kitty and cart ==== */

namespace {

double credit(float prix) { return TAUX_CAGNOTTE * static_cast<double>(prix); }

// The visit in progress, if any: its customer and the kitty it began with.
struct Visite {
  bool ouverte = false;
  int numClient = 0;
  float depart = 0.0f;
};
Visite visite;

bool enVisite(int numClient) { return visite.ouverte && visite.numClient == numClient; }

}  // namespace

float cagnotteApres(float solde, float prix) { return static_cast<float>(static_cast<double>(solde) + credit(prix)); }

float cagnotte_du_panier(float depart, const int panierRef[], const int panierQte[], int nbPanier, const int tabRef[],
                         const float tabPrix[]) {
  double solde = depart;
  pour_chaque_ligne(panierRef, panierQte, nbPanier, tabRef,
                    [&](int, int r, float q) { solde += credit(tabPrix[r] * q); });
  return static_cast<float>(solde);
}

void debut_visite(int numClient, float depart) { visite = {.ouverte = true, .numClient = numClient, .depart = depart}; }

void fin_visite() { visite = {}; }

float cagnotteApresChangement(int numClient, float solde, float prix, const int panierRef[], const int panierQte[],
                              int nbPanier, const int tabRef[], const float tabPrix[]) {
  if (enVisite(numClient)) return cagnotte_du_panier(visite.depart, panierRef, panierQte, nbPanier, tabRef, tabPrix);
  return cagnotteApres(solde, prix);
}

bool changementFini(int numClient, float solde, float prix, const int panierRef[], const int panierQte[], int nbPanier,
                    const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                    float* cagnotte) {
  double fraiche = visite.depart;
  const Mesures totaux =
      totaliser_panier(panierRef, panierQte, nbPanier, tabRef, tabPoids, tabVolume, tabPrix,
                       [&](const LignePanier& l, const Mesures&) { fraiche += credit(l.mesures.prix); });
  *cagnotte = enVisite(numClient) ? static_cast<float>(fraiche) : cagnotteApres(solde, prix);
  return std::isfinite(prix) && std::isfinite(*cagnotte) && std::isfinite(totaux.poids) &&
         std::isfinite(totaux.volume) && std::isfinite(totaux.prix);
}

void supprimer_article(int panierRef[], int panierQte[], int* nbPanier, int ref, int numClient,
                       const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[],
                       float tabCagnotte[]) {
  // Over TAILLE_MAX rows, as the summary does: a cart reference is always a
  // loaded one, so its first match lies below the count; the session
  // drivers zero their tables, so no row past the count is indeterminate.
  const int r = trouver_index_article(ref, tabRef, TAILLE_MAX);
  const int i = trouver_index_article(ref, panierRef, *nbPanier);
  if (i < 0) return;
  const int q = panierQte[i];
  supprimerLigne(i, nbPanier, panierRef, panierQte);
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  if (k >= 0 && r >= 0)
    tabCagnotte[k] = cagnotteApresChangement(numClient, tabCagnotte[k], -(tabPrix[r] * static_cast<float>(q)),
                                             panierRef, panierQte, *nbPanier, tabRef, tabPrix);
}
