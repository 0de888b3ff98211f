// Customer administration from the manager menu: look-up (3), listing (4),
// registration (8), card state (9) and deletion (10), seen through the
// customer file written by option 12.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
using e2e::lancer;

// One row of the customer table, from which both the input file and the expected text are built,
// so what is loaded and what is printed can't drift apart. The kitty is text, so comparisons are
// byte for byte, with no rounding.
struct Client {
  int num;
  std::string cagnotte;  // as printed, two decimals
  int etat;
};

// Text of the customer file, one row each: k1 gives "1 12.50 0". No customers gives an empty file,
// which is a different case from a missing one (std::nullopt in
// RegisterIntoATableWhoseLoadFailed).
std::string enFichier(const std::vector<Client>& clients) {
  std::string s;
  for (const auto& c : clients) s += std::to_string(c.num) + " " + c.cagnotte + " " + std::to_string(c.etat) + "\n";
  return s;
}

std::string ligne(const Client& c) {
  return "\t " + std::to_string(c.num) + "\t\t " + c.cagnotte + "\t\t " + std::to_string(c.etat) + "\n\n";
}

// What a successful look-up prints: its own header, then one row, without the closing text that a
// listing has.
std::string fiche(const Client& c) { return kEnteteClients + ligne(c); }

// With no customers the header is followed directly by the closing text.
std::string liste(const std::vector<Client>& clients) {
  std::string s = kEnteteListeClients;
  for (const auto& c : clients) s += ligne(c);
  return s + kFinListeClients;
}

const Client k1{.num = 1, .cagnotte = "12.50", .etat = 0};
const Client k2{.num = 2, .cagnotte = "0.00", .etat = 1};
const Client k3{.num = 3, .cagnotte = "7.25", .etat = 2};
// The three states differ on purpose: 0 is active, while 1 and 2 must both count as suspended.
// State 2 also shows that a row nobody changed is saved with its own value and not reduced to 1.
const std::vector<Client> kTrois = {k1, k2, k3};
// Already in the layout that option 12 writes, since each test that checks the files expects this
// row back unchanged.
const std::string kArticles = "\t 101\t  1.00\t 2.00\t 3.00\n";

// Look-up, registration and the number prompt of options 9 and 10 each have their own refusal
// text. They are compared exactly, so the spaces before a newline matter.
const std::string kERecherche = "\t Veuillez entrez un numéro valide !\n";
const std::string kIntrouvable = "\t Client introuvable\n";

const std::string kENouveau = "Entrez un numéro valide !\n";

const std::string kQNumero = "\tEntrez le numéro du client : ";
const std::string kENumero = "\t Entrez une valeur valide ! \n";
// Refusal of an answer other than 0 or 1, distinct from kENumero, which refuses the customer
// number asked just before.
const std::string kEOuiNon = "\t Veuillez entrer un choix valide ! \n";

const std::string kQSuspendre =
    "\t La cagnotte du client n'est pas suspendu, voulez-vous le suspendre ?\n ( Oui = 0 / Non = 1 )\n ";
const std::string kSuspendu = "\t La cagnotte est maintenant suspendu\n";
const std::string kReactive = "\t La cagnotte n'est plus suspendu\n";
const std::string kInchange = "\t La cagnotte n'a pas été changé. Au revoir ! \n";

const std::string kQSupprimer = "\tÊtes-vous sur de vouloir supprimer ce client ? ( Oui = 0 / Non = 1 )\n";

// A function, unlike kQSuspendre, because this question names the customer.
std::string questionReactiver(int num) {
  return "\t La cagnotte du client " + std::to_string(num) +
         " est suspendue, voulez-vous l'activer à nouveau ?\n ( Oui = 0 / Non = 1 )\n";
}
std::string nonTrouve(int num) { return "\t Le client " + std::to_string(num) + " n'a pas été trouvé. \n"; }
std::string supprime(int num) { return "Le client " + std::to_string(num) + " a été supprimé.\n"; }
std::string nonSupprime(int num) { return "\t Le client " + std::to_string(num) + " n'a pas été supprimé.\n"; }

// Numbers 1 to 100.
std::vector<Client> tablePleine() {
  // The row count must reach the program's capacity; with room left, number 500 would be
  // registered instead of refused in RegisterIntoAFullTable.
  std::vector<Client> t;
  for (int i = 1; i <= 100; ++i) t.push_back({.num = i, .cagnotte = "1.00", .etat = 0});
  return t;
}

// One option's answers, what it prints and the customer file after option 12.
struct Cas {
  // Typed after the option's number, each answer with its newline; empty for the listing, which
  // asks nothing.
  std::string reponses;
  // Only the text between the opening and the next menu; verifier adds both.
  std::string dialogue;
  std::vector<Client> apres;
};

// Runs each case in its own session from the same `avant`, so no case depends on another. Option
// "9" with answers "1\n0\n" becomes the input 9, 1, 0, 12. An answer the option left unread would
// reach the menu and break the expected output.
void verifier(const std::string& option, const std::vector<Client>& avant, const std::vector<Cas>& cas) {
  for (const auto& c : cas) {
    SCOPED_TRACE(option + " " + c.reponses);
    const auto r = lancer(fichiers(kArticles, enFichier(avant)), entree(option + "\n" + c.reponses + "12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + c.dialogue + menu() + fin());
    // Refusals of a typed value go to standard output. Cases that write to standard error, such as
    // a refused registration, therefore call lancer directly.
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, fichiers(kArticles, enFichier(c.apres)));
  }
}

TEST(ClientsResponsable, LookUp) {
  // In the last case "abc def" earns a single refusal: the whole line is dropped, not taken word
  // by word. The question is not printed again after a refusal.
  verifier("3", kTrois,
           {
               {.reponses = "1\n", .dialogue = kQuestionRechercheClient + fiche(k1), .apres = kTrois},
               {.reponses = "3\n", .dialogue = kQuestionRechercheClient + fiche(k3), .apres = kTrois},
               {.reponses = "4\n", .dialogue = kQuestionRechercheClient + kIntrouvable, .apres = kTrois},
               {.reponses = "0\n-4\nabc def\n2\n",
                .dialogue = kQuestionRechercheClient + kERecherche + kERecherche + kERecherche + fiche(k2),
                .apres = kTrois},
           });
}

TEST(ClientsResponsable, Listing) {
  verifier("4", kTrois, {{.reponses = "", .dialogue = liste(kTrois), .apres = kTrois}});
  // An empty customer file loads without an error and is saved empty again.
  verifier("4", {}, {{.reponses = "", .dialogue = liste({}), .apres = {}}});
}

TEST(ClientsResponsable, RegisterListsTheNewCustomerLast) {
  const Client nouveau{.num = 4, .cagnotte = "0.00", .etat = 0};
  // The first 4 is the new customer's number, after 0, -4 and x are refused; the second 4 is the
  // menu's listing option.
  const auto r = lancer(fichiers(kArticles, enFichier(kTrois)), entree("8\n0\n-4\nx\n4\n4\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + kENouveau + kENouveau + kENouveau + menu() +
                          liste({k1, k2, k3, nouveau}) + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(kArticles, enFichier({k1, k2, k3, nouveau})));
}

TEST(ClientsResponsable, RegisterExistingNumberIsRefused) {
  // The duplicate is not asked for again: control goes back to the menu, so the 4 that follows is
  // the listing option.
  const auto r = lancer(fichiers(kArticles, enFichier(kTrois)), entree("8\n2\n4\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + liste(kTrois) + menu() + fin());
  EXPECT_EQ(r.erreurs, kClientDejaExistant);
  EXPECT_EQ(r.fichiers, fichiers(kArticles, enFichier(kTrois)));
}

// A full table: a number already present gets its duplicate text only; a
// new one "Tableau plein !".
TEST(ClientsResponsable, RegisterIntoAFullTable) {
  struct CasPlein {
    std::string numero;
    std::string erreurs;
  };
  const std::string plein = enFichier(tablePleine());
  for (const auto& c : std::vector<CasPlein>{{.numero = "500", .erreurs = kTableauPlein},
                                             {.numero = "50", .erreurs = kClientDejaExistant}}) {
    SCOPED_TRACE(c.numero);
    const auto r = lancer(fichiers(kArticles, plein), entree("8\n" + c.numero + "\n12\n"));
    // Standard output is the same for both refusals; only standard error tells them apart.
    EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + fin());
    EXPECT_EQ(r.erreurs, c.erreurs);
    EXPECT_EQ(r.fichiers, fichiers(kArticles, plein));
  }
}

// The table of a missing file is taken as empty: the new customer is row 0.
TEST(ClientsResponsable, RegisterIntoATableWhoseLoadFailed) {
  const Client nouveau{.num = 5, .cagnotte = "0.00", .etat = 0};
  const auto r = lancer(fichiers(kArticles, std::nullopt), entree("8\n5\n4\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + liste({nouveau}) + menu() + fin());
  EXPECT_EQ(r.erreurs, chargementAbsent("donnee/client.txt"));
  // The save creates the missing file, holding just the new row.
  EXPECT_EQ(r.fichiers, fichiers(kArticles, enFichier({nouveau})));
}

// Option 9: state 0 is active, every other state suspended; reactivation
// stores 0 and suspension 1.
TEST(ClientsResponsable, CardState) {
  // The last case shows that 0 is refused as a customer number yet means yes to the question: 0
  // and -4 are refused, 1 is taken, then 5, "x y" and -1 are refused before 0 confirms. Declining
  // for customer 3 must leave its state at 2.
  verifier("9", kTrois,
           {
               {.reponses = "1\n0\n",
                .dialogue = kQNumero + kQSuspendre + kSuspendu,
                .apres = {{.num = 1, .cagnotte = "12.50", .etat = 1}, k2, k3}},
               {.reponses = "1\n1\n", .dialogue = kQNumero + kQSuspendre + kInchange, .apres = kTrois},
               {.reponses = "2\n0\n",
                .dialogue = kQNumero + questionReactiver(2) + kReactive,
                .apres = {k1, {.num = 2, .cagnotte = "0.00", .etat = 0}, k3}},
               {.reponses = "2\n1\n", .dialogue = kQNumero + questionReactiver(2) + kInchange, .apres = kTrois},
               {.reponses = "3\n0\n",
                .dialogue = kQNumero + questionReactiver(3) + kReactive,
                .apres = {k1, k2, {.num = 3, .cagnotte = "7.25", .etat = 0}}},
               {.reponses = "3\n1\n", .dialogue = kQNumero + questionReactiver(3) + kInchange, .apres = kTrois},
               {.reponses = "9\n", .dialogue = kQNumero + nonTrouve(9), .apres = kTrois},
               {.reponses = "0\n-4\n1\n5\nx y\n-1\n0\n",
                .dialogue = kQNumero + kENumero + kENumero + kQSuspendre + kEOuiNon + kEOuiNon + kEOuiNon + kSuspendu,
                .apres = {{.num = 1, .cagnotte = "12.50", .etat = 1}, k2, k3}},
           });
}

TEST(ClientsResponsable, SuspendThenReactivate) {
  // Reads as 9 1 0, 3 1, 9 1 0, 3 1, 12: the same answers suspend and then reactivate, with a
  // look-up after each to show the state within the session.
  const auto r = lancer(fichiers(kArticles, enFichier(kTrois)), entree("9\n1\n0\n3\n1\n9\n1\n0\n3\n1\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQNumero + kQSuspendre + kSuspendu + menu() + kQuestionRechercheClient +
                          fiche({.num = 1, .cagnotte = "12.50", .etat = 1}) + menu() + kQNumero + questionReactiver(1) +
                          kReactive + menu() + kQuestionRechercheClient + fiche(k1) + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(kArticles, enFichier(kTrois)));
}

TEST(ClientsResponsable, Delete) {
  // First, middle and last rows are deleted in turn, and the others must keep their order. An
  // unknown number gets no confirmation question, so nothing more is typed for it.
  verifier("10", kTrois,
           {
               {.reponses = "1\n0\n", .dialogue = kQNumero + kQSupprimer + supprime(1), .apres = {k2, k3}},
               {.reponses = "2\n0\n", .dialogue = kQNumero + kQSupprimer + supprime(2), .apres = {k1, k3}},
               {.reponses = "3\n0\n", .dialogue = kQNumero + kQSupprimer + supprime(3), .apres = {k1, k2}},
               {.reponses = "2\n1\n", .dialogue = kQNumero + kQSupprimer + nonSupprime(2), .apres = kTrois},
               {.reponses = "2\n2\nabc def\n0\n",
                .dialogue = kQNumero + kQSupprimer + kEOuiNon + kEOuiNon + supprime(2),
                .apres = {k1, k3}},
               {.reponses = "9\n", .dialogue = kQNumero + nonTrouve(9), .apres = kTrois},
               {.reponses = "0\n-4\n9\n", .dialogue = kQNumero + kENumero + kENumero + nonTrouve(9), .apres = kTrois},
           });
  verifier("10", {k2}, {{.reponses = "2\n0\n", .dialogue = kQNumero + kQSupprimer + supprime(2), .apres = {}}});
}

TEST(ClientsResponsable, DeletedCustomerIsNoLongerFound) {
  // Reads as 10 3 0, then 3 3, 9 3, 10 3, 4 and 12: after the deletion each option that asks for a
  // number must miss customer 3 before anything is saved.
  const auto r = lancer(fichiers(kArticles, enFichier(kTrois)), entree("10\n3\n0\n3\n3\n9\n3\n10\n3\n4\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQNumero + kQSupprimer + supprime(3) + menu() + kQuestionRechercheClient +
                          kIntrouvable + menu() + kQNumero + nonTrouve(3) + menu() + kQNumero + nonTrouve(3) + menu() +
                          liste({k1, k2}) + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(kArticles, enFichier({k1, k2})));
}

// A number that the file holds twice: every option acts on its first row.
TEST(ClientsResponsable, DuplicatedNumberActsOnTheFirstRow) {
  const Client premier{.num = 1, .cagnotte = "1.00", .etat = 0};
  // Differs from the first row in kitty and state, so the output reveals which row was used:
  // picking this one would bring the reactivation question instead of the suspension one.
  const Client second{.num = 1, .cagnotte = "2.00", .etat = 1};
  const std::vector<Client> avant = {premier, k2, second};
  verifier("3", avant, {{.reponses = "1\n", .dialogue = kQuestionRechercheClient + fiche(premier), .apres = avant}});
  verifier("9", avant,
           {{.reponses = "1\n0\n",
             .dialogue = kQNumero + kQSuspendre + kSuspendu,
             .apres = {{.num = 1, .cagnotte = "1.00", .etat = 1}, k2, second}}});
  // Only one row goes, so number 1 still exists afterwards through the second row.
  verifier("10", avant,
           {{.reponses = "1\n0\n", .dialogue = kQNumero + kQSupprimer + supprime(1), .apres = {k2, second}}});
}

}  // namespace
