// NO_COLOR: present and not empty, whatever its value, it takes the red and
// green escapes out of the texts and leaves every other byte as it is;
// absent or empty, the texts keep their colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::donnees;
using e2e::lancer;
using e2e::textes::kArticleSupprime;
using e2e::textes::kAuRevoir;
using e2e::textes::kErreurNumeroClient;

const std::string kArticles = "\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n";
const std::string kClients = "1 12.50 0\n2 3.40 0\n";

// A customer number that is refused, then a visit that adds an article and
// takes it out again, and a checkout without deduction.
const std::string kVisite =
    "2\n"
    "77\n1\n"
    "0\n100\n100\n"
    "3\n102\n2\n"
    "4\n102\n"
    "9\n0\n";

std::string sansEchappements(std::string texte) {
  for (const std::string e : {"\033[31m", "\033[32m", "\033[0m"})
    for (std::size_t p; (p = texte.find(e)) != std::string::npos;) texte.erase(p, e.size());
  return texte;
}

e2e::Resultat visite(const std::vector<std::pair<std::string, std::string>>& environnement) {
  e2e::Options options;
  options.environnement = environnement;
  return lancer(donnees(kArticles, kClients), kVisite, options);
}

TEST(Couleur, WithoutNoColorTheTextsAreRedAndGreen) {
  const auto r = visite({});
  ASSERT_EQ(r.statut, 0);
  EXPECT_NE(r.erreurs.find(kErreurNumeroClient), std::string::npos) << r.erreurs;
  EXPECT_NE(r.sortie.find(kArticleSupprime), std::string::npos);
  EXPECT_TRUE(r.sortie.ends_with(kAuRevoir));
}

struct Cas {
  const char* nom;
  std::vector<std::pair<std::string, std::string>> environnement;
  bool couleurs;
};

TEST(Couleur, NoColorRemovesOnlyTheEscapesWhenSetAndNotEmpty) {
  const auto reference = visite({});
  ASSERT_EQ(reference.statut, 0);
  const std::string sortieNue = sansEchappements(reference.sortie);
  const std::string erreursNues = sansEchappements(reference.erreurs);
  // The reference really has coloured texts on both streams, so the byte
  // comparisons below tell the two versions apart.
  ASSERT_NE(sortieNue, reference.sortie);
  ASSERT_NE(erreursNues, reference.erreurs);
  EXPECT_NE(erreursNues.find("ERREUR : Veuillez entrer un numéro de client valide : "), std::string::npos);
  EXPECT_NE(sortieNue.find("Article supprimé du panier avec succès.\n"), std::string::npos);

  const Cas cas[] = {
      {.nom = "1", .environnement = {{"NO_COLOR", "1"}}, .couleurs = false},
      {.nom = "0", .environnement = {{"NO_COLOR", "0"}}, .couleurs = false},
      {.nom = "a word", .environnement = {{"NO_COLOR", "non"}}, .couleurs = false},
      {.nom = "a blank", .environnement = {{"NO_COLOR", " "}}, .couleurs = false},
      {.nom = "empty", .environnement = {{"NO_COLOR", ""}}, .couleurs = true},
      {.nom = "unset, other variables set", .environnement = {{"TERM", "dumb"}}, .couleurs = true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const auto r = visite(c.environnement);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, c.couleurs ? reference.sortie : sortieNue);
    EXPECT_EQ(r.erreurs, c.couleurs ? reference.erreurs : erreursNues);
    EXPECT_EQ(r.fichiers, reference.fichiers);
  }
}

// Both streams on one file, as `drive > journal 2>&1` puts them: standard
// output is buffered there, and each error still comes after the prompt it
// answers, with colours or without.
TEST(Couleur, BothStreamsOnOneFileReadInOrderWhateverNoColor) {
  using namespace e2e::session_client;
  const std::string attendu = sortieReglages({}) + e2e::textes::kMenuClient +
                              "\033[31mERREUR : Veuillez entrer un choix valide :\033[0m " +
                              e2e::textes::finVide("12.50");
  const Cas cas[] = {
      {.nom = "NO_COLOR set", .environnement = {{"NO_COLOR", "1"}}, .couleurs = false},
      {.nom = "NO_COLOR unset", .environnement = {}, .couleurs = true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    e2e::Options options;
    options.environnement = c.environnement;
    options.erreursDansSortie = true;
    const auto r = lancer(donnees(kArticles, kClients), entreeReglages({}) + "7\n9\n0\n", options);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, c.couleurs ? attendu : sansEchappements(attendu));
    EXPECT_EQ(r.erreurs, "");
  }
}

}  // namespace
