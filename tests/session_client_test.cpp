// The customer session spine, end to end.
//
// Plan (byte for byte on stdout, stderr and the data files):
// - set-up: an unknown customer (one error, then the budget question), a
//   negative number through verifInt's own text, a suspended card accepted,
//   the budget answer 2, the budgets 0, -5, nan and inf refused and 0.01
//   accepted, the answer 0 asking no budget; volume and load 0 accepted, a
//   negative volume refused with verifFloat's text, a decimal comma;
// - the menu: refused choices (red text, no menu reprinted), choice 0 (the
//   whole menu again, no message), "1 9" on one line;
// - the catalogue listing (option 2), also with an empty or missing article
//   file (headings only);
// - option 9 with an empty cart: the checkout texts, "donnee/client.txt"
//   rewritten in the writer's format, "donnee/articles.txt" untouched;
// - no customer to accept (an empty or a missing customer file): the red
//   text and the end, nothing saved.
#include <gtest/gtest.h>

#include <string>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::Fichiers;
using e2e::lancer;
using e2e::Resultat;
using e2e::session_client::sortieReglages;
using namespace e2e::textes;

/* ==== Texts ==== */

const std::string kErreurBudget = "\033[31mERREUR : Veuillez entrer un budget valide (nombre positif) :\033[0m ";
const std::string kErreurChoix = "\033[31mERREUR : Veuillez entrer un choix valide :\033[0m ";
const std::string kErreurAucunClient = "\033[31mERREUR : Aucun client enregistré.\033[0m\n";

// The summary of an empty cart.
std::string recapVide(const std::string& cagnotte) { return recap("", pied("0.00", cagnotte, "0.00", "0.00"), ""); }

/* ==== Data ==== */

// Not in the writer's layout, so that any rewrite shows.
const std::string kArticles =
    "101 1 1.5 0.95\n"
    "102\n  1.5 1.6\t1.29\n"
    "103 0.5 0.8 2.49\n";
// Customer 3 is suspended; 4 has an unusual card state.
const std::string kClients = "1 12.5 0\n2 3.4 0\n3 0 1\n4 1.5 7\n";
// kClients in the customer writer's format.
const std::string kClientsEcrits = "1 12.50 0\n2 3.40 0\n3 0.00 1\n4 1.50 7\n";

Fichiers kDonnees = donnees(kArticles, kClients);

// Customer 1, no budget, volume 10, load 20.
const std::string kReglage = "2\n1\n0\n10\n20\n";
const std::string kReglageSortie = sortieReglages({});

void attendreFinNormale(const Resultat& r) {
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_TRUE(r.autres.empty());
}

// A session that ended through option 9: the customer file rewritten in the
// writer's format, the article file untouched, nothing else made.
void attendreSauvegarde(const Resultat& r, const std::string& clientsEcrits = kClientsEcrits,
                        const std::string& articles = kArticles) {
  attendreFinNormale(r);
  EXPECT_EQ(r.fichiers, donnees(articles, clientsEcrits));
}

/* ==== Set-up ==== */

TEST(SessionClient, PlainSetUpThenQuit) {
  const auto r = lancer(kDonnees, kReglage + "9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, UnknownCustomerGivesOneErrorThenTheBudgetQuestion) {
  const auto r = lancer(kDonnees, "2\n9\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurNumeroClient);
  attendreSauvegarde(r);
}

TEST(SessionClient, SeveralUnknownCustomersThenAKnownOne) {
  const auto r = lancer(kDonnees, "2\n9\n100\n0\n2\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("3.40"));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurNumeroClient, 3));
  attendreSauvegarde(r);
}

TEST(SessionClient, NegativeNumberGetsVerifIntsTextNotTheCustomerText) {
  const auto r = lancer(kDonnees, "2\n-3\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurEntier);
  attendreSauvegarde(r);
}

TEST(SessionClient, WordAndNegativeThenUnknownThenKnown) {
  const auto r = lancer(kDonnees, "2\nabc\n-1\n42\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurEntier + kErreurEntier + kErreurNumeroClient);
  attendreSauvegarde(r);
}

// The card plays no part in the set-up; the checkout of case 2 follows.
TEST(SessionClient, SuspendedCustomerIsAccepted) {
  const auto r = lancer(kDonnees, "2\n3\n0\n10\n20\n9\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + prixTotal("0.00") + kCarteSuspendue + kPaye + kAuRevoir);
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, BudgetAnswerTwoThenOne) {
  const auto r = lancer(kDonnees, "2\n1\n2\n1\n50\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteBudget + kInviteVolume +
                          kInviteCharge + kMenuClient + finVide("12.50", ligneBudget("50.00")));
  EXPECT_EQ(r.erreurs, kErreurOuiNon);
  attendreSauvegarde(r);
}

TEST(SessionClient, BudgetAnswerRefusalsDiscardTheirLine) {
  // "2 1": the 1 is discarded with the refused line; "-1", a word, 7.
  const auto r = lancer(kDonnees, "2\n1\n2 1\n-1\noui\n7\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurOuiNon, 4));
  attendreSauvegarde(r);
}

TEST(SessionClient, BudgetsZeroNegativeNanInfRefusedThenHundredthAccepted) {
  const auto r = lancer(kDonnees, "2\n1\n1\n0\n-5\nnan\ninf\n-inf\nabc\n0.01\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteBudget + kInviteVolume +
                          kInviteCharge + kMenuClient + finVide("12.50", ligneBudget("0.01")));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurBudget, 6));
  attendreSauvegarde(r);
}

// A budget that no single-precision real can hold is refused like a
// non-finite one: the session hands the budget on in single precision.
TEST(SessionClient, BudgetBeyondSinglePrecisionRefused) {
  const auto r = lancer(kDonnees, "2\n1\n1\n1e300\n25.5\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteBudget + kInviteVolume +
                          kInviteCharge + kMenuClient + finVide("12.50", ligneBudget("25.50")));
  EXPECT_EQ(r.erreurs, kErreurBudget);
  attendreSauvegarde(r);
}

// The rest of the line after an accepted budget stays in the input: the 10
// is the volume.
TEST(SessionClient, RestOfTheBudgetLineIsTheVolume) {
  const auto r = lancer(kDonnees, "2\n1\n1\n30 10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteBudget + kInviteVolume +
                          kInviteCharge + kMenuClient + finVide("12.50", ligneBudget("30.00")));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, BudgetAnswerZeroAsksNoBudget) {
  const auto r = lancer(kDonnees, "2\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie.find(kInviteBudget), std::string::npos);
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, VolumeAndLoadZeroAccepted) {
  const auto r = lancer(kDonnees, "2\n1\n0\n0\n0\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, NegativeVolumeAndLoadRefusedWithVerifFloatsText) {
  const auto r = lancer(kDonnees, "2\n1\n0\n-1 5\n-0.01\nabc\n10\n-20\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurReel, 4));
  attendreSauvegarde(r);
}

TEST(SessionClient, NanAndInfinityRefusedAsVolume) {
  const auto r = lancer(kDonnees, "2\n1\n0\nnan\ninf\ninfinity\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurReel, 3));
  attendreSauvegarde(r);
}

// "3,5": 3 is the volume; ",5" then fails the load once, with verifFloat's
// text, and its line is discarded; the next line gives the load.
TEST(SessionClient, DecimalCommaAtTheVolume) {
  const auto r = lancer(kDonnees, "2\n1\n0\n3,5\n4\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurReel);
  attendreSauvegarde(r);
}

// The values behind the decimal comma, seen through the cart summary: one
// article of 1.00 kg and 1.50 l, quantity 3, against a volume of 3 (not 3.5)
// and a load of 4: only the volume is passed, by 1.50.
TEST(SessionClient, DecimalCommaVolumeIsThree) {
  const auto r = lancer(kDonnees, "2\n1\n0\n3,5\n4\n3\n101\n3\n");
  attendreFinNormale(r);
  EXPECT_NE(r.sortie.find("Volume utilise : 4.50 litres\nCharge Actuelle: 3.00 kg\n"
                          "Attention : \n" +
                          alerteVolume("1.50")),
            std::string::npos)
      << r.sortie;
  EXPECT_EQ(r.sortie.find("Dépassement de la charge"), std::string::npos);
  EXPECT_EQ(r.erreurs, kErreurReel);
  // Ended by the end of input: nothing saved, though the kitty changed.
  EXPECT_EQ(r.fichiers, kDonnees);
}

/* ==== The menu ==== */

TEST(SessionClient, RefusedChoicesGiveTheRedTextWithoutMenu) {
  const auto r = lancer(kDonnees, kReglage + "7\n8\n10\n-1\nabc\n99999999999\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurChoix, 6));
  attendreSauvegarde(r);
}

// A refused choice discards its line: the 9 after the 7 is never read.
TEST(SessionClient, RefusedChoiceDiscardsItsLine) {
  const auto r = lancer(kDonnees, kReglage + "7 9\n0\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kErreurChoix);
  attendreSauvegarde(r);
}

TEST(SessionClient, ChoiceZeroPrintsTheWholeMenuAgain) {
  const auto r = lancer(kDonnees, kReglage + "0\n0\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + kMenuClient + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, SummaryAndQuitOnOneLine) {
  const auto r = lancer(kDonnees, kReglage + "1 9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + recapVide("12.50") + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

// The rest of the load line is the first menu choice.
TEST(SessionClient, RestOfTheLoadLineIsTheFirstChoice) {
  const auto r = lancer(kDonnees, "2\n1\n0\n10\n20 9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

/* ==== The catalogue listing ==== */

TEST(SessionClient, CatalogueListing) {
  const auto r = lancer(kDonnees, kReglage + "2\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + kEnteteListeArticles +
                          "\t 101\t  1.00\t  1.50\t  0.95\n\n"
                          "\t 102\t  1.50\t  1.60\t  1.29\n\n"
                          "\t 103\t  0.50\t  0.80\t  2.49\n\n" +
                          kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, CatalogueListingOfAnEmptyArticleFile) {
  const auto r = lancer(donnees("", kClients), kReglage + "2\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + kEnteteListeArticles + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r, kClientsEcrits, "");
}

// A missing article file: the perror text, then a session over an empty
// catalogue; the customer session never creates the article file.
TEST(SessionClient, CatalogueListingWithoutArticleFile) {
  Fichiers f;
  f["donnee/client.txt"] = kClients;
  const auto r = lancer(f, kReglage + "2\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + kEnteteListeArticles + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, kFopenAbsent);
  attendreFinNormale(r);
  Fichiers attendu;
  attendu["donnee/client.txt"] = kClientsEcrits;
  EXPECT_EQ(r.fichiers, attendu);
}

/* ==== Option 9 ==== */

TEST(SessionClient, QuitRewritesTheCustomerFileInTheWritersFormat) {
  const std::string clients = "1   1.5\t0\n\n2\n3.456 0\n  4 0 7\n\n\n";
  const auto r = lancer(donnees(kArticles, clients), kReglage + "9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("1.50"));
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r, "1 1.50 0\n2 3.46 0\n4 0.00 7\n");
}

// A file already in the writer's format comes back byte for byte.
TEST(SessionClient, QuitKeepsAFileInTheWritersFormat) {
  const auto r = lancer(donnees(kArticles, kClientsEcrits), kReglage + "9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  attendreSauvegarde(r);
}

// The customer with card state 7: stored, written back as 7, and at checkout
// not suspended but without a balance line.
TEST(SessionClient, CustomerWithCardStateSevenQuits) {
  const auto r = lancer(kDonnees, "2\n4\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + prixTotal("0.00") + kQuestionCagnotte + kPaye + kAuRevoir);
  EXPECT_EQ(r.erreurs, "");
  attendreSauvegarde(r);
}

TEST(SessionClient, KittyQuestionRefusalsThenZero) {
  const auto r = lancer(kDonnees, kReglage + "9\n2\n-1\nnon\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, e2e::fois(kErreurOuiNon, 3));
  attendreSauvegarde(r);
}

// A malformed record in the customer file: the warning before the first
// prompt, and option 9 keeps the unread part after the rows.
TEST(SessionClient, QuitKeepsTheUnreadPartOfTheCustomerFile) {
  const std::string clients = "1 12.5 0\n2 3.4 0\n  3 x 1\n4 1.5 7\n";
  const auto r = lancer(donnees(kArticles, clients), kReglage + "9\n0\n");
  EXPECT_EQ(r.sortie, kReglageSortie + kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, illisible(3, "donnee/client.txt"));
  attendreSauvegarde(r, "1 12.50 0\n2 3.40 0\n3 x 1\n4 1.5 7\n");
}

/* ==== No customer to accept ==== */

TEST(SessionClient, EmptyCustomerFileEndsTheSession) {
  const auto r = lancer(donnees(kArticles, ""), "2\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kOuvertureClient);
  EXPECT_EQ(r.erreurs, kErreurAucunClient);
  attendreFinNormale(r);
  EXPECT_EQ(r.fichiers, donnees(kArticles, ""));
}

TEST(SessionClient, BlankCustomerFileEndsTheSession) {
  const auto r = lancer(donnees(kArticles, "\n \n\t\n"), "2\n1\n");
  EXPECT_EQ(r.sortie, kOuvertureClient);
  EXPECT_EQ(r.erreurs, kErreurAucunClient);
  attendreFinNormale(r);
  EXPECT_EQ(r.fichiers, donnees(kArticles, "\n \n\t\n"));
}

TEST(SessionClient, MissingCustomerFileEndsTheSession) {
  Fichiers f;
  f["donnee/articles.txt"] = kArticles;
  const auto r = lancer(f, "2\n1\n0\n10\n20\n9\n0\n");
  EXPECT_EQ(r.sortie, kOuvertureClient);
  EXPECT_EQ(r.erreurs, kFopenAbsent + kErreurAucunClient);
  attendreFinNormale(r);
  EXPECT_EQ(r.fichiers, f);
}

TEST(SessionClient, BothFilesMissingEndsTheSession) {
  const auto r = lancer({}, "2\n1\n");
  EXPECT_EQ(r.sortie, kOuvertureClient);
  EXPECT_EQ(r.erreurs, kFopenAbsent + kFopenAbsent + kErreurAucunClient);
  attendreFinNormale(r);
  EXPECT_TRUE(r.fichiers.empty());
}

// A customer file whose first record is unreadable: count 0, its warning,
// then the end; the file is kept as it was.
TEST(SessionClient, UnreadableFirstCustomerEndsTheSession) {
  const std::string clients = "un 12.5 0\n2 3.4 0\n";
  const auto r = lancer(donnees(kArticles, clients), "2\n2\n");
  EXPECT_EQ(r.sortie, kOuvertureClient);
  EXPECT_EQ(r.erreurs, illisible(1, "donnee/client.txt") + kErreurAucunClient);
  attendreFinNormale(r);
  EXPECT_EQ(r.fichiers, donnees(kArticles, clients));
}

}  // namespace
