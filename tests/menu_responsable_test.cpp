// The manager session: its menu, the refused choices, the dispatch of a
// choice whose answer shares its line, and the final saves of option 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
using e2e::lancer;

const std::string kArticles = "\t 101\t  1.00\t 2.00\t 3.00\n\t 102\t  0.50\t 1.25\t 9.99\n";
const std::string kClients = "1 12.50 0\n7 2.50 1\n";
const std::string kChoixInvalide = "Veuillez entrer un choix valide : ";

TEST(MenuResponsable, QuitAtOnceRewritesBothFilesInTheWritersFormat) {
  const auto r = lancer(fichiers("101 1.5 2 3.25\n102\n0.333 1 1\n", "1 12.5 0\n2   3.14159 7"), entree("12\n"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, debut() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers,
            fichiers("\t 101\t  1.50\t 2.00\t 3.25\n\t 102\t  0.33\t 1.00\t 1.00\n", "1 12.50 0\n2 3.14 7\n"));
  EXPECT_TRUE(r.autres.empty());
}

// Each refused answer drops its whole line, prints the menu again and the
// refusal text, without "Vous choisissez: ".
TEST(MenuResponsable, RefusedChoicesReprintTheMenu) {
  struct Cas {
    const char* entree;
    int refus;
  };
  const std::vector<Cas> cas = {
      {.entree = "13\n", .refus = 1},    {.entree = "-1\n", .refus = 1},          {.entree = "abc\n", .refus = 1},
      {.entree = "13 12\n", .refus = 1}, {.entree = "99999999999\n", .refus = 1}, {.entree = "x\n-3\n", .refus = 2},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.entree);
    const auto r = lancer(fichiers(kArticles, kClients), entree(std::string(c.entree) + "12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + e2e::fois(affichageMenu() + kChoixInvalide, c.refus) + fin());
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, fichiers(kArticles, kClients));
  }
}

TEST(MenuResponsable, ZeroIsAcceptedThenRefusedByTheSession) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("0\n0\n12\n"));
  EXPECT_EQ(r.sortie, debut() + "Veuillez entrer un choix valide ! \n" + menu() +
                          "Veuillez entrer un choix valide ! \n" + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
}

TEST(MenuResponsable, AnswerOnTheChoiceLineFeedsTheOption) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("3 7\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionRechercheClient + kEnteteClients + "\t 7\t\t 2.50\t\t 1\n\n" + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
}

TEST(MenuResponsable, PasswordAndFirstChoiceOnOneLine) {
  const auto r = lancer(fichiers(kArticles, kClients), "1\n" + motDePasse() + " 12\n");
  EXPECT_EQ(r.sortie, debut() + fin());
  EXPECT_EQ(r.fichiers, fichiers(kArticles, kClients));
}

TEST(MenuResponsable, CatalogueListing) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("1\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kEnteteListeArticles +
                          "\t 101\t  1.00\t  2.00\t  3.00\n\n"
                          "\t 102\t  0.50\t  1.25\t  9.99\n\n" +
                          menu() + fin());
}

// Leaving without option 12 (end of input) writes nothing. Through a pipe
// it says nothing of the change it throws away, as it always has: what a
// script sends, it knows (at a terminal a word says it: the scenario perte
// of terminal/).
TEST(MenuResponsable, EndOfInputSavesNothing) {
  const std::string articles = "101 1.5 2 3.25\n";
  const std::string clients = "1 12.5 0\n";
  const auto r = lancer(fichiers(articles, clients), entree("8\n5\n"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(articles, clients));
}

TEST(MenuResponsable, MissingDataFilesGiveEmptyTablesAndEmptyFiles) {
  const auto r = lancer(fichiers(std::nullopt, std::nullopt), entree("1\n4\n2\n101\n12\n"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, debut() + kEnteteListeArticles + menu() + kEnteteListeClients + kFinListeClients + menu() +
                          kQuestionRechercheArticle + kArticleIntrouvable + menu() + fin());
  EXPECT_EQ(r.erreurs, chargementAbsent("donnee/articles.txt") + chargementAbsent("donnee/client.txt"));
  EXPECT_EQ(r.fichiers, fichiers("", ""));
}

// A save that cannot be written prints its saver's error instead of its
// success line; the other save still comes, then the menu again instead of
// the goodbye (the input ends there). The path is made a directory, which
// stops root too; its load fails first.
TEST(MenuResponsable, FailedSaveIsNotReportedAsDone) {
  struct Cas {
    std::vector<std::string> dossiers;
    bool articlesSauves, clientsSauves;
    std::string erreurs;
  };
  const std::string fa = "donnee/articles.txt", fc = "donnee/client.txt";
  const auto chargement = [](const std::string& f) {
    return "fopen: Is a directory\n" + refusLecture(f, kCauseRepertoire);
  };
  const std::string articles = "\n Problème ouverture ficher\n" + echecSauvegarde(fa, kCauseRepertoire);
  const std::string clients = "fopen: Is a directory\n" + echecSauvegarde(fc, kCauseRepertoire);
  const std::vector<Cas> cas = {
      {.dossiers = {fa}, .articlesSauves = false, .clientsSauves = true, .erreurs = chargement(fa) + articles},
      {.dossiers = {fc}, .articlesSauves = true, .clientsSauves = false, .erreurs = chargement(fc) + clients},
      {.dossiers = {fa, fc},
       .articlesSauves = false,
       .clientsSauves = false,
       .erreurs = chargement(fa) + chargement(fc) + articles + clients},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.dossiers.back());
    e2e::Options options;
    options.dossiers = c.dossiers;
    e2e::Fichiers avant = fichiers(kArticles, kClients);
    for (const auto& d : c.dossiers) avant.erase(d);
    const auto r = lancer(avant, entree("12\n"), options);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + fin(c.articlesSauves, c.clientsSauves));
    EXPECT_EQ(r.erreurs, c.erreurs);
    EXPECT_EQ(r.fichiers, avant);
    std::vector<std::string> attendus;
    for (const auto& d : c.dossiers) attendus.push_back(d + "/");
    std::vector<std::string> autres = r.autres;
    std::sort(autres.begin(), autres.end());
    EXPECT_EQ(autres, attendus);
  }
}

}  // namespace
