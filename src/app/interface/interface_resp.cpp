/*
 * Runs the manager's console session on two tables held in memory. global_resp loads both, then
 * loops: menu_resp yields a choice from 0 to 12, and the switch hands the table columns to one
 * dialogue, which prints them or changes them in place. Option 12 writes both files and ends the
 * session only when both saves succeed. Dialogues that act on one existing customer share a
 * pattern: ask the number, find its row, stop when the row is negative. The login and the password
 * change work apart from the tables, on local buffers wiped after use.
 */
#include "interface_resp.hpp"

#include <string.h>  // explicit_bzero
#include <cstdio>

#include "../chargement.hpp"
#include "../clavier.hpp"
#include "../commun.hpp"
#include "../core_logic/client.hpp"
#include "../core_logic/responsable.hpp"
#include "../initialisation.hpp"
#include "../messages.hpp"
#include "../sortie.hpp"

namespace {

/* ==== Helpers of the dialogues ==== */

// A manager question: printed once, answered under the retry pattern, its
// error text on standard output.
int demanderNombre(const char* question, bool (*regle)(int), const char* erreur) {
  afficher(question);
  return demanderEntier(regle, {.flux = stdout, .texte = erreur});
}

float demanderQuantiteReelle(const char* question, const char* erreur) {
  afficher(question);
  return demanderReel(estReelStrictementPositif, {.flux = stdout, .texte = erreur});
}

// Accepts 0 although the menu shows 1 to 12: a 0 passes the retry pattern and is answered by case
// 0 of global_resp, which prints its own text before the menu comes back. A 13 or a -1 is asked
// again by demanderEntier.
bool estChoixResp(int v) { return v >= 0 && v <= 12; }

// Gives the customer's row, valid in all the customer columns, or a negative value when the number
// is absent; callers test k < 0 before indexing.
int rangClient(int num, const int tabNumClient[], int nbClients) {
  return trouver_index_client(num, tabNumClient, nbClients);
}

void afficherLigneClient(int num, float cagnotte, int etat) {
  imprimer("\t %d\t\t %.2f\t\t %d\n\n", num, static_cast<double>(cagnotte), etat);
}

// The yes/no of options 9 and 10: true for yes.
bool repondOui() {
  return demanderEntier(estOuiNon, {.flux = stdout, .texte = "\t Veuillez entrer un choix valide ! \n"}) == RESP_OUI;
}

// Reads a password word into a buffer of TAILLE_MDP + 1 bytes; false when it
// is longer than TAILLE_MDP (the buffer then holds its first bytes).
bool lireMotDePasse(char mot[]) { return lireMotSecret(mot, TAILLE_MDP + 1) <= TAILLE_MDP; }

// The session's two tables, for the end of input to tell whether it throws
// away changes.
struct TablesSession {
  // References, not copies, so the check made at the end of input sees the tables as they stand
  // then. The struct must not outlive the tables it refers to.
  const TableArticles& articles;
  const TableClients& clients;
};

// Callback for surveillerPertes, hence the untyped pointer, which must lead to a TablesSession.
// The customers are compared only when the articles show no change, since one difference is
// enough.
bool sessionModifiee(const void* session) {
  const auto& [a, c] = *static_cast<const TablesSession*>(session);
  return articlesModifies(a.tabRef, a.tabPoids, a.tabVolume, a.tabPrix, a.nbArticles) ||
         clients_modifies(c.tabNumClient, c.tabCagnotte, c.tabEtat, c.nbClients);
}

/* ==== Option 12 ==== */

// One line on standard error for each record where the save met another
// session's changes; `quoi` names the record ("l'article", "le client").
void avertir(const Signalements& s, const char* quoi) {
  for (int k = 0; k < s.nb; ++k) {
    switch (s.quoi[k]) {
      case Conflit::remplacee:
        signalerFormat("Attention : %s %d a aussi été modifié par une autre session ; vos valeurs le remplacent.\n",
                       quoi, s.cle[k]);
        break;
      case Conflit::supprimee:
        signalerFormat(
            "Attention : %s %d a été supprimé par une autre session ; votre modification n'est pas enregistrée.\n",
            quoi, s.cle[k]);
        break;
      case Conflit::refusee: signalerFormat(ALERTE_CAGNOTTE_REFUSEE, s.cle[k]); break;
      case Conflit::cagnottePerdue:
      case Conflit::aucun: break;
    }
  }
}

// Says what one save of option 12 did: its confirmation and what it met, or
// after the saver's own error text, the file, why, and the way to go on.
bool bilanSauvegarde(bool faite, const Echec& echec, const char* confirmation, const char* fichier,
                     const Signalements& s, const char* quoi) {
  if (faite) {
    afficher(confirmation);
    avertir(s, quoi);
    return true;
  }
  direEchecOption12(fichier, echec);
  return false;
}

}  // namespace

/* ==== Session and menu ==== */

void global_resp() {
  // The article table and the customer table, for the whole session; every
  // row is zero until loaded (see TableArticles).
  TableArticles articles;
  TableClients clients;
  // Bindings by reference: each name is the table's own member, so `&nbArticles` given to
  // ajouterArticle changes the count that sessionModifiee later reads. They bind by position, so
  // reordering members of the same type in TableArticles or TableClients would silently swap
  // columns here.
  auto& [tabRef, tabPoids, tabVolume, tabPrix, nbArticles] = articles;
  auto& [tabNumClient, tabCagnotte, tabEtat, nbClients] = clients;
  int choix = 0;

  // Must come before the watch is set and the menu shown. A table that could not be read has a
  // count of -1, and the session goes on with it as empty.
  chargerTables(articles, clients);
  const TablesSession tables{articles, clients};
  // Set before the first question, since the input can end at any of them. It receives the address
  // of a local, so it must be cleared before this function returns.
  surveillerPertes(sessionModifiee, &tables, "Fin de saisie : les modifications non enregistrées sont perdues.\n");
  // Only case 12 leaves the loop, by returning; a break ends the switch and brings the menu back.
  for (;;) {
    menu_resp(&choix);
    switch (choix) {
      case 0: afficher("Veuillez entrer un choix valide ! \n"); break;
      case 1: affichArticles(tabRef, tabPoids, tabVolume, tabPrix, nbArticles); break;
      case 2: affichUnArticle(tabRef, tabPoids, tabVolume, tabPrix, nbArticles); break;
      case 3: affichUnClient(tabNumClient, tabCagnotte, tabEtat, nbClients); break;
      case 4: affichClients(tabNumClient, tabCagnotte, tabEtat, nbClients); break;
      case 5: ajouterArticle(tabRef, tabPoids, tabVolume, tabPrix, &nbArticles, TAILLE_MAX); break;
      case 6: supprimerArticle(tabRef, tabPoids, tabVolume, tabPrix, &nbArticles); break;
      case 7: modifierArticle(tabRef, tabPoids, tabVolume, tabPrix, nbArticles); break;
      case 8: ajouterClient(tabNumClient, tabCagnotte, tabEtat, &nbClients, TAILLE_MAX); break;
      case 9: affichModifClient(tabNumClient, tabEtat, nbClients); break;
      case 10: suppressionClient(tabNumClient, tabCagnotte, tabEtat, &nbClients); break;
      case 11: affichModifMDP(); break;
      case 12: {
        // Each success line only for a save that was made; the saver has
        // written its own error otherwise. After a failed save the session
        // goes on with all its changes, as an editor keeps its buffer: the
        // manager may free space and choose 12 again, which saves both files
        // again, or end the input to abandon.
        Echec echecArticles, echecClients;
        // From here to the end of the case, `articles` and `clients` are the two outcomes and hide
        // the tables of the same names.
        const bool articles = bilanSauvegarde(sauvegardArticles(tabRef, tabPoids, tabVolume, tabPrix, nbArticles,
                                                                attenteVerrou(), &echecArticles) == SAUVEGARDE_FAITE,
                                              echecArticles, "Sauvegarde des articles effectuée.\n", FICHIER_ARTICLES,
                                              signalementsArticles(), "l'article");
        // Runs even when the article save failed, as both results are tested only afterwards; one
        // choice of 12 thus reports on both files.
        const bool clients = bilanSauvegarde(sauvegarde_clients(tabNumClient, tabCagnotte, tabEtat, nbClients,
                                                                attenteVerrou(), &echecClients) == SAUVEGARDE_FAITE,
                                             echecClients, "Sauvegarde des clients effectuée.\n", FICHIER_CLIENTS,
                                             signalements_clients(), "le client");
        if (!articles || !clients) break;
        // Clears the watch while the tables still exist; left in place, it would keep a pointer to
        // locals of a finished function.
        surveillerPertes(nullptr, nullptr);
        afficher("Au revoir !\n");
        return;
      }
    }
  }
}

// Kept apart from menu_resp because it is also passed as a function to demanderEntier. The numbers
// shown must stay in step with estChoixResp and the switch of global_resp.
void affiche_resp() {
  afficher(
      "\n"
      "+-------------+\n"
      "|| Bonjour ! ||\n"
      "+-------------+\n"
      "\n"
      "+----------------------------------------------------------------+\n"
      "|| Que voulez-vous faire ?\t\t\t\t\t||\n"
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
      "||\t12 : Quittez.\t\t\t\t\t\t||\n"
      "+----------------------------------------------------------------+\n");
}

void menu_resp(int* choix) {
  affiche_resp();
  afficher("Vous choisissez: ");
  *choix = demanderEntier(
      estChoixResp,
      {.flux = stdout, .texte = "Veuillez entrer un choix valide : ", .viderAvant = true, .avantTexte = affiche_resp});
}

/* ==== Articles ==== */

void affichArticles(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                    int nbArticles) {
  afficher("\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n");
  // A count of -1, left by a failed load, runs no turn: only the heading is printed.
  for (int i = 0; i < nbArticles; ++i)
    imprimer("\t %d\t  %.2f\t  %.2f\t  %.2f\n\n", tabRef[i], static_cast<double>(tabPoids[i]),
             static_cast<double>(tabVolume[i]), static_cast<double>(tabPrix[i]));
}

void affichUnArticle(const int tabRef[], const float tabPoids[], const float tabVolume[], const float tabPrix[],
                     int nbArticles) {
  const int ref = demanderNombre("\tQuelle est la référence de l'article à rechercher ?\n", estStrictementPositif,
                                 "\tEntrez une référence valide\n");
  const int k = trouver_index_article(ref, tabRef, nbArticles);
  if (k < 0) {
    afficher("\t Article introuvable\n");
    return;
  }
  afficher("\t Ref\t Poids\t Volume\t Prix\n");
  imprimer("\t %d\t %.2f\t %.2f\t  %.2f\n\n", tabRef[k], static_cast<double>(tabPoids[k]),
           static_cast<double>(tabVolume[k]), static_cast<double>(tabPrix[k]));
}

void affichAjoutArticle(int* ref, float* poids, float* volume, float* prix, const int tabRef[], int nbArticles) {
  *ref = demanderNombre("\t Entrez la ref du nouveau produit\n", estStrictementPositif,
                        "\t Veuillez entrer une référence valide.\n");
  // For a reference already in the table only *ref has been written; the caller must not read the
  // other three values unless it set them beforehand.
  if (referencePrise(*ref, tabRef, nbArticles)) return;
  *poids = demanderQuantiteReelle("\t Entrez le poids du nouveau produit\n", "\t Veuillez entrer un poids valide.\n");
  *volume =
      demanderQuantiteReelle("\t Entrez le volume du nouveau produit\n", "\t Veuillez entrer un volume valide.\n");
  *prix = demanderQuantiteReelle("\t Entrez le prix du nouveau produit\n", "\t Veuillez entrer un prix valide.\n");
}

void affichSupprimerArticle(int* ref) {
  *ref = demanderNombre("\t Quelle est la référence de l'article que vous voulez supprimer ?\n", estStrictementPositif,
                        "\t Veuillez entrer une référence valide.\n");
}

// Asks all four values without looking the reference up, having no table to search; the caller
// must check that it exists before storing anything. Each answer overwrites its target at once.
void affichModifierArticle(int* ref, float* poids, float* volume, float* prix) {
  *ref = demanderNombre("\t Quelle est la référence de l'article que vous voulez modifier ?\n", estStrictementPositif,
                        "\t Veuillez entrer une référence correcte !\n");
  *poids =
      demanderQuantiteReelle("\t Quel est le nouveau poids à entrer ?\n", "\t Veuillez entrer un poids correct !\n");
  *volume =
      demanderQuantiteReelle("\t Quel est le nouveau volume à entrer ?\n", "\t Veuillez entrer un volume correct !\n");
  *prix = demanderQuantiteReelle("\t Quel est le nouveau prix à entrer ?\n", "\t Veuillez entrer un prix correct !\n");
}

/* ==== Customers ==== */

void affichUnClient(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  const int num = demanderNombre("\tVeuillez entrer le numéro du client à rechercher\n", estStrictementPositif,
                                 "\t Veuillez entrez un numéro valide !\n");
  const int k = rangClient(num, tabNumClient, nbClients);
  if (k < 0) {
    afficher("\t Client introuvable\n");
    return;
  }
  afficher("\t NumClient\t Cagnotte\t Etat\n");
  afficherLigneClient(tabNumClient[k], tabCagnotte[k], tabEtat[k]);
}

void affichClients(const int tabNumClient[], const float tabCagnotte[], const int tabEtat[], int nbClients) {
  afficher("\t Liste des clients\n\t NumClient\t Cagnotte\t Etat\n");
  for (int i = 0; i < nbClients; ++i) afficherLigneClient(tabNumClient[i], tabCagnotte[i], tabEtat[i]);
  afficher("\t Fin de la liste !\n");
}

bool affichAjoutClient(const int tabNumClient[], int nbClients, int* num) {
  *num = demanderNombre("\t Veuillez entrer le numéro du nouveau client\n", estStrictementPositif,
                        "Entrez un numéro valide !\n");
  // The result says taken, not added: false means the number is free and the caller may go on.
  // *num is written in both cases.
  if (!numeroClientPris(*num, tabNumClient, nbClients)) return false;
  signaler("\t /!/ Client déjà existant. /!/\n");
  return true;
}

// Changes only the state column in memory; the kitty amounts are not even passed in, and the file
// changes only with option 12. The current state selects the question, and each path writes the
// opposite state only after a yes.
void affichModifClient(const int tabNumClient[], int tabEtat[], int nbClients) {
  const int num =
      demanderNombre("\tEntrez le numéro du client : ", estStrictementPositif, "\t Entrez une valeur valide ! \n");
  const int k = rangClient(num, tabNumClient, nbClients);
  if (k < 0) {
    imprimer("\t Le client %d n'a pas été trouvé. \n", num);
    return;
  }
  // Every state but 0 counts as suspended here.
  if (tabEtat[k] == ETAT_ACTIF) {
    afficher("\t La cagnotte du client n'est pas suspendu, voulez-vous le suspendre ?\n ( Oui = 0 / Non = 1 )\n ");
    if (!repondOui()) {
      afficher("\t La cagnotte n'a pas été changé. Au revoir ! \n");
      return;
    }
    tabEtat[k] = ETAT_SUSPENDU;
    afficher("\t La cagnotte est maintenant suspendu\n");
    return;
  }
  // A row holding 2, say, also arrives here: yes turns it into ETAT_ACTIF, no leaves the 2
  // untouched.
  imprimer("\t La cagnotte du client %d est suspendue, voulez-vous l'activer à nouveau ?\n ( Oui = 0 / Non = 1 )\n",
           tabNumClient[k]);
  if (!repondOui()) {
    afficher("\t La cagnotte n'a pas été changé. Au revoir ! \n");
    return;
  }
  tabEtat[k] = ETAT_ACTIF;
  afficher("\t La cagnotte n'est plus suspendu\n");
}

void suppressionClient(int tabNumClient[], float tabCagnotte[], int tabEtat[], int* nbClients) {
  const int num =
      demanderNombre("\tEntrez le numéro du client : ", estStrictementPositif, "\t Entrez une valeur valide ! \n");
  const int k = rangClient(num, tabNumClient, *nbClients);
  if (k < 0) {
    imprimer("\t Le client %d n'a pas été trouvé. \n", num);
    return;
  }
  afficher("\tÊtes-vous sur de vouloir supprimer ce client ? ( Oui = 0 / Non = 1 )\n");
  // Copied before the removal, after which row k may no longer be this customer's. The messages
  // below use the copy.
  const int supprime = tabNumClient[k];
  if (!repondOui()) {
    imprimer("\t Le client %d n'a pas été supprimé.\n", supprime);
    return;
  }
  imprimer("Le client %d a été supprimé.\n", supprime);
  // The three columns go together with the count's address: leaving one out would put it out of
  // step with the others for the rows that remain.
  supprimerLigne(k, nbClients, tabNumClient, tabCagnotte, tabEtat);
}

/* ==== Password ==== */

namespace {

// Why the login could not read the password file, and the way on: in a
// directory without any data file, to make a shop; in a shop, to choose a
// new password.
void direMdpIllisible(const Echec& echec) {
  // The third text serves only when the system gave no error, as for a file that opened but holds
  // something else. The suffix ends the same sentence, before its full stop.
  direEchecLecture(FICHIER_MDP, echec, "il ne contient pas un mot de passe suivi de son décalage",
                   aucunFichierDeDonnees() ? " ; pour créer un magasin ici, lancez drive --init"
                                           : " ; pour choisir un nouveau mot de passe, lancez drive --mot-de-passe");
}

}  // namespace

int affichageConnexion() {
  afficher("Entrer le mot de passe responsable : ");
  char mot[TAILLE_MDP + 1];
  // A word longer than any password is emptied: an empty text never matches.
  if (!lireMotDePasse(mot)) mot[0] = '\0';
  Echec echec;
  const int resultat = decodageMDP(mot, &echec);
  // Wiped right after its only use, ahead of every return below. A plain memset could be dropped
  // by the compiler, since the buffer is not read again.
  explicit_bzero(mot, sizeof mot);
  if (resultat == MDP_CORRECT) {
    afficher(
        "+--------------------------------------------+\n"
        "|| Mot de passe correct, bienvenue patron ! ||\n"
        "+--------------------------------------------+\n");
    return MDP_CORRECT;
  }
  // Kept distinct from a wrong password, so the caller can tell them apart; the cause comes from
  // what decodageMDP left in `echec`.
  if (resultat == MDP_FICHIER_ILLISIBLE) {
    afficher("\t Problème ouverture fichier !\n");
    direMdpIllisible(echec);
    return MDP_FICHIER_ILLISIBLE;
  }
  afficher(
      "+--------------------------------------------------+\n"
      "|| \tMot de passe incorrect, Au revoir ! \t||\n"
      "+--------------------------------------------------+\n");
  return MDP_INCORRECT;
}

// Gathers the word, its confirmation and the shift, then leaves the comparison and the write to
// verifModifMDP. Unlike the table changes, a new password does not wait for option 12.
void affichModifMDP() {
  afficher("\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n");
  afficher("\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 0 et sinon entrez 1\n");
  if (demanderEntier(estOuiNon, {.flux = stdout, .texte = "/!/ Entrez une valeur valide /!/"}) == RESP_NON) {
    afficher("\t Vous quittez le menu de modification du mot de passe.\n");
    return;
  }
  afficher("Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES LETTRES\n\t");
  char nouveau[TAILLE_MDP + 1];
  char confirmation[TAILLE_MDP + 1];
  // Refused at once, before the confirmation is asked. The buffer still holds the first bytes
  // typed, hence the wipe on this early exit too.
  if (!lireMotDePasse(nouveau)) {
    explicit_bzero(nouveau, sizeof nouveau);
    afficher("\t /!/ Mot de passe trop long /!/ \n");
    return;
  }
  afficher("Veuillez entrer à nouveau le mot de passe.\n\t");
  // A confirmation longer than any password never matches.
  if (!lireMotDePasse(confirmation)) confirmation[0] = '\0';
  afficher("\t Veuillez entrer le nouveau décalage\n");
  // Zero is accepted as a shift; a negative value is asked again.
  const int decalage =
      demanderEntier(estPositifOuNul, {.flux = stdout, .texte = "\t Veuillez entrer un nombre valide : "});
  const int resultat = verifModifMDP(nouveau, confirmation, decalage);
  explicit_bzero(nouveau, sizeof nouveau);
  explicit_bzero(confirmation, sizeof confirmation);
  // Differing words and a failed save share one error text, as only MDP_ENREGISTRE counts as
  // success.
  afficher(resultat == MDP_ENREGISTRE ? "\t Mot de passe modifié !\n"
                                      : "\t/!/ Erreur lors du changement de mot de passe. /!/\n");
}
