#include "interface_client.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "../chargement.hpp"
#include "../clavier.hpp"
#include "../commun.hpp"
#include "../core_logic/client.hpp"
#include "../messages.hpp"
#include "../sortie.hpp"
#include "interface_resp.hpp"

namespace {

constexpr std::string_view ERREUR_OUI_NON = "\033[31mERREUR : Veuillez entrer 1 pour Oui ou 0 pour Non :\033[0m ";
constexpr char ALERTE_BUDGET[] = "Dépassement du budget autorisé de %.2f euros.\n";

/* ==== Helpers of the dialogues ==== */

// Prints `invite`, then reads a number until it is found in the first
// `nbLignes` entries of `colonne`; stores its row and returns the number.
int lireReference(std::string_view invite, std::string_view erreur, const int colonne[], int nbLignes, int* ligne) {
  afficher(invite);
  int ref = 0;
  verifInt(&ref);
  while ((*ligne = trouver_index_article(ref, colonne, nbLignes)) < 0) {
    signaler(erreur);
    verifInt(&ref);
  }
  return ref;
}

// For the removal and the change of quantity: reads a reference until the
// cart holds it. An empty cart can hold none: false, after its text, and
// nothing is read.
bool lireLignePanier(std::string_view invite, const int panierRef[], int nbPanier, int* ref, int* ligne) {
  if (nbPanier <= 0) {
    signaler("\033[31mERREUR : Le panier est vide.\033[0m\n");
    return false;
  }
  *ref = lireReference(
      invite, "\033[31mERREUR : Article non trouvé dans le panier. Veuillez entrer une référence valide :\033[0m ",
      panierRef, nbPanier, ligne);
  return true;
}

// Reads a quantity with verifInt until `admissible` accepts it; a refused one
// gets verifInt's own text, as for any other unusable number.
template <class Admissible>
int lireQuantite(Admissible admissible) {
  afficher("Entrez la quantité : ");
  int q = 0;
  verifInt(&q);
  while (!admissible(q)) {
    signaler(ERREUR_ENTIER);
    verifInt(&q);
  }
  return q;
}

// Appends one warning to `alertes` when it fits whole; one that does not fit
// is dropped, never cut.
void ajouterAlerte(char alertes[], const char* format, double montant) {
  char message[TAILLE_MESSAGE];
  const int n = std::snprintf(message, sizeof message, format, montant);
  const std::size_t occupe = std::strlen(alertes);
  if (n < 0 || n >= TAILLE_MESSAGE || occupe + static_cast<std::size_t>(n) >= TAILLE_ALERTES) return;
  std::memcpy(alertes + occupe, message, static_cast<std::size_t>(n) + 1);
}

// When `total` shows more than `limite`, appends the warning of `format`
// with what the two show apart.
void alerterSiDepasse(char alertes[], const char* format, float total, float limite) {
  if (depasse(total, limite)) ajouterAlerte(alertes, format, au_dela(total, limite));
}

bool estChoixClient(int v) { return (v >= 0 && v <= 6) || v == 9; }
bool estBudget(double v) { return v > 0.0 && std::isfinite(static_cast<float>(v)); }

bool verdict(bool paye) {
  afficher(paye ? "Payement effectué.\n" : "Payement non effectué.\n");
  return paye;
}

// The kitty question: true for yes.
bool veutDeduire() {
  afficher("Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ");
  return demanderEntier(estOuiNon, {.flux = stderr, .texte = ERREUR_OUI_NON, .viderAvant = true}) == CLIENT_OUI;
}

float lireMontant() {
  afficher("Entrez le montant à déduire de votre cagnotte : ");
  float montant = 0.0f;
  verifFloat(&montant);
  return montant;
}

// The deduction against the customer file, with its messages. The balance
// it counted under the lock, when it read one, is in `*solde` when given.
Deduction deduireEtDire(int numClient, const int tabNumClient[], float tabCagnotte[], int nbClients, float montant,
                        float* solde) {
  // Made against the customer file and saved before it is confirmed: a
  // kitty is spent once, whatever other visits of the customer do.
  Echec echec;
  const Deduction d =
      deduire_du_fichier(numClient, tabNumClient, tabCagnotte, nbClients, montant, attenteVerrou(), &echec, solde);
  switch (d) {
    case Deduction::clientAbsent:
      signaler("\033[31mERREUR : Client non trouvé. Impossible de déduire la cagnotte.\033[0m\n ");
      return d;
    case Deduction::insuffisante:
      signaler("\033[31mERREUR : Cagnotte insuffisante. Impossible de déduire la cagnotte.\033[0m\n ");
      return d;
    case Deduction::suspendue:
      signaler("\033[31mERREUR : Carte suspendue. Impossible de déduire la cagnotte.\033[0m\n ");
      return d;
    case Deduction::echouee: direEchecDeduction(echec); return d;
    case Deduction::faite: break;
  }
  afficher("\033[32mMontant déduit de la cagnotte avec succès.\033[0m\n");
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  imprimer("Il vous reste %.2f euros dans votre cagnotte.\n", static_cast<double>(tabCagnotte[k]));
  return d;
}

// Over budget with a kitty that covers the excess: an amount of at least
// what the total shows beyond the budget, then the deduction. An amount
// above the balance (a typing slip at the till) is asked for again, as long
// as the balance the deduction counted still covers the excess; once
// another visit has spent it, the payment is not made.
bool payerAvecMinimum(float total, float budget, int numClient, const int tabNumClient[], float tabCagnotte[],
                      int nbClients) {
  const double du = centimes_au_dela(total, budget);
  for (;;) {
    float montant = lireMontant();
    while (!couvre(montant, du)) {
      signaler("\033[31mERREUR : Vous devez déduire suffisamment pour payer l'intégralité du montant dû.\033[0m\n");
      imprimer("Montant minimum à déduire pour payer : %.2f\n", au_dela(total, budget));
      montant = lireMontant();
    }
    float solde = 0.0f;  // covers no excess: over budget, the excess is a cent at least
    const Deduction d = deduireEtDire(numClient, tabNumClient, tabCagnotte, nbClients, montant, &solde);
    if (d == Deduction::faite) return true;
    if (d != Deduction::insuffisante || !couvre(solde, du)) return false;
  }
}

/* ==== The end of the visit ==== */

bool veutReessayer() {
  afficher("Voulez-vous réessayer l'enregistrement ? (1 pour Oui, 0 pour Non) : ");
  return demanderEntier(estOuiNon, {.flux = stderr, .texte = ERREUR_OUI_NON, .viderAvant = true}) == CLIENT_OUI;
}

// Saves the customer table at the end of the visit. When the save fails and
// the file lacks something of this visit, that is said and the customer may
// try again, as often as wanted; a save that fails with nothing of the visit
// lost (a deduction saved it all already) is said but not asked again.
bool enregistrerVisite(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  Echec echec;
  while (sauvegarde_clients(tabNumClient, tabCagnotte, tabEtat, nbClients, attenteVerrou(), &echec) !=
         SAUVEGARDE_FAITE) {
    // Nothing of the visit is lost (a deduction saved it all already): the
    // failure is said, and there is nothing to try again for.
    if (!clients_modifies(tabNumClient, tabCagnotte, tabEtat, nbClients)) {
      direEchecEnregistrement(FICHIER_CLIENTS, echec);
      return false;
    }
    direEchecVisite(echec);
    if (!veutReessayer()) return false;
  }
  return true;
}

// What the save had to leave out of the visit's kitty, said on standard
// error after the output so far.
void avertirVisite(int numClient) {
  const bool perdue = cagnotte_perdue(numClient);
  const bool refusee = signalements_clients().contient(Conflit::refusee, numClient);
  if (perdue)
    signalerFormat("Attention : le client %d n'existe plus ; sa cagnotte n'est pas enregistrée.\n", numClient);
  else if (refusee)
    signalerFormat(ALERTE_CAGNOTTE_REFUSEE, numClient);
}

// Whether the visit holds a cart, which the end of input would end with
// nothing of it saved; `nbPanier` is the cart's line count.
bool panierEnCours(const void* nbPanier) { return *static_cast<const int*>(nbPanier) > 0; }

}  // namespace

/* ==== Session and menu ==== */

void global_client() {
  // The article table, the customer table and the cart, for the whole
  // session; every row is zero until loaded (see TableArticles).
  TableArticles articles;
  TableClients clients;
  auto& [tabRef, tabPoids, tabVolume, tabPrix, nbArticles] = articles;
  auto& [tabNumClient, tabCagnotte, tabEtat, nbClients] = clients;
  int panierRef[TAILLE_MAX]{}, panierQte[TAILLE_MAX]{};
  int nbPanier = 0;
  double budget = -1.0;
  float volumeVehicule = 0.0f, chargeMax = 0.0f;
  int numClient = 0, choix = 0;

  chargerTables(articles, clients);
  if (nbClients <= 0) {
    signaler("\033[31mERREUR : Aucun client enregistré.\033[0m\n");
    return;
  }
  configurer_session_client(tabNumClient, nbClients, &budget, &volumeVehicule, &chargeMax, &numClient);
  // What the kitty goes back to when no payment is made, and what the
  // cart's credit is counted from.
  const int ligneClient = trouver_index_client(numClient, tabNumClient, nbClients);
  const float cagnotteDepart = tabCagnotte[ligneClient];
  debut_visite(numClient, cagnotteDepart);
  const auto plafond = static_cast<float>(budget);
  // A customer at a terminal may not know that Ctrl-D throws the visit away.
  surveillerPertes(panierEnCours, &nbPanier,
                   "Fin de saisie : la visite est terminée sans être enregistrée ; la cagnotte n'est pas créditée de "
                   "ce panier.\n");

  do {
    menu_client(&choix);
    switch (choix) {
      case 1:
        affiche_recap_panier(panierRef, nbPanier, tabRef, tabPoids, tabVolume, tabPrix, panierQte, tabCagnotte,
                             volumeVehicule, chargeMax, plafond, numClient, tabNumClient, nbClients);
        break;
      case 2: affichArticles(tabRef, tabPoids, tabVolume, tabPrix, nbArticles); break;
      case 3:
        ajouter_article_au_panier(numClient, tabRef, tabPoids, tabVolume, tabPrix, tabNumClient, tabCagnotte,
                                  nbArticles, volumeVehicule, chargeMax, plafond, nbClients, panierRef, panierQte,
                                  &nbPanier);
        break;
      case 4:
        supprimer_article_du_panier(panierRef, panierQte, &nbPanier, tabCagnotte, numClient, tabNumClient, nbClients,
                                    tabRef, tabPrix);
        affiche_recap_panier(panierRef, nbPanier, tabRef, tabPoids, tabVolume, tabPrix, panierQte, tabCagnotte,
                             volumeVehicule, chargeMax, plafond, numClient, tabNumClient, nbClients);
        break;
      case 5:
        modifier_quantite_article_panier(panierRef, panierQte, &nbPanier, tabCagnotte, numClient, tabPrix, tabRef,
                                         nbClients, tabNumClient, tabPoids, tabVolume);
        break;
      case 6:
        reinitialiser_panier(panierRef, panierQte, &nbPanier, tabCagnotte, numClient, tabNumClient, nbClients, tabRef,
                             tabPrix);
        break;
      default: break;
    }
  } while (choix != 9);

  const bool paye = quitter_application(panierRef, nbPanier, tabRef, tabPoids, tabVolume, tabPrix, panierQte,
                                        tabCagnotte, plafond, numClient, tabNumClient, nbClients, tabEtat);
  // No loyalty credit for a purchase that was not made.
  if (!paye) tabCagnotte[ligneClient] = cagnotteDepart;
  fin_visite();
  // Another session may have deleted the customer meanwhile.
  if (enregistrerVisite(tabNumClient, tabCagnotte, tabEtat, nbClients)) avertirVisite(numClient);
  surveillerPertes(nullptr, nullptr);
  afficher("Au revoir !\n");
}

void configurer_session_client(const int tabNumClient[], int nbClients, double* budget, float* volumeVehicule,
                               float* chargeMax, int* numClient) {
  afficher("Veuillez saisir votre numéro de client : ");
  verifInt(numClient);
  while (trouver_index_client(*numClient, tabNumClient, nbClients) < 0) {
    signaler("\033[31mERREUR : Veuillez entrer un numéro de client valide :\033[0m ");
    verifInt(numClient);
  }
  afficher("Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ");
  if (demanderEntier(estOuiNon, {.flux = stderr, .texte = ERREUR_OUI_NON, .viderAvant = true}) == CLIENT_OUI) {
    afficher("Entrez le budget à ne pas dépasser : ");
    *budget = demanderDouble(estBudget,
                             {.flux = stderr,
                              .texte = "\033[31mERREUR : Veuillez entrer un budget valide (nombre positif) :\033[0m ",
                              .viderAvant = true});
  }
  afficher("Veuillez saisir la taille disponible du véhicule (en litres) : ");
  verifFloat(volumeVehicule);
  afficher("Veuillez saisir la charge maximale autorisée (en kg) : ");
  verifFloat(chargeMax);
}

void affiche_client() {
  afficher(
      "\n"
      "+-------------+\n"
      "|| Bonjour ! ||\n"
      "+-------------+\n"
      "\n"
      "+----------------------------------------------------------------+\n"
      "|| Que voulez-vous faire ?\t\t\t\t\t||\n"
      "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
      "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
      "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
      "||\t4 : Supprimer un article du panier. \t\t\t||\n"
      "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
      "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
      "||\t9 : Quitter.\t\t\t\t\t\t||\n"
      "+----------------------------------------------------------------+\n");
}

void menu_client(int* choix) {
  affiche_client();
  afficher("Vous choisissez: ");
  *choix = demanderEntier(
      estChoixClient,
      {.flux = stderr, .texte = "\033[31mERREUR : Veuillez entrer un choix valide :\033[0m ", .viderAvant = true});
}

/* ==== Cart summary ==== */

void affiche_recap_panier(const int panierRef[], int nbPanier, const int tabRef[], const float tabPoids[],
                          const float tabVolume[], const float tabPrix[], const int panierQte[],
                          const float tabCagnotte[], float volumeVehicule, float chargeMax, float budget, int numClient,
                          const int tabNumClient[], int nbClients) {
  char alertes[TAILLE_ALERTES] = {};
  afficher("Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n");
  const Mesures totaux = totaliser_panier(
      panierRef, panierQte, nbPanier, tabRef, tabPoids, tabVolume, tabPrix,
      [&](const LignePanier& l, const Mesures& t) {
        const int r = l.article;
        imprimer("%d\t %d\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\n", panierRef[l.indice], panierQte[l.indice],
                 static_cast<double>(tabPoids[r]), static_cast<double>(tabVolume[r]), static_cast<double>(tabPrix[r]),
                 static_cast<double>(l.mesures.poids), static_cast<double>(l.mesures.volume),
                 static_cast<double>(l.mesures.prix));
        alerterSiDepasse(alertes, "Dépassement de la charge autorisée de %.2f kg.\n", t.poids, chargeMax);
        alerterSiDepasse(alertes, "Dépassement du volume autorisé de %.2f litres.\n", t.volume, volumeVehicule);
        if (budget > 0.0f) alerterSiDepasse(alertes, ALERTE_BUDGET, t.prix, budget);
      });
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  imprimer("Prix total à payer: %.2f euros\n", static_cast<double>(totaux.prix));
  if (k >= 0) imprimer("Cagnotte totale : %.2f euros\n", static_cast<double>(tabCagnotte[k]));
  imprimer("Volume utilise : %.2f litres\n", static_cast<double>(totaux.volume));
  imprimer("Charge Actuelle: %.2f kg\n", static_cast<double>(totaux.poids));
  if (alertes[0] != '\0') {
    afficher("Attention : \n");
    std::fputs(alertes, stdout);
  }
}

/* ==== Cart operations ==== */

void ajouter_article_au_panier(int numClient, const int tabRef[], const float tabPoids[], const float tabVolume[],
                               const float tabPrix[], const int tabNumClient[], float tabCagnotte[], int nbArticles,
                               float volumeVehicule, float chargeMax, float budget, int nbClients, int panierRef[],
                               int panierQte[], int* nbPanier) {
  if (*nbPanier >= TAILLE_MAX) {
    signaler("\033[31mERREUR : Le panier est plein.\033[0m\n");
    return;
  }
  // With no article loaded no reference could ever be accepted.
  if (nbArticles <= 0) {
    signaler("\033[31mERREUR : Aucun article disponible.\033[0m\n");
    return;
  }
  int r = -1;
  const int ref = lireReference("Entrez la référence de l'article : ",
                                "\033[31mERREUR : Article non trouvé. Veuillez entrer une référence valide :\033[0m ",
                                tabRef, nbArticles, &r);
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  const int n = *nbPanier;
  panierRef[n] = ref;
  // A quantity that would make a total or the kitty overflow is refused.
  // The kitty after the last quantity tried, which is the one accepted.
  float cagnotte = 0.0f;
  const int q = lireQuantite([&](int qte) {
    panierQte[n] = qte;
    return changementFini(numClient, k >= 0 ? tabCagnotte[k] : 0.0f, tabPrix[r] * static_cast<float>(qte), panierRef,
                          panierQte, n + 1, tabRef, tabPoids, tabVolume, tabPrix, &cagnotte);
  });
  panierQte[n] = q;
  *nbPanier = n + 1;
  if (k >= 0) tabCagnotte[k] = cagnotte;

  afficher("Contenu du panier : ");
  for (int i = 0; i < *nbPanier; ++i) imprimer("%d ", panierRef[i]);
  afficher("\n");
  affiche_recap_panier(panierRef, *nbPanier, tabRef, tabPoids, tabVolume, tabPrix, panierQte, tabCagnotte,
                       volumeVehicule, chargeMax, budget, numClient, tabNumClient, nbClients);
}

void supprimer_article_du_panier(int panierRef[], int panierQte[], int* nbPanier, float tabCagnotte[], int numClient,
                                 const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[]) {
  int ref = 0, i = -1;
  if (!lireLignePanier("Entrez la référence de l'article à supprimer : ", panierRef, *nbPanier, &ref, &i)) return;
  supprimer_article(panierRef, panierQte, nbPanier, ref, numClient, tabNumClient, nbClients, tabRef, tabPrix,
                    tabCagnotte);
  afficher("\033[32mArticle supprimé du panier avec succès.\033[0m\n");
}

void modifier_quantite_article_panier(int panierRef[], int panierQte[], int* nbPanier, float tabCagnotte[],
                                      int numClient, const float tabPrix[], const int tabRef[], int nbClients,
                                      const int tabNumClient[], const float tabPoids[], const float tabVolume[]) {
  int ref = 0, i = -1;
  if (!lireLignePanier("Entrez la référence de l'article : ", panierRef, *nbPanier, &ref, &i)) return;
  // Over TAILLE_MAX rows: the first match of a cart reference is a loaded
  // row, and the rows past the count hold zeros (see global_client).
  const int r = trouver_index_article(ref, tabRef, TAILLE_MAX);
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  const int ancienne = panierQte[i];
  // The price of the change: (old - new) x unit price, taken off the kitty.
  const auto variation = [&](int qte) {
    return -((static_cast<float>(ancienne) - static_cast<float>(qte)) * (r >= 0 ? tabPrix[r] : 0.0f));
  };
  // The kitty after the last quantity tried, which is the one accepted.
  float cagnotte = 0.0f;
  const int q = lireQuantite([&](int qte) {
    panierQte[i] = qte;
    const bool fini = changementFini(numClient, k >= 0 ? tabCagnotte[k] : 0.0f, variation(qte), panierRef, panierQte,
                                     *nbPanier, tabRef, tabPoids, tabVolume, tabPrix, &cagnotte);
    panierQte[i] = ancienne;
    return fini;
  });
  panierQte[i] = q;
  if (k >= 0) tabCagnotte[k] = cagnotte;
  afficher("\033[32mQuantité modifiée avec succès.\033[0m\n");
}

void reinitialiser_panier(int panierRef[], int panierQte[], int* nbPanier, float tabCagnotte[], int numClient,
                          const int tabNumClient[], int nbClients, const int tabRef[], const float tabPrix[]) {
  while (*nbPanier > 0)
    supprimer_article(panierRef, panierQte, nbPanier, panierRef[0], numClient, tabNumClient, nbClients, tabRef, tabPrix,
                      tabCagnotte);
  afficher("\033[32mLe panier a été réinitialisé avec succès.\033[0m\n");
}

/* ==== Checkout ==== */

bool quitter_application(const int panierRef[], int nbPanier, const int tabRef[], const float tabPoids[],
                         const float tabVolume[], const float tabPrix[], const int panierQte[], float tabCagnotte[],
                         float budget, int numClient, const int tabNumClient[], int nbClients, const int tabEtat[]) {
  char alertes[TAILLE_ALERTES] = {};
  const float total = totaliser_panier(panierRef, panierQte, nbPanier, tabRef, tabPoids, tabVolume, tabPrix,
                                       [&](const LignePanier&, const Mesures& t) {
                                         if (budget > 0.0f) alerterSiDepasse(alertes, ALERTE_BUDGET, t.prix, budget);
                                       })
                          .prix;
  const int k = trouver_index_client(numClient, tabNumClient, nbClients);
  imprimer("Prix total à payer: %.2f euros\n", static_cast<double>(total));
  if (budget > 0.0f) imprimer("Budget : %.2f euros\n", static_cast<double>(budget));
  if (k < 0) return verdict(false);
  // What the kitty holds now, and whether the card is still as the visit
  // loaded it: another visit may have moved the kitty meanwhile, the
  // manager suspended or reactivated the card. The visit's own when the
  // file cannot tell.
  float solde = tabCagnotte[k];
  int etat = tabEtat[k];
  cagnotte_actuelle(numClient, tabNumClient, tabCagnotte, nbClients, &solde, &etat);

  const bool horsBudget = budget > 0.0f && depasse(total, budget);
  if (etat == ETAT_SUSPENDU) {
    if (!horsBudget) {
      afficher("Vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n");
      return verdict(true);
    }
    imprimer("Attention : %s", alertes);
    afficher(
        "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser votre cagnotte car votre carte est "
        "suspendu.\n");
    return verdict(false);
  }
  if (etat == ETAT_ACTIF) imprimer("Cagnotte totale : %.2f euros\n", static_cast<double>(solde));
  if (!horsBudget) {
    if (veutDeduire()) deduire_cagnotte(numClient, tabNumClient, tabCagnotte, nbClients, lireMontant());
    return verdict(true);
  }
  imprimer("Attention : %s", alertes);
  if (!couvre(solde, centimes_au_dela(total, budget))) {
    afficher("Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre cagnotte pour la déduire et payer\n");
    return verdict(false);
  }
  afficher("Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour déduire le prix.\n");
  if (!veutDeduire()) return verdict(false);
  return verdict(payerAvecMinimum(total, budget, numClient, tabNumClient, tabCagnotte, nbClients));
}

bool deduire_cagnotte(int numClient, const int tabNumClient[], float tabCagnotte[], int nbClients, float montant) {
  return deduireEtDire(numClient, tabNumClient, tabCagnotte, nbClients, montant, nullptr) == Deduction::faite;
}
