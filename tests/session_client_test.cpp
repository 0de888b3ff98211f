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
//   rewritten in the writer's format (also from a file a Windows editor
//   saved), "donnee/articles.txt" untouched;
// - no customer to accept (an empty or a missing customer file): the red
//   text and the end, nothing saved;
// - standard output and standard error into one file, as `drive < script
//   > log 2>&1` has them: each error follows the prompt it answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <optional>
#include <ostream>
#include <string>

#include "support/dossier.hpp"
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
// The same set-up with a budget: its prompt as well (the value plays no
// part in what is printed).
const std::string kReglageBudgetSortie = sortieReglages({.budget = "1"});
// The plain set-up, the menu, then option 9 over an empty cart for customer 1.
const std::string kQuitte = kReglageSortie + kMenuClient + finVide("12.50");

void attendreFinNormale(const Resultat& r) {
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_TRUE(r.autres.empty());
}

/* ==== One session: its input, its output and the data files after ==== */

struct CasSession {
  const char* nom;
  std::string entree;
  std::string sortie;
  std::string erreurs;
  // The data files before the session (absent when nullopt)...
  std::optional<std::string> articles = kArticles;
  std::optional<std::string> clients = kClients;
  // ...and the customer file after it: rewritten in the writer's format by
  // option 9, untouched when the session ends otherwise. The article file
  // is never rewritten, and nothing else is made.
  std::optional<std::string> clientsEcrits = kClientsEcrits;
  // A text the output must not hold anywhere (none when empty).
  std::string absent = "";
};
// Test names and failures show the case by its name.
void PrintTo(const CasSession& c, std::ostream* os) { *os << c.nom; }

class Session : public testing::TestWithParam<CasSession> {};

TEST_P(Session, OutputErrorsAndFilesAfter) {
  const CasSession& c = GetParam();
  const auto r = lancer(donnees(c.articles, c.clients), c.entree);
  if (!c.absent.empty()) {
    EXPECT_EQ(r.sortie.find(c.absent), std::string::npos);
  }
  EXPECT_EQ(r.sortie, c.sortie);
  EXPECT_EQ(r.erreurs, c.erreurs);
  attendreFinNormale(r);
  EXPECT_EQ(r.fichiers, donnees(c.articles, c.clientsEcrits));
}

const auto kNom = [](const testing::TestParamInfo<CasSession>& i) { return std::string(i.param.nom); };

/* ==== Set-up ==== */

INSTANTIATE_TEST_SUITE_P(
    SessionClientReglage, Session,
    testing::Values(
        CasSession{.nom = "PlainSetUpThenQuit", .entree = kReglage + "9\n0\n", .sortie = kQuitte, .erreurs = ""},
        CasSession{.nom = "UnknownCustomerGivesOneErrorThenTheBudgetQuestion",
                   .entree = "2\n9\n1\n0\n10\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = kErreurNumeroClient},
        CasSession{.nom = "SeveralUnknownCustomersThenAKnownOne",
                   .entree = "2\n9\n100\n0\n2\n0\n10\n20\n9\n0\n",
                   .sortie = kReglageSortie + kMenuClient + finVide("3.40"),
                   .erreurs = e2e::fois(kErreurNumeroClient, 3)},
        CasSession{.nom = "NegativeNumberGetsVerifIntsTextNotTheCustomerText",
                   .entree = "2\n-3\n1\n0\n10\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = kErreurEntier},
        CasSession{.nom = "WordAndNegativeThenUnknownThenKnown",
                   .entree = "2\nabc\n-1\n42\n1\n0\n10\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = kErreurEntier + kErreurEntier + kErreurNumeroClient},
        // The card plays no part in the set-up; the checkout of case 2 follows.
        CasSession{.nom = "SuspendedCustomerIsAccepted",
                   .entree = "2\n3\n0\n10\n20\n9\n",
                   .sortie = kReglageSortie + kMenuClient + prixTotal("0.00") + kCarteSuspendue + kPaye + kAuRevoir,
                   .erreurs = ""},
        CasSession{.nom = "BudgetAnswerTwoThenOne",
                   .entree = "2\n1\n2\n1\n50\n10\n20\n9\n0\n",
                   .sortie = kReglageBudgetSortie + kMenuClient + finVide("12.50", ligneBudget("50.00")),
                   .erreurs = kErreurOuiNon},
        // "2 1": the 1 is discarded with the refused line; "-1", a word, 7.
        CasSession{.nom = "BudgetAnswerRefusalsDiscardTheirLine",
                   .entree = "2\n1\n2 1\n-1\noui\n7\n0\n10\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = e2e::fois(kErreurOuiNon, 4)},
        CasSession{.nom = "BudgetsZeroNegativeNanInfRefusedThenHundredthAccepted",
                   .entree = "2\n1\n1\n0\n-5\nnan\ninf\n-inf\nabc\n0.01\n10\n20\n9\n0\n",
                   .sortie = kReglageBudgetSortie + kMenuClient + finVide("12.50", ligneBudget("0.01")),
                   .erreurs = e2e::fois(kErreurBudget, 6)},
        // A budget that no single-precision real can hold is refused like a
        // non-finite one: the session hands the budget on in single precision.
        CasSession{.nom = "BudgetBeyondSinglePrecisionRefused",
                   .entree = "2\n1\n1\n1e300\n25.5\n10\n20\n9\n0\n",
                   .sortie = kReglageBudgetSortie + kMenuClient + finVide("12.50", ligneBudget("25.50")),
                   .erreurs = kErreurBudget},
        // The rest of the line after an accepted budget stays in the input:
        // the 10 is the volume.
        CasSession{.nom = "RestOfTheBudgetLineIsTheVolume",
                   .entree = "2\n1\n1\n30 10\n20\n9\n0\n",
                   .sortie = kReglageBudgetSortie + kMenuClient + finVide("12.50", ligneBudget("30.00")),
                   .erreurs = ""},
        CasSession{.nom = "BudgetAnswerZeroAsksNoBudget",
                   .entree = "2\n1\n0\n10\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = "",
                   .absent = kInviteBudget},
        CasSession{
            .nom = "VolumeAndLoadZeroAccepted", .entree = "2\n1\n0\n0\n0\n9\n0\n", .sortie = kQuitte, .erreurs = ""},
        CasSession{.nom = "NegativeVolumeAndLoadRefusedWithVerifFloatsText",
                   .entree = "2\n1\n0\n-1 5\n-0.01\nabc\n10\n-20\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = e2e::fois(kErreurReel, 4)},
        CasSession{.nom = "NanAndInfinityRefusedAsVolume",
                   .entree = "2\n1\n0\nnan\ninf\ninfinity\n10\n20\n9\n0\n",
                   .sortie = kQuitte,
                   .erreurs = e2e::fois(kErreurReel, 3)},
        // "3,5" is 3.5, as a French customer means it: the load is the next
        // line, and nothing is refused.
        CasSession{
            .nom = "DecimalCommaAtTheVolume", .entree = "2\n1\n0\n3,5\n4\n9\n0\n", .sortie = kQuitte, .erreurs = ""}),
    kNom);

// The value behind the decimal comma, seen through the cart summary: one
// article of 1.00 kg and 1.50 l, quantity 3, against a volume of 3.5 (not 3)
// and a load of 4: only the volume is passed, by 1.00.
TEST(SessionClient, DecimalCommaVolumeIsThreeAndAHalf) {
  const auto r = lancer(kDonnees, "2\n1\n0\n3,5\n4\n3\n101\n3\n");
  attendreFinNormale(r);
  EXPECT_NE(r.sortie.find("Volume utilise : 4.50 litres\nCharge Actuelle: 3.00 kg\n"
                          "Attention : \n" +
                          alerteVolume("1.00")),
            std::string::npos)
      << r.sortie;
  EXPECT_EQ(r.sortie.find("Dépassement de la charge"), std::string::npos);
  EXPECT_EQ(r.erreurs, "");
  // Ended by the end of input: nothing saved, though the kitty changed.
  EXPECT_EQ(r.fichiers, kDonnees);
}

/* ==== The menu ==== */

INSTANTIATE_TEST_SUITE_P(
    SessionClientMenu, Session,
    testing::Values(CasSession{.nom = "RefusedChoicesGiveTheRedTextWithoutMenu",
                               .entree = kReglage + "7\n8\n10\n-1\nabc\n99999999999\n9\n0\n",
                               .sortie = kQuitte,
                               .erreurs = e2e::fois(kErreurChoix, 6)},
                    // A refused choice discards its line: the 9 after the 7 is never read.
                    CasSession{.nom = "RefusedChoiceDiscardsItsLine",
                               .entree = kReglage + "7 9\n0\n9\n0\n",
                               .sortie = kReglageSortie + kMenuClient + kMenuClient + finVide("12.50"),
                               .erreurs = kErreurChoix},
                    CasSession{.nom = "ChoiceZeroPrintsTheWholeMenuAgain",
                               .entree = kReglage + "0\n0\n9\n0\n",
                               .sortie = kReglageSortie + kMenuClient + kMenuClient + kMenuClient + finVide("12.50"),
                               .erreurs = ""},
                    CasSession{
                        .nom = "SummaryAndQuitOnOneLine",
                        .entree = kReglage + "1 9\n0\n",
                        .sortie = kReglageSortie + kMenuClient + recapVide("12.50") + kMenuClient + finVide("12.50"),
                        .erreurs = ""},
                    // The rest of the load line is the first menu choice.
                    CasSession{.nom = "RestOfTheLoadLineIsTheFirstChoice",
                               .entree = "2\n1\n0\n10\n20 9\n0\n",
                               .sortie = kQuitte,
                               .erreurs = ""}),
    kNom);

/* ==== The catalogue listing ==== */

INSTANTIATE_TEST_SUITE_P(SessionClientCatalogue, Session,
                         testing::Values(CasSession{.nom = "CatalogueListing",
                                                    .entree = kReglage + "2\n9\n0\n",
                                                    .sortie = kReglageSortie + kMenuClient + kEnteteListeArticles +
                                                              "\t 101\t  1.00\t  1.50\t  0.95\n\n"
                                                              "\t 102\t  1.50\t  1.60\t  1.29\n\n"
                                                              "\t 103\t  0.50\t  0.80\t  2.49\n\n" +
                                                              kMenuClient + finVide("12.50"),
                                                    .erreurs = ""},
                                         CasSession{.nom = "CatalogueListingOfAnEmptyArticleFile",
                                                    .entree = kReglage + "2\n9\n0\n",
                                                    .sortie = kReglageSortie + kMenuClient + kEnteteListeArticles +
                                                              kMenuClient + finVide("12.50"),
                                                    .erreurs = "",
                                                    .articles = ""},
                                         // A missing article file: the perror text and its cause, then a session over
                                         // an empty catalogue; the customer session never creates the article file.
                                         CasSession{.nom = "CatalogueListingWithoutArticleFile",
                                                    .entree = kReglage + "2\n9\n0\n",
                                                    .sortie = kReglageSortie + kMenuClient + kEnteteListeArticles +
                                                              kMenuClient + finVide("12.50"),
                                                    .erreurs = chargementAbsent("donnee/articles.txt"),
                                                    .articles = std::nullopt}),
                         kNom);

/* ==== Option 9 ==== */

INSTANTIATE_TEST_SUITE_P(SessionClientQuitter, Session,
                         testing::Values(CasSession{.nom = "QuitRewritesTheCustomerFileInTheWritersFormat",
                                                    .entree = kReglage + "9\n0\n",
                                                    .sortie = kReglageSortie + kMenuClient + finVide("1.50"),
                                                    .erreurs = "",
                                                    .clients = "1   1.5\t0\n\n2\n3.456 0\n  4 0 7\n\n\n",
                                                    .clientsEcrits = "1 1.50 0\n2 3.46 0\n4 0.00 7\n"},
                                         // A file already in the writer's format comes back byte for byte.
                                         CasSession{.nom = "QuitKeepsAFileInTheWritersFormat",
                                                    .entree = kReglage + "9\n0\n",
                                                    .sortie = kQuitte,
                                                    .erreurs = "",
                                                    .clients = kClientsEcrits},
                                         // The customer with card state 7: stored, written back as 7, and at
                                         // checkout not suspended but without a balance line.
                                         CasSession{.nom = "CustomerWithCardStateSevenQuits",
                                                    .entree = "2\n4\n0\n10\n20\n9\n0\n",
                                                    .sortie = kReglageSortie + kMenuClient + prixTotal("0.00") +
                                                              kQuestionCagnotte + kPaye + kAuRevoir,
                                                    .erreurs = ""},
                                         CasSession{.nom = "KittyQuestionRefusalsThenZero",
                                                    .entree = kReglage + "9\n2\n-1\nnon\n0\n",
                                                    .sortie = kQuitte,
                                                    .erreurs = e2e::fois(kErreurOuiNon, 3)},
                                         // A customer file saved by a Windows editor, a byte-order mark first
                                         // and \r\n line ends: customer 1 is known, and option 9 writes the
                                         // file without the mark.
                                         CasSession{.nom = "CustomerFileFromAWindowsEditor",
                                                    .entree = kReglage + "9\n0\n",
                                                    .sortie = kQuitte,
                                                    .erreurs = "",
                                                    .clients = "\xEF\xBB\xBF"
                                                               "1 12.5 0\r\n2 3.4 0\r\n3 0 1\r\n4 1.5 7\r\n"},
                                         // A malformed record in the customer file: the warning before the
                                         // first prompt, and option 9 keeps the unread part after the rows.
                                         CasSession{.nom = "QuitKeepsTheUnreadPartOfTheCustomerFile",
                                                    .entree = kReglage + "9\n0\n",
                                                    .sortie = kQuitte,
                                                    .erreurs = illisible(3, "donnee/client.txt"),
                                                    .clients = "1 12.5 0\n2 3.4 0\n  3 x 1\n4 1.5 7\n",
                                                    .clientsEcrits = "1 12.50 0\n2 3.40 0\n3 x 1\n4 1.5 7\n"}),
                         kNom);

/* ==== No customer to accept: the red text and the end, nothing saved ==== */

INSTANTIATE_TEST_SUITE_P(
    SessionClientSansClient, Session,
    testing::Values(CasSession{.nom = "EmptyCustomerFileEndsTheSession",
                               .entree = "2\n1\n0\n10\n20\n9\n0\n",
                               .sortie = kOuvertureClient,
                               .erreurs = kErreurAucunClient,
                               .clients = "",
                               .clientsEcrits = ""},
                    CasSession{.nom = "BlankCustomerFileEndsTheSession",
                               .entree = "2\n1\n",
                               .sortie = kOuvertureClient,
                               .erreurs = kErreurAucunClient,
                               .clients = "\n \n\t\n",
                               .clientsEcrits = "\n \n\t\n"},
                    CasSession{.nom = "MissingCustomerFileEndsTheSession",
                               .entree = "2\n1\n0\n10\n20\n9\n0\n",
                               .sortie = kOuvertureClient,
                               .erreurs = chargementAbsent("donnee/client.txt") + kErreurAucunClient,
                               .clients = std::nullopt,
                               .clientsEcrits = std::nullopt},
                    CasSession{.nom = "BothFilesMissingEndsTheSession",
                               .entree = "2\n1\n",
                               .sortie = kOuvertureClient,
                               .erreurs = chargementAbsent("donnee/articles.txt") +
                                          chargementAbsent("donnee/client.txt") + kErreurAucunClient,
                               .articles = std::nullopt,
                               .clients = std::nullopt,
                               .clientsEcrits = std::nullopt},
                    // A customer file whose first record is unreadable: count 0, its
                    // warning, then the end; the file is kept as it was.
                    CasSession{.nom = "UnreadableFirstCustomerEndsTheSession",
                               .entree = "2\n2\n",
                               .sortie = kOuvertureClient,
                               .erreurs = illisible(1, "donnee/client.txt") + kErreurAucunClient,
                               .clients = "un 12.5 0\n2 3.4 0\n",
                               .clientsEcrits = "un 12.5 0\n2 3.4 0\n"}),
    kNom);

// Both streams into one file, through a shell as a user types it: standard
// output, buffered off a terminal, is flushed before each error, so that
// each error follows the prompt it answers and the log reads in order.
TEST(SessionClient, ACombinedLogReadsInTheOrderItHappened) {
  e2e::DossierTemporaire d({.fichiers = e2e::donnees(kArticles, "1 2.50 0\n")});
  e2e::ecrireFichier(d.chemin() / "script", "2\nabc\n7\n1\n0\n-1\n");
  const std::string commande =
      "cd '" + d.chemin().string() + "' && env -u NO_COLOR '" + e2e::programme() + "' < script > log 2>&1";
  ASSERT_EQ(std::system(commande.c_str()), 0);
  EXPECT_EQ(e2e::lireFichier(d.chemin() / "log"), kOuvertureClient + kInviteNumeroClient + kErreurEntier +
                                                      kErreurNumeroClient + kQuestionBudget + kInviteVolume +
                                                      kErreurReel);
}

}  // namespace
