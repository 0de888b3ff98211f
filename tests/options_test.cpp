// The command line: exactly one "-h", "--help" or "--version" answers and
// exits 0, or 1 when the answer cannot be written; any other argument, or
// any extra one, is a usage error (the argument named, a pointer to
// --help, status 2); none starts the interface dialogue. "--init" is
// covered in initialisation_test.cpp, "--mot-de-passe" in
// mot_de_passe_perdu_test.cpp.
//
// Every case runs on a full donnee/ and with input that, were the dialogue
// to start, would play a customer session to its save: so a case that
// answers the command line shows that nothing was read, nothing printed
// besides its answer, and no file touched (no save lock appears either).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/dossier.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;

const std::string kUsage =
    "Utilisation : drive\n"
    "              drive --init\n"
    "              drive --mot-de-passe\n"
    "              drive -h | --help\n"
    "              drive --version\n"
    "\n"
    "Console d'un magasin drive. Au démarrage, on choisit l'interface :\n"
    "  1. Interface 'responsable' : derrière un mot de passe, la gestion du\n"
    "     catalogue des articles et du fichier des clients ;\n"
    "  2. Interface 'Client'      : un client inscrit remplit son panier, qui\n"
    "     crédite sa cagnotte de fidélité, puis paie.\n"
    "\n"
    "Le programme travaille sur le dossier donnee/ du répertoire courant\n"
    "(./donnee) : articles.txt, client.txt et mdp.txt.\n"
    "\n"
    "Options :\n"
    "  --init      crée un magasin vide dans le répertoire courant : donnee/,\n"
    "              ses trois fichiers et le mot de passe du responsable,\n"
    "              demandé deux fois\n"
    "  --mot-de-passe\n"
    "              donne un nouveau mot de passe au responsable du magasin du\n"
    "              répertoire courant, sans l'ancien (mot de passe perdu ou\n"
    "              oublié), demandé deux fois ; réservé au propriétaire de\n"
    "              donnee/mdp.txt (de donnee/ sans ce fichier) et à root\n"
    "  -h, --help  affiche cette aide et termine\n"
    "  --version   affiche la version et termine\n"
    "\n"
    "Code de sortie : 0, sauf quand un signal termine le programme ;\n"
    "1 quand --init n'a pas créé le magasin, quand --mot-de-passe n'a pas\n"
    "enregistré le mot de passe, ou quand l'aide ou la version n'a pas pu\n"
    "être écrite ; 2 quand la ligne de commande est incorrecte.\n"
    "\n"
    "Le manuel, man drive, explique les deux menus.\n";

// A usage error names the argument refused, then points to the usage.
std::string refus(const std::string& quoi, const std::string& argument) {
  return "drive : " + quoi + " « " + argument + " »\nSaisissez « drive --help » pour la liste des options.\n";
}
std::string inconnue(const std::string& option) { return refus("option inconnue", option); }
std::string enTrop(const std::string& argument) { return refus("argument en trop", argument); }

// The version comes from the build, as the program's does.
const std::string kVersion = "drive " DRIVE_VERSION "\n";

const e2e::Fichiers kDonnees = donnees("\t 101\t  1.00\t 1.50\t 0.95\n", "1 12.50 0\n", "gulyh 3");
// Customer 1, no budget, volume 10, load 20, quit, no deduction: a session
// that saves client.txt.
const std::string kSession = "2\n1\n0\n10\n20\n9\n0\n";

struct CasLigne {
  const char* nom;
  std::vector<std::string> arguments;
  int statut;
  std::string sortie;
  std::string erreurs;
};
// Test names and failures show the case by its name.
void PrintTo(const CasLigne& c, std::ostream* os) { *os << c.nom; }

class LigneDeCommande : public testing::TestWithParam<CasLigne> {};

TEST_P(LigneDeCommande, AnswersWithoutDialogueNorFiles) {
  const CasLigne& c = GetParam();
  e2e::Options options;
  options.arguments = c.arguments;
  const auto r = lancer(kDonnees, kSession, options);
  EXPECT_FALSE(r.delaiDepasse);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.statut, c.statut);
  EXPECT_EQ(r.sortie, c.sortie);
  EXPECT_EQ(r.erreurs, c.erreurs);
  EXPECT_EQ(r.fichiers, kDonnees);
  EXPECT_TRUE(r.verrous.empty());
  EXPECT_TRUE(r.autres.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, LigneDeCommande,
    testing::Values(
        CasLigne{.nom = "Help", .arguments = {"--help"}, .statut = 0, .sortie = kUsage, .erreurs = ""},
        CasLigne{.nom = "ShortHelp", .arguments = {"-h"}, .statut = 0, .sortie = kUsage, .erreurs = ""},
        CasLigne{.nom = "Version", .arguments = {"--version"}, .statut = 0, .sortie = kVersion, .erreurs = ""},
        // Options it does not know, short or long, and plain words.
        CasLigne{.nom = "UnknownLongOption",
                 .arguments = {"--frobnicate"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = inconnue("--frobnicate")},
        CasLigne{.nom = "ShortOption", .arguments = {"-x"}, .statut = 2, .sortie = "", .erreurs = inconnue("-x")},
        CasLigne{
            .nom = "ShortHelpTwiceInOne", .arguments = {"-hh"}, .statut = 2, .sortie = "", .erreurs = inconnue("-hh")},
        CasLigne{
            .nom = "UpperCaseShortHelp", .arguments = {"-H"}, .statut = 2, .sortie = "", .erreurs = inconnue("-H")},
        CasLigne{.nom = "ShortVersion", .arguments = {"-v"}, .statut = 2, .sortie = "", .erreurs = inconnue("-v")},
        CasLigne{.nom = "Word", .arguments = {"foo"}, .statut = 2, .sortie = "", .erreurs = enTrop("foo")},
        CasLigne{.nom = "EmptyArgument", .arguments = {""}, .statut = 2, .sortie = "", .erreurs = enTrop("")},
        CasLigne{.nom = "Dash", .arguments = {"-"}, .statut = 2, .sortie = "", .erreurs = enTrop("-")},
        CasLigne{.nom = "DoubleDash", .arguments = {"--"}, .statut = 2, .sortie = "", .erreurs = inconnue("--")},
        // Only the exact spelling: no abbreviation, no other case, no value.
        CasLigne{
            .nom = "AbbreviatedHelp", .arguments = {"--hel"}, .statut = 2, .sortie = "", .erreurs = inconnue("--hel")},
        CasLigne{
            .nom = "UpperCaseHelp", .arguments = {"--HELP"}, .statut = 2, .sortie = "", .erreurs = inconnue("--HELP")},
        CasLigne{.nom = "HelpWithAValue",
                 .arguments = {"--help=1"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = inconnue("--help=1")},
        CasLigne{.nom = "LongerThanVersion",
                 .arguments = {"--versions"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = inconnue("--versions")},
        // Exactly one argument: a second one, even a valid option, is an error.
        CasLigne{.nom = "HelpThenVersion",
                 .arguments = {"--help", "--version"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("--version")},
        CasLigne{.nom = "VersionThenHelp",
                 .arguments = {"--version", "--help"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("--help")},
        CasLigne{.nom = "HelpTwice",
                 .arguments = {"--help", "--help"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("--help")},
        CasLigne{.nom = "ShortHelpThenVersion",
                 .arguments = {"-h", "--version"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("--version")},
        CasLigne{.nom = "HelpThenWord",
                 .arguments = {"--help", "extra"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("extra")},
        CasLigne{
            .nom = "WordThenHelp", .arguments = {"foo", "--help"}, .statut = 2, .sortie = "", .erreurs = enTrop("foo")},
        CasLigne{.nom = "VersionThenEmpty",
                 .arguments = {"--version", ""},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("")},
        CasLigne{.nom = "InitThenWord",
                 .arguments = {"--init", "extra"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("extra")},
        CasLigne{
            .nom = "AbbreviatedInit", .arguments = {"--ini"}, .statut = 2, .sortie = "", .erreurs = inconnue("--ini")},
        CasLigne{.nom = "MotDePasseThenWord",
                 .arguments = {"--mot-de-passe", "extra"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = enTrop("extra")},
        CasLigne{.nom = "AbbreviatedMotDePasse",
                 .arguments = {"--mot-de-pass"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = inconnue("--mot-de-pass")},
        // Only the first argument refused is named.
        CasLigne{.nom = "UnknownThenWord",
                 .arguments = {"--bogus", "extra"},
                 .statut = 2,
                 .sortie = "",
                 .erreurs = inconnue("--bogus")}),
    [](const testing::TestParamInfo<CasLigne>& i) { return std::string(i.param.nom); });

// An answer that cannot be written is not a success: as GNU programs do,
// the reason goes to standard error, in French, and the status is 1. Run through the
// shell, which redirects standard output to where writing fails.
struct CasEcriture {
  const char* nom;
  const char* option;
  const char* redirection;
  const char* raison;
};
void PrintTo(const CasEcriture& c, std::ostream* os) { *os << c.nom; }

class ReponseNonEcrite : public testing::TestWithParam<CasEcriture> {};

TEST_P(ReponseNonEcrite, ExitsOneWithTheReasonOnStandardError) {
  const CasEcriture& c = GetParam();
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const e2e::DossierTemporaire d;
  for (const auto& [chemin, contenu] : kDonnees) d.ecrire(chemin, contenu);
  d.ecrire("entree", kSession);
  std::string commande = "'";
  commande += e2e::programme() + "' " + c.option + " < entree " + c.redirection + " 2> erreurs";
  const int etat = std::system(commande.c_str());
  ASSERT_TRUE(WIFEXITED(etat)) << commande;
  EXPECT_EQ(WEXITSTATUS(etat), 1);
  EXPECT_EQ(d.lire("erreurs"), std::string("drive : erreur d'écriture sur la sortie standard : ") + c.raison + "\n");
  for (const auto& [chemin, contenu] : kDonnees) EXPECT_EQ(d.lire(chemin), contenu) << chemin;
  EXPECT_FALSE(std::filesystem::exists(d.chemin() / "donnee" / "client.txt.lock"));
}

INSTANTIATE_TEST_SUITE_P(Options, ReponseNonEcrite,
                         testing::Values(CasEcriture{.nom = "HelpToAFullDisk",
                                                     .option = "--help",
                                                     .redirection = "> /dev/full",
                                                     .raison = "plus de place sur le disque"},
                                         CasEcriture{.nom = "ShortHelpToAFullDisk",
                                                     .option = "-h",
                                                     .redirection = "> /dev/full",
                                                     .raison = "plus de place sur le disque"},
                                         CasEcriture{.nom = "VersionToAFullDisk",
                                                     .option = "--version",
                                                     .redirection = "> /dev/full",
                                                     .raison = "plus de place sur le disque"},
                                         CasEcriture{.nom = "HelpToAClosedOutput",
                                                     .option = "--help",
                                                     .redirection = ">&-",
                                                     .raison = "la sortie est fermée"},
                                         CasEcriture{.nom = "VersionToAClosedOutput",
                                                     .option = "--version",
                                                     .redirection = ">&-",
                                                     .raison = "la sortie est fermée"}),
                         [](const testing::TestParamInfo<CasEcriture>& i) { return std::string(i.param.nom); });

// Without an argument nothing comes before the interface dialogue, which
// reads the input as it always has.
TEST(Options, NoArgumentStartsTheDialogue) {
  const auto r = lancer(kDonnees, "");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, e2e::textes::kChoixInterface);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, kDonnees);
}

TEST(Options, NoArgumentPlaysTheSession) {
  using namespace e2e::textes;
  const auto r = lancer(kDonnees, kSession);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, kOuvertureClient + kInviteNumeroClient + kQuestionBudget + kInviteVolume + kInviteCharge +
                          kMenuClient + finVide("12.50"));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers.at("donnee/client.txt"), "1 12.50 0\n");
}

}  // namespace
