// The program's texts that several test files expect, each defined once,
// byte for byte as the program prints them, with the small builders that put
// them together; and the pieces of a customer and of a manager session that
// several test files share.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "support/session.hpp"

namespace e2e::textes {

/* ==== Start-up: the interface dialogue ==== */

inline const std::string kInviteInterface = "Vous choisissez l'interface n°: ";
inline const std::string kChoixInterface =
    "Choix de l'interface: \n"
    "1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\n" +
    kInviteInterface;
inline const std::string kInterfaceClient = "Vous avez choisi l'interface client.\n";
inline const std::string kInterfaceResponsable = "Vous avez choisi l'interface responsable.\n";
// The interface dialogue answered 2, up to the customer interface's announcement.
inline const std::string kOuvertureClient = kChoixInterface + kInterfaceClient;

/* ==== The customer set-up ==== */

inline const std::string kInviteNumeroClient = "Veuillez saisir votre numéro de client : ";
inline const std::string kQuestionBudget =
    "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
inline const std::string kInviteBudget = "Entrez le budget à ne pas dépasser : ";
inline const std::string kInviteVolume = "Veuillez saisir la taille disponible du véhicule (en litres) : ";
inline const std::string kInviteCharge = "Veuillez saisir la charge maximale autorisée (en kg) : ";

/* ==== The menus ==== */

inline const std::string kInviteMenu = "Vous choisissez: ";
inline const std::string kBordureMenu = "+----------------------------------------------------------------+\n";
// The greeting and the question that open both menus.
inline const std::string kTeteMenu =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n" +
    kBordureMenu + "|| Que voulez-vous faire ?\t\t\t\t\t||\n";
inline const std::string kMenuClient = kTeteMenu +
                                       "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
                                       "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
                                       "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
                                       "||\t4 : Supprimer un article du panier. \t\t\t||\n"
                                       "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
                                       "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
                                       "||\t9 : Quitter.\t\t\t\t\t\t||\n" +
                                       kBordureMenu + kInviteMenu;

/* ==== The cart ==== */

inline const std::string kInvitesAjout = "Entrez la référence de l'article : Entrez la quantité : ";
// The change of quantity asks the same two questions as the addition.
inline const std::string kInvitesModification = kInvitesAjout;
inline const std::string kInviteSuppression = "Entrez la référence de l'article à supprimer : ";
inline const std::string kArticleSupprime = "\033[32mArticle supprimé du panier avec succès.\033[0m\n";
inline const std::string kQuantiteModifiee = "\033[32mQuantité modifiée avec succès.\033[0m\n";
inline const std::string kRecapTete = "Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";

inline std::string prixTotal(const std::string& prix) { return "Prix total à payer: " + prix + " euros\n"; }
inline std::string cagnotteTotale(const std::string& cagnotte) { return "Cagnotte totale : " + cagnotte + " euros\n"; }
inline std::string ligneBudget(const std::string& budget) { return "Budget : " + budget + " euros\n"; }

// One table line of the summary, from its eight printed fields.
inline std::string ligne(std::initializer_list<const char*> champs) {
  std::string s;
  for (const char* c : champs) s += (s.empty() ? "" : "\t ") + std::string(c);
  return s + "\n";
}

// The totals under the summary's table.
inline std::string pied(const std::string& prix, const std::string& cagnotte, const std::string& volume,
                        const std::string& charge) {
  return prixTotal(prix) + cagnotteTotale(cagnotte) + "Volume utilise : " + volume +
         " litres\nCharge Actuelle: " + charge + " kg\n";
}

// The summary's warnings, one for each limit passed.
inline std::string alertePoids(const std::string& m) { return "Dépassement de la charge autorisée de " + m + " kg.\n"; }
inline std::string alerteVolume(const std::string& m) {
  return "Dépassement du volume autorisé de " + m + " litres.\n";
}
inline std::string alerteBudget(const std::string& m) { return "Dépassement du budget autorisé de " + m + " euros.\n"; }

// The cart summary: its heading, its lines, its totals and the warnings.
inline std::string recap(const std::string& lignes, const std::string& piedTexte, const std::string& alertes) {
  return kRecapTete + lignes + piedTexte + (alertes.empty() ? "" : "Attention : \n" + alertes);
}

// What one addition prints: its two prompts, the cart's references, then
// the summary of the whole cart.
inline std::string ajout(const std::string& refs, const std::string& recapTexte) {
  return kInvitesAjout + "Contenu du panier : " + refs + "\n" + recapTexte;
}

/* ==== The checkout ==== */

inline const std::string kQuestionCagnotte =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
inline const std::string kInviteMontant = "Entrez le montant à déduire de votre cagnotte : ";
inline const std::string kCarteSuspendue =
    "Vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n";
inline const std::string kPaye = "Payement effectué.\n";
inline const std::string kNonPaye = "Payement non effectué.\n";
inline const std::string kAuRevoir = "Au revoir !\n";
inline const std::string kDeduit = "\033[32mMontant déduit de la cagnotte avec succès.\033[0m\n";
inline const std::string kInsuffisante =
    "\033[31mERREUR : Cagnotte insuffisante. Impossible de déduire la cagnotte.\033[0m\n ";
inline const std::string kClientNonTrouve =
    "\033[31mERREUR : Client non trouvé. Impossible de déduire la cagnotte.\033[0m\n ";
inline std::string reste(const std::string& k) { return "Il vous reste " + k + " euros dans votre cagnotte.\n"; }
// A deduction that the customer file cannot save, and is not made.
inline std::string echecDeduction(const std::string& raison) {
  return "\033[31mERREUR : Enregistrement de donnee/client.txt impossible (" + raison +
         "). Impossible de déduire la cagnotte.\033[0m\n ";
}

// The checkout of a cart within its limits for an active card: the kitty
// question answered 0, then the end of the session. `budget` is the budget
// line, empty when none was set.
inline std::string caisseSansDeduction(const std::string& prix, const std::string& cagnotte,
                                       const std::string& budget = "") {
  return prixTotal(prix) + budget + cagnotteTotale(cagnotte) + kQuestionCagnotte + kPaye + kAuRevoir;
}

// The same for an empty cart.
inline std::string finVide(const std::string& cagnotte, const std::string& budget = "") {
  return caisseSansDeduction("0.00", cagnotte, budget);
}

/* ==== Error texts of the customer session ==== */

inline const std::string kErreurNumeroClient = "\033[31mERREUR : Veuillez entrer un numéro de client valide :\033[0m ";
inline const std::string kErreurEntier =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";
inline const std::string kErreurReel = "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ";
inline const std::string kErreurOuiNon = "\033[31mERREUR : Veuillez entrer 1 pour Oui ou 0 pour Non :\033[0m ";
// A customer file without a customer ends the customer session.
inline const std::string kErreurAucunClient = "\033[31mERREUR : Aucun client enregistré.\033[0m\n";

// A customer file that cannot be saved at the end of a visit whose kitty it
// would lose: said, then the question whether to try again.
inline std::string echecVisite(const std::string& raison) {
  return "\033[31mERREUR : Enregistrement de donnee/client.txt impossible (" + raison +
         ") : la cagnotte de cette visite n'est pas enregistrée.\033[0m\n";
}
inline const std::string kQuestionReessayer = "Voulez-vous réessayer l'enregistrement ? (1 pour Oui, 0 pour Non) : ";

/* ==== The data files ==== */

// What perror prints when a data file is missing.
inline const std::string kFopenAbsent = "fopen: No such file or directory\n";

// The French cause of a failed save, after the saver's own text; and of a
// data file that a load refused by a rule of its own (a link not trusted, a
// file that is not a regular file), after the loader's.
inline std::string echecEnregistrement(const std::string& fichier, const std::string& cause) {
  return "Enregistrement de " + fichier + " impossible : " + cause + ".\n";
}
inline std::string refusLecture(const std::string& fichier, const std::string& refus) {
  return "Lecture de " + fichier + " impossible : " + refus + ".\n";
}
// The causes the tests meet most.
inline const std::string kCauseRepertoire = "c'est un répertoire, pas un fichier ordinaire";
inline const std::string kCauseIntrouvable = "fichier ou répertoire introuvable";
inline const std::string kCauseVerrouPris = "une autre session l'enregistre";
// A file or its lock replaced under the lock, again and again: on a local
// disk, and on a network file system, where a client's cache may show it so.
inline const std::string kCauseRemplaceSansVerrou =
    "un autre programme a remplacé le fichier ou son verrou sans prendre ce verrou ; arrêtez ce programme, puis "
    "réessayez";
inline const std::string kCauseRemplaceOuCache =
    "un autre programme a remplacé le fichier ou son verrou sans prendre ce verrou, ou le cache du répertoire "
    "partagé montre encore une version remplacée du fichier ; arrêtez ce programme, ou réglez ce cache comme le dit "
    "man drive, à « Plusieurs postes »";
// donnee/ that is not the directory the session began on, or that it began
// without.
inline const std::string kCauseDossierRemplace =
    "donnee/ n'est plus le répertoire ouvert au début de la session, rien n'y est écrit ; remettez ce répertoire à "
    "sa place, ou quittez drive et relancez-le";
inline const std::string kCauseDossierApparu =
    "donnee/ n'existait pas au début de la session, rien n'y est écrit ; quittez drive et relancez-le pour y "
    "travailler";

// What a session writes on standard error when a table file is missing at
// its load: the loader's text, then why, in French; and for one that opened
// but could not be read to its end, after the loader's text.
inline std::string chargementAbsent(const std::string& fichier) {
  return kFopenAbsent + refusLecture(fichier, kCauseIntrouvable);
}
inline std::string chargementInterrompu(const std::string& fichier) {
  return refusLecture(fichier, "il n'a pas pu être lu jusqu'au bout");
}

// The word of a save that waits for the lock, and of one that recreates a
// file that vanished after the session loaded it.
inline std::string attenteVerrou(const std::string& fichier) {
  return "Enregistrement de " + fichier + " en attente : une autre session l'enregistre...\n";
}
inline std::string disparu(const std::string& fichier) {
  return "Attention : " + fichier + " avait disparu ; il est recréé à partir de cette session.\n";
}

// The warning of a reader that stops at a malformed record.
inline std::string illisible(int numero, const std::string& fichier) {
  return "Attention : enregistrement " + std::to_string(numero) + " illisible dans " + fichier +
         " ; la suite du fichier est conservée.\n";
}

/* ==== The manager session ==== */

inline const std::string kInviteMotDePasse = "Entrer le mot de passe responsable : ";
inline const std::string kFichierMdpIllisible = "\t Problème ouverture fichier !\n";
// Why, on standard error, and the way on: a missing file (in a shop, the
// way to choose a new password; in a directory with no data file at all,
// the way to make a shop), or one that does not hold a password and its
// shift.
inline const std::string kMdpAbsent =
    "Lecture de donnee/mdp.txt impossible : fichier ou répertoire introuvable ; pour choisir un nouveau mot de "
    "passe, lancez drive --mot-de-passe.\n";
inline const std::string kMdpAbsentMagasinNeuf =
    "Lecture de donnee/mdp.txt impossible : fichier ou répertoire introuvable ; pour créer un magasin ici, lancez "
    "drive --init.\n";
inline const std::string kMdpEndommage =
    "Lecture de donnee/mdp.txt impossible : il ne contient pas un mot de passe suivi de son décalage ; pour choisir "
    "un nouveau mot de passe, lancez drive --mot-de-passe.\n";
inline const std::string kTableauPlein = "Tableau plein !";

inline const std::string kEnteteListeArticles = "\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n";
inline const std::string kQuestionRechercheArticle = "\tQuelle est la référence de l'article à rechercher ?\n";
inline const std::string kArticleIntrouvable = "\t Article introuvable\n";
inline const std::string kQuestionRefArticle = "\t Entrez la ref du nouveau produit\n";
inline const std::string kQuestionPoidsArticle = "\t Entrez le poids du nouveau produit\n";
inline const std::string kQuestionVolumeArticle = "\t Entrez le volume du nouveau produit\n";
inline const std::string kQuestionPrixArticle = "\t Entrez le prix du nouveau produit\n";
// The four questions of an addition that goes through.
inline const std::string kQuestionsNouvelArticle =
    kQuestionRefArticle + kQuestionPoidsArticle + kQuestionVolumeArticle + kQuestionPrixArticle;

inline const std::string kEnteteClients = "\t NumClient\t Cagnotte\t Etat\n";
inline const std::string kEnteteListeClients = "\t Liste des clients\n" + kEnteteClients;
inline const std::string kFinListeClients = "\t Fin de la liste !\n";
inline const std::string kQuestionRechercheClient = "\tVeuillez entrer le numéro du client à rechercher\n";
inline const std::string kQuestionNouveauClient = "\t Veuillez entrer le numéro du nouveau client\n";

}  // namespace e2e::textes

// The customer set-up, from the interface choice to the load.
namespace e2e::session_client {

// Customer number, budget (empty for none), volume, load.
struct Reglages {
  std::string client = "1";
  std::string budget = "";
  std::string volume = "1000";
  std::string charge = "1000";
};

inline std::string entreeReglages(const Reglages& r) {
  return "2\n" + r.client + "\n" + (r.budget.empty() ? "0\n" : "1\n" + r.budget + "\n") + r.volume + "\n" + r.charge +
         "\n";
}

inline std::string sortieReglages(const Reglages& r) {
  using namespace e2e::textes;
  return kOuvertureClient + kInviteNumeroClient + kQuestionBudget + (r.budget.empty() ? "" : kInviteBudget) +
         kInviteVolume + kInviteCharge;
}

}  // namespace e2e::session_client

// A manager session over the sample password file.
namespace e2e::session_responsable {

// The password of the sample password file, and that file: "patron" under a
// shift of 3.
inline std::string motDePasse() { return "patron"; }
inline std::string fichierMdp() { return "sdwurq 3"; }

// The manager menu without its prompt.
inline std::string affichageMenu() {
  return textes::kTeteMenu +
         "||\t1 : Afficher les articles\t\t\t\t||\n"
         "||\t2 : Afficher un article\t\t\t\t\t||\n"
         "||\t3 : Afficher un client\t\t\t\t\t||\n"
         "||\t4 : Afficher les clients\t\t\t\t||\n"
         "||\t5 : Ajouter un article\t\t\t\t\t||\n"
         "||\t6 : Supprimer un article\t\t\t\t||\n"
         "||\t7 : Modifier un article\t\t\t\t\t||\n"
         "||\t8 : Ajouter un client\t\t\t\t\t||\n"
         "||\t9 : Modifier le statut du client\t\t\t||\n"
         "||\t10 : Supprimer un client\t\t\t\t||\n"
         "||\t11 : Modifier le mot de passe\t\t\t\t||\n"
         "||\t12 : Quittez.\t\t\t\t\t\t||\n" +
         textes::kBordureMenu;
}

inline std::string menu() { return affichageMenu() + textes::kInviteMenu; }

// The interface dialogue up to the password prompt.
inline std::string ouverture() {
  return textes::kChoixInterface + textes::kInterfaceResponsable + textes::kInviteMotDePasse;
}

inline std::string bienvenue() {
  return "+--------------------------------------------+\n"
         "|| Mot de passe correct, bienvenue patron ! ||\n"
         "+--------------------------------------------+\n";
}

inline std::string motDePasseIncorrect() {
  return "+--------------------------------------------------+\n"
         "|| \tMot de passe incorrect, Au revoir ! \t||\n"
         "+--------------------------------------------------+\n";
}

inline std::string debut() { return ouverture() + bienvenue() + menu(); }

// What option 12 prints: a line for each save made, then the goodbye, or,
// when a save failed, the menu again.
inline std::string fin(bool articlesSauves = true, bool clientsSauves = true) {
  return std::string(articlesSauves ? "Sauvegarde des articles effectuée.\n" : "") +
         (clientsSauves ? "Sauvegarde des clients effectuée.\n" : "") +
         (articlesSauves && clientsSauves ? textes::kAuRevoir : menu());
}

// What option 12 writes on standard error after the error text of a saver
// that failed: the file, why, and the way to go on.
inline std::string echecSauvegarde(const std::string& fichier, const std::string& raison) {
  return "\t Enregistrement de " + fichier + " impossible (" + raison +
         ") : vos modifications sont conservées, choisissez 12 pour réessayer.\n";
}

// What options 5 and 8 write on standard error for a key already taken.
inline const std::string kArticleDejaExistant = "\t /!/ Article déjà existant. /!/ \n";
inline const std::string kClientDejaExistant = "\t /!/ Client déjà existant. /!/\n";

// The input that opens the session with the right password, then `suite`.
inline std::string entree(const std::string& suite) { return "1\n" + motDePasse() + "\n" + suite; }

// The data files with the sample password file.
inline Fichiers fichiers(std::optional<std::string> articles, std::optional<std::string> clients) {
  return donnees(std::move(articles), std::move(clients), fichierMdp());
}

}  // namespace e2e::session_responsable
