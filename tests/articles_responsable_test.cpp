// Article administration from the manager menu: look-up (2), addition (5),
// deletion (6) and change (7), seen through the listing (1) and the article
// file written by option 12.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
using e2e::lancer;

// The numbers are held as the text the program prints, so an expected screen or file is built by
// joining strings and no rounding in the test can hide a difference. A row typed as 1.5 must
// therefore be written here as "1.50".
struct Article {
  int ref;
  std::string poids, volume, prix;  // as printed, two decimals
};

// Builds the article file both ways round: as the content a session starts from and as the content
// expected after it. The spacing must match to the character, with two spaces before the weight
// and one before the volume and the price. Rows come out in the order of the vector, so each
// comparison checks the order too.
std::string enFichier(const std::vector<Article>& articles) {
  std::string s;
  for (const auto& a : articles)
    s += "\t " + std::to_string(a.ref) + "\t  " + a.poids + "\t " + a.volume + "\t " + a.prix + "\n";
  return s;
}

// The listing is spaced differently from the file: two spaces before the weight, volume and price,
// and a blank line after each row. With no article it is the header alone, which
// DeleteTheOnlyArticle relies on.
std::string liste(const std::vector<Article>& articles) {
  std::string s = kEnteteListeArticles;
  for (const auto& a : articles)
    s += "\t " + std::to_string(a.ref) + "\t  " + a.poids + "\t  " + a.volume + "\t  " + a.prix + "\n\n";
  return s;
}

// The answer to a look-up has its own header and a third spacing, with two spaces before the price
// only, so it cannot be built from a row of the listing or of the file.
std::string fiche(const Article& a) {
  return "\t Ref\t Poids\t Volume\t Prix\n\t " + std::to_string(a.ref) + "\t " + a.poids + "\t " + a.volume + "\t  " +
         a.prix + "\n\n";
}

// Within each of these rows the weight, volume and price all differ, so two columns swapped on
// screen or in the file make a comparison fail.
const Article k101{.ref = 101, .poids = "1.00", .volume = "2.00", .prix = "3.00"};
const Article k102{.ref = 102, .poids = "0.50", .volume = "1.25", .prix = "9.99"};
const Article k103{.ref = 103, .poids = "2.00", .volume = "0.75", .prix = "4.50"};
// Must stay below the three articles: objects at namespace scope are initialised in the order they
// are defined, and this one copies them.
const std::vector<Article> kTrois = {k101, k102, k103};
const std::string kClients = "1 12.50 0\n";

// Unlike the other refusals below, this one has no space after the tab. The texts are compared
// exactly, so it cannot share a constant with them.
const std::string kERecherche = "\tEntrez une référence valide\n";

const std::string kERef = "\t Veuillez entrer une référence valide.\n";
const std::string kEPoids = "\t Veuillez entrer un poids valide.\n";
const std::string kEVolume = "\t Veuillez entrer un volume valide.\n";
const std::string kEPrix = "\t Veuillez entrer un prix valide.\n";

const std::string kQSupprimer = "\t Quelle est la référence de l'article que vous voulez supprimer ?\n";
const std::string kESupprimer = "\t Veuillez entrer une référence valide.\n";

const std::string kQModifier = "\t Quelle est la référence de l'article que vous voulez modifier ?\n";
const std::string kEModifier = "\t Veuillez entrer une référence correcte !\n";
const std::string kQNouveauPoids = "\t Quel est le nouveau poids à entrer ?\n";
const std::string kENouveauPoids = "\t Veuillez entrer un poids correct !\n";
const std::string kQNouveauVolume = "\t Quel est le nouveau volume à entrer ?\n";
const std::string kENouveauVolume = "\t Veuillez entrer un volume correct !\n";
const std::string kQNouveauPrix = "\t Quel est le nouveau prix à entrer ?\n";
const std::string kENouveauPrix = "\t Veuillez entrer un prix correct !\n";
// The output of a change whose four answers are all accepted at once: the questions in the order
// they are asked, with no refusal between them. As a copy of the strings above, it has to be
// defined after them.
const std::string kModifComplet = kQModifier + kQNouveauPoids + kQNouveauVolume + kQNouveauPrix;

const std::string kNonTrouve = "\t Article non trouvé.\n";

// References 1 to 100, all at 1.00.
std::vector<Article> tablePleine() {
  // One hundred rows is the size at which AddToAFullTable expects an addition to be refused;
  // AddAfterFreeingARowOfAFullTable shows that 99 rows leave room for one more.
  std::vector<Article> t;
  for (int i = 1; i <= 100; ++i) t.push_back({.ref = i, .poids = "1.00", .volume = "1.00", .prix = "1.00"});
  return t;
}

TEST(ArticlesResponsable, LookUp) {
  struct Cas {
    std::string reponses;
    std::string sortie;
  };
  // An unknown reference such as 104 ends the look-up with a message, whereas 0, -3 and text are
  // refused and read again. "abc def" gives one refusal, not two: the whole line is dropped with
  // its first word.
  const std::vector<Cas> cas = {
      {.reponses = "102\n", .sortie = fiche(k102)},
      {.reponses = "101\n", .sortie = fiche(k101)},
      {.reponses = "103\n", .sortie = fiche(k103)},
      {.reponses = "104\n", .sortie = kArticleIntrouvable},
      {.reponses = "0\n-3\nabc def\n103\n", .sortie = kERecherche + kERecherche + kERecherche + fiche(k103)},
  };
  for (const auto& c : cas) {
    // Names the case in a failure message. The checks are EXPECT, not ASSERT, so one failing case
    // does not stop those after it.
    SCOPED_TRACE(c.reponses);
    const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("2\n" + c.reponses + "12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + kQuestionRechercheArticle + c.sortie + menu() + fin());
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, fichiers(enFichier(kTrois), kClients));
  }
}

// A new article is the last row of the listing; the file holds it after 12.
TEST(ArticlesResponsable, AddListsTheNewArticleLast) {
  const Article nouveau{.ref = 104, .poids = "1.50", .volume = "2.00", .prix = "0.01"};
  // Option 1 comes before 12, so the new row is seen in the listing before the save, and then in
  // the file.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("5\n104\n1.5\n2\n0.01\n1\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionsNouvelArticle + menu() + liste({k101, k102, k103, nouveau}) + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(enFichier({k101, k102, k103, nouveau}), kClients));
}

TEST(ArticlesResponsable, AddRefusesZeroAndNegativeValues) {
  // The answers fall as follows: 0, -1 and abc are refused as references, then 104 is taken; 0, -2
  // and x as weights, then 0.01; 0 and 0.0 as volumes, then 3; 0 as a price, then 0.5. A refusal
  // repeats neither the question nor the answers already given.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients),
                        entree("5\n0\n-1\nabc\n104\n0\n-2\nx\n0.01\n0\n0.0\n3\n0\n0.5\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionRefArticle + kERef + kERef + kERef + kQuestionPoidsArticle + kEPoids +
                          kEPoids + kEPoids + kQuestionVolumeArticle + kEVolume + kEVolume + kQuestionPrixArticle +
                          kEPrix + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers,
            fichiers(enFichier({k101, k102, k103, {.ref = 104, .poids = "0.01", .volume = "3.00", .prix = "0.50"}}),
                     kClients));
}

// The weight question is answered from the reference's line.
TEST(ArticlesResponsable, AddWithReferenceAndWeightOnOneLine) {
  // After an accepted number the rest of the line stays in the input, so 3.5 answers the weight
  // question, which is still printed. The first 12 is a reference; the last one is the menu
  // choice. The new row goes last although 12 is below 101: the table is not sorted.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("5\n12 3.5\n2\n4\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionsNouvelArticle + menu() + fin());
  EXPECT_EQ(r.fichiers,
            fichiers(enFichier({k101, k102, k103, {.ref = 12, .poids = "3.50", .volume = "2.00", .prix = "4.00"}}),
                     kClients));
}

TEST(ArticlesResponsable, AddExistingReferenceAsksOnlyTheReference) {
  // The 12 right after the reference must reach the menu. If the weight were still asked, it would
  // be taken as that answer and the session would not end as expected.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("5\n102\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionRefArticle + menu() + fin());
  EXPECT_EQ(r.erreurs, kArticleDejaExistant);
  EXPECT_EQ(r.fichiers, fichiers(enFichier(kTrois), kClients));
}

// A full table: the whole dialogue first, then "Tableau plein !" whatever
// the reference.
TEST(ArticlesResponsable, AddToAFullTable) {
  struct Cas {
    std::string reponses;
    std::string dialogue;
  };
  // 500 is free, so all four questions are asked; 50 is already in the table, so the dialogue
  // stops at the reference. Even then the message is the one for a full table, not the one for an
  // existing article.
  const std::vector<Cas> cas = {
      {.reponses = "500\n1\n1\n1\n", .dialogue = kQuestionsNouvelArticle},
      {.reponses = "50\n", .dialogue = kQuestionRefArticle},
  };
  const std::string plein = enFichier(tablePleine());
  for (const auto& c : cas) {
    SCOPED_TRACE(c.reponses);
    const auto r = lancer(fichiers(plein, kClients), entree("5\n" + c.reponses + "12\n"));
    EXPECT_EQ(r.sortie, debut() + c.dialogue + menu() + fin());
    EXPECT_EQ(r.erreurs, kTableauPlein);
    EXPECT_EQ(r.fichiers, fichiers(plein, kClients));
  }
}

TEST(ArticlesResponsable, AddAfterFreeingARowOfAFullTable) {
  std::vector<Article> apres = tablePleine();
  // Reference 1 is the first row, so the expected file runs from 2 to 100 and then 500: the rows
  // after the deleted one keep their order, and the addition goes to the end rather than into the
  // freed place.
  apres.erase(apres.begin());
  apres.push_back({.ref = 500, .poids = "1.00", .volume = "2.00", .prix = "3.00"});
  const auto r = lancer(fichiers(enFichier(tablePleine()), kClients), entree("6\n1\n5\n500\n1\n2\n3\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQSupprimer + menu() + kQuestionsNouvelArticle + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(enFichier(apres), kClients));
}

// The table of a missing file is taken as empty: the new article is row 0.
TEST(ArticlesResponsable, AddToATableWhoseLoadFailed) {
  const Article nouveau{.ref = 104, .poids = "1.00", .volume = "2.00", .prix = "3.00"};
  // std::nullopt stands for an article file that does not exist. The failed load is reported, yet
  // the session goes on, and option 12 creates the file.
  const auto r = lancer(fichiers(std::nullopt, kClients), entree("5\n104\n1\n2\n3\n1\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionsNouvelArticle + menu() + liste({nouveau}) + menu() + fin());
  EXPECT_EQ(r.erreurs, chargementAbsent("donnee/articles.txt"));
  EXPECT_EQ(r.fichiers, fichiers(enFichier({nouveau}), kClients));
}

TEST(ArticlesResponsable, DeleteKeepsTheOrderOfTheOthers) {
  struct Cas {
    int ref;
    std::vector<Article> reste;
  };
  // The first, middle and last rows are each deleted in turn, since closing the gap differs at the
  // ends of the table.
  const std::vector<Cas> cas = {
      {.ref = 101, .reste = {k102, k103}},
      {.ref = 102, .reste = {k101, k103}},
      {.ref = 103, .reste = {k101, k102}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.ref);
    const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("6\n" + std::to_string(c.ref) + "\n1\n12\n"));
    EXPECT_EQ(r.sortie, debut() + kQSupprimer + menu() + liste(c.reste) + menu() + fin());
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, fichiers(enFichier(c.reste), kClients));
  }
}

TEST(ArticlesResponsable, DeleteTheOnlyArticle) {
  const auto r = lancer(fichiers(enFichier({k101}), kClients), entree("6\n101\n1\n2\n101\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQSupprimer + menu() + liste({}) + menu() + kQuestionRechercheArticle +
                          kArticleIntrouvable + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers("", kClients));
}

TEST(ArticlesResponsable, DeleteUnknownReference) {
  // 0 and abc are refused and read again, but 999 is a valid number that no row has: it ends the
  // operation with kNonTrouve among the errors. A look-up of an unknown reference answers in the
  // normal output instead.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("6\n0\nabc\n999\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQSupprimer + kESupprimer + kESupprimer + menu() + fin());
  EXPECT_EQ(r.erreurs, kNonTrouve);
  EXPECT_EQ(r.fichiers, fichiers(enFichier(kTrois), kClients));
}

TEST(ArticlesResponsable, ModifyChangesOnlyThatRow) {
  // The second 7 is the new price, not a menu choice. The look-up of 102 that follows shows the
  // change in the table before it is saved.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("7\n102\n5\n6.5\n7\n2\n102\n12\n"));
  const Article modifie{.ref = 102, .poids = "5.00", .volume = "6.50", .prix = "7.00"};
  EXPECT_EQ(r.sortie, debut() + kModifComplet + menu() + kQuestionRechercheArticle + fiche(modifie) + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(enFichier({k101, modifie, k103}), kClients));
}

// All four questions come before the look-up.
TEST(ArticlesResponsable, ModifyUnknownReferenceAsksEverythingFirst) {
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("7\n999\n5\n6\n7\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kModifComplet + menu() + fin());
  EXPECT_EQ(r.erreurs, kNonTrouve);
  EXPECT_EQ(r.fichiers, fichiers(enFichier(kTrois), kClients));

  // Nothing is told before the last answer.
  const auto coupe = lancer(fichiers(enFichier(kTrois), kClients), entree("7\n999\n5\n6\n"));
  // The input ends after the volume, so the price question is printed but gets no answer, and no
  // menu follows it.
  EXPECT_EQ(coupe.sortie, debut() + kModifComplet);
  EXPECT_EQ(coupe.erreurs, "");
}

TEST(ArticlesResponsable, ModifyRefusesZeroEverywhere) {
  // Each question first gets a 0, and the price a -1 as well, hence two price refusals. The values
  // kept are 101, 4, 5 and 6.
  const auto r = lancer(fichiers(enFichier(kTrois), kClients), entree("7\n0\n101\n0\n4\n0\n5\n0\n-1\n6\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQModifier + kEModifier + kQNouveauPoids + kENouveauPoids + kQNouveauVolume +
                          kENouveauVolume + kQNouveauPrix + kENouveauPrix + kENouveauPrix + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(
      r.fichiers,
      fichiers(enFichier({{.ref = 101, .poids = "4.00", .volume = "5.00", .prix = "6.00"}, k102, k103}), kClients));
}

// A reference that the file holds twice: every operation acts on its first
// row.
TEST(ArticlesResponsable, DuplicatedReferenceActsOnTheFirstRow) {
  const Article premier{.ref = 101, .poids = "1.00", .volume = "1.00", .prix = "1.00"};
  const Article second{.ref = 101, .poids = "2.00", .volume = "2.00", .prix = "2.00"};
  // The two rows with reference 101 have different values and k102 stands between them, so the
  // result tells which of the two was touched.
  const std::string avant = enFichier({premier, k102, second});
  struct Cas {
    std::string entree;
    std::string dialogue;
    std::string erreurs;
    std::vector<Article> apres;
  };
  // Deleting 101 leaves the second row in place, still under that reference. The cases stop before
  // the save, as the loop adds the final 12.
  const std::vector<Cas> cas = {
      {.entree = "2\n101\n",
       .dialogue = kQuestionRechercheArticle + fiche(premier),
       .erreurs = "",
       .apres = {premier, k102, second}},
      {.entree = "6\n101\n", .dialogue = kQSupprimer, .erreurs = "", .apres = {k102, second}},
      {.entree = "7\n101\n9\n9\n9\n",
       .dialogue = kModifComplet,
       .erreurs = "",
       .apres = {{.ref = 101, .poids = "9.00", .volume = "9.00", .prix = "9.00"}, k102, second}},
      {.entree = "5\n101\n",
       .dialogue = kQuestionRefArticle,
       .erreurs = kArticleDejaExistant,
       .apres = {premier, k102, second}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.entree);
    const auto r = lancer(fichiers(avant, kClients), entree(c.entree + "12\n"));
    EXPECT_EQ(r.sortie, debut() + c.dialogue + menu() + fin());
    EXPECT_EQ(r.erreurs, c.erreurs);
    EXPECT_EQ(r.fichiers, fichiers(enFichier(c.apres), kClients));
  }
}

}  // namespace
