// Start-up: the interface dialogue and what reaches the customer session.
//
// Plan (byte for byte on stdout, stderr and the data files):
// - each refused interface choice (0, 3, -1, a word, a number beyond 32 bits)
//   prints the uncoloured error text and the prompt again, and discards its
//   line; then 2 with a customer number on the same line;
// - whatever follows an accepted choice stays in the input;
// - an empty line is no attempt;
// - choice 1 with a missing password file: exit 0, no manager menu;
// - end of input at the first prompt: exit 0;
// - no donnee/ in the working directory (none, or a file of that name): one
//   line naming the directory on standard error, then the dialogue as
//   always; none for an option;
// - started with standard output, error or both closed: a visit whose save
//   waits for a lock held elsewhere (and says so) leaves the files and the
//   lock as the same visit with its streams open, and the same words on the
//   streams left open; started with standard input closed: the end of input
//   at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;
using namespace e2e::textes;

const std::string kArticles = "\t 101\t  1.00\t 1.50\t 0.95\n";
const std::string kClients = "1 12.50 0\n";

const std::string kErreurChoix = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ";
// Checkout of an empty cart, active card, no budget, kitty 12.50, answer 0.
const std::string kFin = finVide("12.50");
// After the customer number: no budget, volume 10, load 20, then option 9
// and the kitty question answered 0.
const std::string kSuiteEntree = "0\n10\n20\n9\n0\n";
const std::string kSuiteSortie = kQuestionBudget + kInviteVolume + kInviteCharge + kMenuClient + kFin;

TEST(Demarrage, RefusedChoiceThenCustomerInterface) {
  const auto r = lancer(donnees(kArticles, kClients), "3\n2 1");
  EXPECT_EQ(r.statut, 0);
  const std::string attendu =
      kChoixInterface + kErreurChoix + kInviteInterface + kInterfaceClient + kInviteNumeroClient;
  EXPECT_EQ(r.sortie.substr(0, attendu.size()), attendu);
}

// Each refused entry: the error text, the prompt again on the same line, the
// rest of the line discarded (so "junk" after it is never read).
class ChoixRefuse : public testing::TestWithParam<const char*> {};

TEST_P(ChoixRefuse, ErrorThenPromptThenLineDiscarded) {
  const std::string entree = std::string(GetParam()) + " junk 2\n2 1\n" + kSuiteEntree;
  const auto r = lancer(donnees(kArticles, kClients), entree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie,
            kChoixInterface + kErreurChoix + kInviteInterface + kInterfaceClient + kInviteNumeroClient + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers.at("donnee/client.txt"), kClients);
  EXPECT_EQ(r.fichiers.at("donnee/articles.txt"), kArticles);
}

INSTANTIATE_TEST_SUITE_P(Demarrage, ChoixRefuse,
                         testing::Values("0", "3", "-1", "abc", "99999999999", "4294967298", "-4294967295"));

TEST(Demarrage, SeveralRefusalsThenCustomerNumberOnTheSameLine) {
  const auto r = lancer(donnees(kArticles, kClients), "0\n3\n-1\nabc\n99999999999\n2 1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoixInterface + e2e::fois(kErreurChoix + kInviteInterface, 5) + kInterfaceClient +
                          kInviteNumeroClient + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers.at("donnee/client.txt"), kClients);
}

// "2x": 2 is accepted and nothing is discarded, so "x" meets the customer
// number, which verifInt refuses with its own text.
TEST(Demarrage, RestOfTheLineAfterTheChoiceStaysInTheInput) {
  const auto r = lancer(donnees(kArticles, kClients), "2x\n1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoixInterface + kInterfaceClient + kInviteNumeroClient + kSuiteSortie);
  EXPECT_EQ(r.erreurs, kErreurEntier);
}

// "2 7": the 7 is the customer number; unknown, so the customer-number text.
TEST(Demarrage, NumberAfterTheChoiceIsTheCustomerNumber) {
  const auto r = lancer(donnees(kArticles, kClients), "2 7\n1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoixInterface + kInterfaceClient + kInviteNumeroClient + kSuiteSortie);
  EXPECT_EQ(r.erreurs, kErreurNumeroClient);
}

TEST(Demarrage, EmptyLinesAreNoAttempt) {
  const auto r = lancer(donnees(kArticles, kClients), "\n\n   \n\t\n2\n\n1\n" + kSuiteEntree);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoixInterface + kInterfaceClient + kInviteNumeroClient + kSuiteSortie);
  EXPECT_EQ(r.erreurs, "");
}

TEST(Demarrage, ManagerInterfaceWithMissingPasswordFileEndsWithoutMenu) {
  const auto r = lancer(donnees(kArticles, kClients), "1\nsecret\n12\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoixInterface + kInterfaceResponsable + kInviteMotDePasse + kFichierMdpIllisible);
  EXPECT_EQ(r.erreurs, kMdpAbsent);
  // Nothing loaded, nothing saved, no password file made.
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
  EXPECT_TRUE(r.autres.empty());
}

TEST(Demarrage, ManagerInterfaceChosenAfterARefusal) {
  const auto r = lancer(donnees(kArticles, kClients), "5\n1 secret\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kChoixInterface + kErreurChoix + kInviteInterface + kInterfaceResponsable + kInviteMotDePasse +
                          kFichierMdpIllisible);
  EXPECT_EQ(r.erreurs, kMdpAbsent);
}

TEST(Demarrage, EndOfInputAtTheFirstPrompt) {
  const auto r = lancer(donnees(kArticles, kClients), "");
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoixInterface);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
}

// The text is printed before the discard, which then meets the end.
TEST(Demarrage, EndOfInputInsideTheDiscardOfARefusedChoice) {
  const auto r = lancer(donnees(kArticles, kClients), "3 and no line feed");
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoixInterface + kErreurChoix);
  EXPECT_EQ(r.erreurs, "");
}

/* ==== Started where there is no donnee/ ==== */

// Writes the working directory's path to "repertoire" there, just before
// the program starts, for the test to know the path the program names.
void noterRepertoire() {
  char ici[PATH_MAX];
  if (getcwd(ici, sizeof ici) == nullptr) _exit(126);
  std::FILE* f = std::fopen("repertoire", "w");
  if (f == nullptr || std::fputs(ici, f) < 0 || std::fclose(f) != 0) _exit(126);
}

struct CasSansDonnee {
  const char* nom;
  e2e::Fichiers fichiers;  // the working directory's files, without donnee/
  std::vector<std::string> arguments;
  std::string entree;
  std::string sortie;
  std::string erreursApres;  // standard error after the start-up line (all of it with no line)
  bool ligne = true;         // whether the start-up line is written
};
void PrintTo(const CasSansDonnee& c, std::ostream* os) { *os << c.nom; }

class SansDonnee : public testing::TestWithParam<CasSansDonnee> {};

// The line names the working directory, on standard error before anything
// else; then the program goes on as ever. Nothing is created.
TEST_P(SansDonnee, OneLineNamingTheDirectoryThenAsAlways) {
  const CasSansDonnee& c = GetParam();
  e2e::Options options;
  options.sansDossierDonnee = true;
  options.preparer = noterRepertoire;
  options.arguments = c.arguments;
  const auto r = lancer(c.fichiers, c.entree, options);
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  ASSERT_EQ(r.fichiers.count("repertoire"), 1u);
  const std::string ligne =
      "drive : aucun répertoire donnee/ dans " + r.fichiers.at("repertoire") +
      " ; lancez drive depuis le répertoire qui le contient, ou drive --init pour y créer un magasin.\n";
  EXPECT_EQ(r.sortie, c.sortie);
  EXPECT_EQ(r.erreurs, (c.ligne ? ligne : "") + c.erreursApres);
  e2e::Fichiers apres = c.fichiers;
  apres["repertoire"] = r.fichiers.at("repertoire");
  EXPECT_EQ(r.fichiers, apres);
  EXPECT_TRUE(r.autres.empty());
}

// Both table files not loaded: each loader's text, then why.
const std::string kSansLesTables = chargementAbsent("donnee/articles.txt") + chargementAbsent("donnee/client.txt");
const std::string kDonneePasUnDossier = [] {
  const std::string fopen = "fopen: Not a directory\n", cause = "un élément du chemin n'est pas un répertoire";
  return fopen + refusLecture("donnee/articles.txt", cause) + fopen + refusLecture("donnee/client.txt", cause);
}();

INSTANTIATE_TEST_SUITE_P(Demarrage, SansDonnee,
                         testing::Values(CasSansDonnee{.nom = "CustomerInterface",
                                                       .fichiers = {},
                                                       .arguments = {},
                                                       .entree = "2\n1\n",
                                                       .sortie = kOuvertureClient,
                                                       .erreursApres = kSansLesTables + kErreurAucunClient},
                                         CasSansDonnee{.nom = "ManagerInterface",
                                                       .fichiers = {},
                                                       .arguments = {},
                                                       .entree = "1\nsecret\n",
                                                       .sortie = kChoixInterface + kInterfaceResponsable +
                                                                 kInviteMotDePasse + kFichierMdpIllisible,
                                                       .erreursApres = kMdpAbsentMagasinNeuf},
                                         CasSansDonnee{.nom = "EndOfInputAtTheFirstPrompt",
                                                       .fichiers = {},
                                                       .arguments = {},
                                                       .entree = "",
                                                       .sortie = kChoixInterface,
                                                       .erreursApres = ""},
                                         // A file named donnee is no directory either.
                                         CasSansDonnee{.nom = "DonneeIsAFile",
                                                       .fichiers = {{"donnee", "1 12.50 0\n"}},
                                                       .arguments = {},
                                                       .entree = "2\n1\n",
                                                       .sortie = kOuvertureClient,
                                                       .erreursApres = kDonneePasUnDossier + kErreurAucunClient},
                                         // An option answers without a word of it: it reads no file.
                                         CasSansDonnee{.nom = "VersionSaysNothingOfIt",
                                                       .fichiers = {},
                                                       .arguments = {"--version"},
                                                       .entree = "",
                                                       .sortie = "drive " DRIVE_VERSION "\n",
                                                       .erreursApres = "",
                                                       .ligne = false}),
                         [](const testing::TestParamInfo<CasSansDonnee>& i) { return std::string(i.param.nom); });

/* ==== Started with standard streams closed ==== */

// A visit of customer 1 that buys two of article 101 (a credit of 0.19),
// then checks out.
const std::string kVisite = "2\n1\n0\n1000\n1000\n3\n101\n2\n";
const std::string kCaisse = "9\n0\n";
const std::string kVerrouClients = "donnee/client.txt.lock";
constexpr double kDelai = 60.0;

struct CasFlotsFermes {
  const char* nom;
  std::vector<int> fermes;  // the standard descriptors closed at the start
};
void PrintTo(const CasFlotsFermes& c, std::ostream* os) { *os << c.nom; }

bool ferme(const CasFlotsFermes& c, int fd) {
  return std::find(c.fermes.begin(), c.fermes.end(), fd) != c.fermes.end();
}

class FlotsFermes : public testing::TestWithParam<CasFlotsFermes> {};

// The visit runs twice at once, each in its own shop, with its streams open
// and with some of them closed. Each checkout's save finds the customer
// file's lock held elsewhere: it waits, says so after a second (standard
// output flushed first), fails after its wait (shortened) and asks whether to
// try again; the lock let go, 1 saves. A stream closed at the start lends
// its number to no lock or data file, which would take what is written
// there: both shops end byte for byte alike, the lock empty, and the
// streams left open carry the same words.
TEST_P(FlotsFermes, ALockOrADataFileNeverTakesWhatAClosedStreamWas) {
  const CasFlotsFermes& c = GetParam();
  const e2e::DossierTemporaire ouverts({.fichiers = donnees(kArticles, kClients)});
  const e2e::DossierTemporaire fermes({.fichiers = donnees(kArticles, kClients)});
  e2e::Groupe g({.environnement = {e2e::kAttenteVerrouCourte}});
  const std::size_t o = g.lancer(ouverts.chemin(), kVisite);
  const std::size_t f = g.lancer(fermes.chemin(), kVisite, c.fermes);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  {
    const e2e::DetenteurVerrou autreOuverts(ouverts.chemin() / kVerrouClients);
    const e2e::DetenteurVerrou autreFermes(fermes.chemin() / kVerrouClients);
    g.donner(o, kCaisse);
    g.donner(f, kCaisse);
    ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();  // at the question, past the wait
  }
  g.liberer({{o, "1\n"}, {f, "1\n"}});
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();

  const e2e::Issue& avec = g.issue(o);
  EXPECT_EQ(avec.statut, 0);
  EXPECT_TRUE(avec.sortie.ends_with(kPaye + kQuestionReessayer + kAuRevoir)) << avec.sortie;
  EXPECT_EQ(avec.erreurs, attenteVerrou("donnee/client.txt") + "fopen: Resource temporarily unavailable\n" +
                              echecVisite(kCauseVerrouPris));
  const e2e::Issue& sans = g.issue(f);
  EXPECT_EQ(sans.statut, avec.statut);
  EXPECT_EQ(sans.sortie, ferme(c, 1) ? "" : avec.sortie);
  EXPECT_EQ(sans.erreurs, ferme(c, 2) ? "" : avec.erreurs);

  for (const e2e::DossierTemporaire* d : {&ouverts, &fermes}) {
    const e2e::Contenu contenu = d->contenu();
    EXPECT_EQ(contenu.fichiers, donnees(kArticles, "1 12.69 0\n"));
    EXPECT_EQ(contenu.verrous, (e2e::Fichiers{{kVerrouClients, ""}}));
    EXPECT_TRUE(contenu.autres.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Demarrage, FlotsFermes,
                         testing::Values(CasFlotsFermes{.nom = "OutputAndErrorClosed", .fermes = {1, 2}},
                                         CasFlotsFermes{.nom = "OutputClosed", .fermes = {1}},
                                         CasFlotsFermes{.nom = "ErrorClosed", .fermes = {2}}),
                         [](const testing::TestParamInfo<CasFlotsFermes>& i) { return std::string(i.param.nom); });

// With standard input closed, the first read meets the end of input: the
// dialogue ends at once with status 0, no file touched.
TEST(Demarrage, ClosedStandardInputIsTheEndOfInputAtOnce) {
  e2e::Options options;
  options.fermes = {0};
  const auto r = lancer(donnees(kArticles, kClients), "", options);
  EXPECT_EQ(r.statut, 0);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.sortie, kChoixInterface);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, donnees(kArticles, kClients));
  EXPECT_TRUE(r.verrous.empty());
  EXPECT_TRUE(r.autres.empty());
}

}  // namespace
