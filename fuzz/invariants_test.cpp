// The judgement of a round: a notice that the order of the saves may make a
// session say is no fault, a change lost is one, and each fault is said in
// one sentence. The rounds here are made up: two visits of one customer and
// a manager who adds another, their outputs as the program writes them, and
// the files they leave.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "avis.hpp"
#include "format.hpp"
#include "invariants.hpp"
#include "support/textes.hpp"
#include "tour.hpp"

namespace {

using fuzz::kArticles;
using fuzz::kClients;
using fuzz::kMdp;
namespace textes = e2e::textes;

const std::string kFinVisite = textes::kPaye + textes::kAuRevoir;

// Sessions 0 and 1 visit customer 12 (start 12.50) and pay 0.20 and 0.30;
// session 2, a manager, adds customer 500.
fuzz::Tour tour() {
  fuzz::Tour t;
  t.articles = {{7, 120, 340, 250}};
  t.clients = {{12, 1250, 0}, {40, 310, 1}};
  t.fichiers = {{kArticles, e2e::ligne(t.articles[0])}, {kClients, "12 12.5 0\n40\t3.10 1\n"}, {kMdp, "drive 0"}};
  const auto visite = [](long credit) {
    fuzz::Session s;
    s.visite = true;
    s.client = 12;
    s.credit = credit;
    return s;
  };
  t.sessions = {visite(20), visite(30), fuzz::Session{}};
  t.clientsAjoutes = {500};
  return t;
}

// What the sessions of tour() say and leave when all goes well.
struct Bilan {
  std::vector<e2e::Issue> sessions;
  e2e::Contenu dossier;
};
Bilan reussie() {
  Bilan r;
  const auto fin = [](const std::string& sortie) {
    e2e::Issue i;
    i.finie = true;
    i.statut = 0;
    i.sortie = sortie;
    return i;
  };
  r.sessions = {fin("...\n" + kFinVisite), fin("...\n" + kFinVisite), fin("...\n" + e2e::session_responsable::fin())};
  r.dossier.fichiers = {{kArticles, e2e::ligne(fuzz::Article{7, 120, 340, 250})},
                        {kClients, "12 13.00 0\n40 3.10 1\n500 0.00 0\n"},
                        {kMdp, "drive 0"}};
  r.dossier.verrous = {{kArticles + ".lock", ""}, {kClients + ".lock", ""}};
  return r;
}

struct CasTour {
  const char* nom;
  std::function<void(Bilan&)> changer;  // what happened otherwise than in reussie()
  std::vector<std::string> fautes;
};
void PrintTo(const CasTour& c, std::ostream* os) { *os << c.nom; }

class JugerTour : public testing::TestWithParam<CasTour> {};

TEST_P(JugerTour, SaysEachFaultInOneSentenceAndNoOther) {
  Bilan r = reussie();
  GetParam().changer(r);
  EXPECT_EQ(fuzz::verifierTour(tour(), r.sessions, "", r.dossier), GetParam().fautes);
}

// A visit that paid, whose end save failed after its wait for the lock,
// asked whether to try again; `suite` is what it printed after the question.
void echouerFin(e2e::Issue& visite, const std::string& suite) {
  visite.erreurs = "fopen: Resource temporarily unavailable\n" + textes::echecVisite(textes::kCauseVerrouPris);
  visite.sortie = "...\n" + textes::kPaye + textes::kQuestionReessayer + suite;
}

INSTANTIATE_TEST_SUITE_P(
    Fuzz, JugerTour,
    testing::Values(
        CasTour{"AllWentWell", [](Bilan&) {}, {}},
        // A save that waited a second for the lock another session held,
        // then saved: each save of each file may say so once.
        CasTour{"ASaveThatWaitedForTheLockThenSavedIsNoFault",
                [](Bilan& r) {
                  r.sessions[1].erreurs = textes::attenteVerrou(kClients);
                  r.sessions[2].erreurs = textes::attenteVerrou(kArticles) + textes::attenteVerrou(kClients);
                },
                {}},
        // Session 0's credit did not reach the file, though session 1 only
        // waited.
        CasTour{"AChangeLostIsAFaultThoughTheWaitIsNot",
                [](Bilan& r) {
                  r.sessions[1].erreurs = textes::attenteVerrou(kClients);
                  r.dossier.fichiers[kClients] = "12 12.80 0\n40 3.10 1\n500 0.00 0\n";
                },
                {"customer 12's kitty is 12.80, expected 13.00 (start 12.50, credits of sessions 0 (0.20) and 1 "
                 "(0.30), deductions none); it lacks the credit of session 0"}},
        // The end save that waited its whole time and failed, said so and
        // asked whether to try again: the input then ended, and the credit is
        // lost; or the rest of the input said yes, and the save was made.
        CasTour{"AVisitsCreditLostByASaveThatFailedIsAFault",
                [](Bilan& r) {
                  echouerFin(r.sessions[1], "");
                  r.dossier.fichiers[kClients] = "12 12.70 0\n40 3.10 1\n500 0.00 0\n";
                },
                {"session 1 (visit) could not save donnee/client.txt (une autre session l'enregistre): its credit "
                 "of 0.30 to customer 12 is lost"}},
        CasTour{"ASaveThatFailedThenSavedWhenTriedAgainIsNoFault",
                [](Bilan& r) { echouerFin(r.sessions[1], textes::kAuRevoir); },
                {}},
        CasTour{"ATextNoRuleAllowsIsAFault",
                [](Bilan& r) { r.sessions[0].erreurs = textes::attenteVerrou(kClients) + "Erreur inattendue\n"; },
                {"session 0 (visit) said on standard error something no rule allows: «Erreur inattendue\\n»"}},
        CasTour{"AWaitForAFileTheSessionNeverSavesIsAFault",
                [](Bilan& r) { r.sessions[0].erreurs = textes::attenteVerrou(kArticles); },
                {"session 0 (visit) said it waited for the lock of donnee/articles.txt, a file it never saves: "
                 "«Enregistrement de donnee/articles.txt en attente : une autre session l'enregistre...\\n»"}},
        CasTour{"AFileThatVanishedIsAFault",
                [](Bilan& r) { r.sessions[2].erreurs = textes::disparu(kClients); },
                {"session 2 (manager) said donnee/client.txt had vanished and wrote it anew, though no session of a "
                 "round removes a file"}},
        CasTour{"ACustomerAddedAndLostIsAFault",
                [](Bilan& r) { r.dossier.fichiers[kClients] = "12 13.00 0\n40 3.10 1\n"; },
                {"customer 500, added by a manager, is missing from donnee/client.txt"}},
        CasTour{"ACardTurnedOverByNoManagerIsAFault",
                [](Bilan& r) { r.dossier.fichiers[kClients] = "12 13.00 0\n40 3.10 0\n500 0.00 0\n"; },
                {"customer 40's card state is 0, expected 1 (start 1, not turned over)"}},
        // Killed before it paid: its credit is not counted.
        CasTour{"ASessionKilledIsAFaultAndWhatItsOutputLacksIsNotSaidAgain",
                [](Bilan& r) {
                  r.sessions[0].statut = -1;
                  r.sessions[0].delaiDepasse = true;
                  r.sessions[0].sortie = "...";
                  r.dossier.fichiers[kClients] = "12 12.80 0\n40 3.10 1\n500 0.00 0\n";
                },
                {"session 0 (visit) did not end by itself within the time limit, and was killed"}}));

// Every notice of a save or a deduction, in the program's words, is read as
// what it says.
TEST(LireAvis, ReadsEachNoticeAsWhatItSays) {
  const std::string supprime =
      "Attention : l'article 7 a été supprimé par une autre session ; votre modification n'est pas enregistrée.\n";
  const std::string erreurs = textes::attenteVerrou(kClients) + textes::kInsuffisante +
                              "Attention : le client 12 n'existe plus ; sa cagnotte n'est pas enregistrée.\n" +
                              supprime + "fopen: Resource temporarily unavailable\n" +
                              textes::echecDeduction(textes::kCauseVerrouPris) + "autre chose\n" +
                              e2e::session_responsable::echecSauvegarde(kArticles, textes::kCauseVerrouPris);
  const auto avis = fuzz::lireAvis(erreurs);
  std::vector<fuzz::Genre> genres;
  std::string texte;
  for (const auto& a : avis) {
    genres.push_back(a.genre);
    texte += a.texte;
  }
  using G = fuzz::Genre;
  EXPECT_EQ(genres, (std::vector<G>{G::attente, G::refusInsuffisant, G::clientParti, G::supprimeAilleurs,
                                    G::echecDeduction, G::inconnu, G::echecGestion}));
  EXPECT_EQ(texte, erreurs);
  ASSERT_EQ(avis.size(), 7u);
  EXPECT_EQ(avis[0].fichier, kClients);
  EXPECT_EQ(avis[2].cle, 12);
  EXPECT_TRUE(avis[3].article);
  EXPECT_EQ(avis[3].cle, 7);
  EXPECT_EQ(avis[4].cause, textes::kCauseVerrouPris);
  EXPECT_EQ(avis[6].fichier, kArticles);
}

}  // namespace
