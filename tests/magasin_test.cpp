// A session holds the shop it began on: the directory donnee/ as it was at
// the start. When the name donnee later leads to another directory (the
// first one renamed away and another put in its place, or a link to
// another shop), or to one made after a session that began without it,
// every load and save refuses it, naming it, and nothing is read or written
// through it: no data file, no lock. Put back, the same directory is the
// shop again, and a session that kept its changes saves them.
//
// The unit tests hold the shop as the program's start does; the end-to-end
// ones hold a real session at its menu while the test swaps the directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/messages.hpp"
#include "app/stockage/chemin.hpp"
#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DossierTemporaire;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

/* ==== The storage floor ==== */

// The shop held as the program holds it at its start, for the test's
// duration.
struct MagasinTenu {
  MagasinTenu() { tenirMagasin(DOSSIER_DONNEES); }
  ~MagasinTenu() { lacherMagasin(); }
  MagasinTenu(const MagasinTenu&) = delete;
  MagasinTenu& operator=(const MagasinTenu&) = delete;
};

const e2e::Fichiers kAutreMagasin = {{"client.txt", "7 70.00 0\n"}, {"articles.txt", "\t 701\t  7.00\t 7.00\t 7.00\n"}};

// Another shop's directory at `ici`, with its files.
void faireAutreMagasin(const fs::path& ici) {
  for (const auto& [nom, contenu] : kAutreMagasin) e2e::ecrireFichier(ici / nom, contenu);
}

// What the other shop's directory holds: its two files, nothing more, no
// lock among them.
void verifierIntact(const fs::path& ici) {
  EXPECT_EQ(e2e::lister(ici).fichiers, kAutreMagasin);
  EXPECT_TRUE(e2e::lister(ici).verrous.empty());
  EXPECT_TRUE(e2e::lister(ici).autres.empty());
}

// One customer's table, to load and to save.
struct Clients {
  int num[TAILLE_MAX]{1}, etat[TAILLE_MAX]{};
  float cagnotte[TAILLE_MAX]{12.5f};
  int nb = 1;
  int charger() { return charger_clients(num, cagnotte, etat, TAILLE_MAX); }
  int sauver(Echec& echec) const { return sauvegarde_clients(num, cagnotte, etat, nb, ATTENTE_VERROU, &echec); }
};

// A session's load and save of its customers through a donnee/ that is not
// its shop: both refused with `motif`, each said with the system's word
// and the load's with `cause`. The save's failure, for more checks.
Echec refusDuMagasin(Motif motif, const std::string& cause) {
  Clients c;
  Echec echec;
  CaptureStderr();
  EXPECT_EQ(c.charger(), -1);
  EXPECT_EQ(c.sauver(echec), SAUVEGARDE_ECHOUEE);
  const std::string erreurs = GetCapturedStderr();
  EXPECT_EQ(echec.motif, motif);
  EXPECT_EQ(erreurs, e2e::textes::kFopenAbsent + e2e::textes::refusLecture("donnee/client.txt", cause) +
                         e2e::textes::kFopenAbsent);
  return echec;
}

struct CasEchange {
  const char* nom;
  void (*echanger)(const fs::path& ici);  // puts another directory in the place of donnee/, in `ici`
  const char* autre;                      // where the other directory is then, in `ici`
};
void PrintTo(const CasEchange& c, std::ostream* os) { *os << c.nom; }

class Echange : public testing::TestWithParam<CasEchange> {};

// The session's donnee/ goes away under another name and another directory
// takes its place: the load and the save refuse it, the other directory is
// left exactly as it was, and the session's own is untouched.
TEST_P(Echange, AnotherDirectoryInPlaceOfDonneeIsNeverUsed) {
  DossierTemporaire d;
  d.ecrire("donnee/client.txt", "1 10.00 0\n");
  MagasinTenu tenu;
  GetParam().echanger(d.chemin());

  const Echec echec = refusDuMagasin(Motif::dossierRemplace, e2e::textes::kCauseDossierRemplace);
  EXPECT_EQ(std::string(causeEchec(echec)), e2e::textes::kCauseDossierRemplace);
  verifierIntact(d.chemin() / GetParam().autre);
  EXPECT_EQ(d.lire("vrai/client.txt"), "1 10.00 0\n");
}

INSTANTIATE_TEST_SUITE_P(Magasin, Echange,
                         testing::Values(CasEchange{.nom = "RenamedAwayAndANewDirectoryMade",
                                                    .echanger =
                                                        [](const fs::path& ici) {
                                                          fs::rename(ici / "donnee", ici / "vrai");
                                                          faireAutreMagasin(ici / "ailleurs");
                                                          fs::rename(ici / "ailleurs", ici / "donnee");
                                                        },
                                                    .autre = "donnee"},
                                         CasEchange{.nom = "SwappedForATrustedLinkToAnotherShop",
                                                    .echanger =
                                                        [](const fs::path& ici) {
                                                          fs::rename(ici / "donnee", ici / "vrai");
                                                          faireAutreMagasin(ici / "ailleurs");
                                                          fs::create_directory_symlink("ailleurs", ici / "donnee");
                                                        },
                                                    .autre = "ailleurs"}),
                         testing::PrintToStringParamName());

// Renamed away and back, it is the same directory: the save is made there.
TEST(Magasin, TheSameDirectoryPutBackIsTheShopAgain) {
  DossierTemporaire d;
  d.ecrire("donnee/client.txt", "1 10.00 0\n");
  MagasinTenu tenu;
  fs::rename("donnee", "vrai");
  fs::rename("vrai", "donnee");
  Clients c;
  Echec echec;
  EXPECT_EQ(c.sauver(echec), SAUVEGARDE_FAITE);
  EXPECT_EQ(d.lire("donnee/client.txt"), "1 12.50 0\n");
}

// Moved away and not replaced: the file is missing, as for any missing
// directory, and nothing is created.
TEST(Magasin, ADonneeMovedAwayIsAMissingDirectory) {
  DossierTemporaire d;
  d.ecrire("donnee/client.txt", "1 10.00 0\n");
  MagasinTenu tenu;
  fs::rename("donnee", "vrai");
  Clients c;
  Echec echec;
  CaptureStderr();
  EXPECT_EQ(c.sauver(echec), SAUVEGARDE_ECHOUEE);
  GetCapturedStderr();
  EXPECT_EQ(echec.motif, Motif::aucun);
  EXPECT_EQ(echec.erreur, ENOENT);
  EXPECT_FALSE(fs::exists("donnee"));
  EXPECT_EQ(d.lire("vrai/client.txt"), "1 10.00 0\n");
}

// A session that began with no donnee/ never uses one made later: neither
// its load nor its save, which would otherwise write its whole table there.
TEST(Magasin, ADirectoryMadeAfterTheStartIsNeverUsed) {
  DossierTemporaire d({.donnee = false, .entrer = true});
  MagasinTenu tenu;
  faireAutreMagasin(d.chemin() / "donnee");
  refusDuMagasin(Motif::dossierApparu, e2e::textes::kCauseDossierApparu);
  verifierIntact(d.chemin() / "donnee");
}

/* ==== The program ==== */

using namespace e2e::session_responsable;
using namespace e2e::textes;

const std::string kArticles = "\t 101\t  1.00\t 2.00\t 3.00\n";
const std::string kClients = "1 12.50 0\n";

// One session in `d`, held at its read after `debut`; another shop is then
// put in the place of donnee/ (the real one kept as vrai/) and the session
// given `pendant`; held again, the real donnee/ is put back once the test
// has checked that the other shop was left as it was, and the session ends
// on `apres`.
e2e::Issue sessionSurMagasinEchange(const DossierTemporaire& d, const std::string& debut, const std::string& pendant,
                                    const std::string& apres) {
  e2e::Groupe g;
  const std::size_t i = g.lancer(d.chemin(), debut);
  EXPECT_TRUE(g.attendreLecture(20.0)) << g.incident();
  fs::rename(d.chemin() / "donnee", d.chemin() / "vrai");
  faireAutreMagasin(d.chemin() / "donnee");
  g.donner(i, pendant);
  EXPECT_TRUE(g.attendreLecture(20.0)) << g.incident();
  verifierIntact(d.chemin() / "donnee");
  fs::remove_all(d.chemin() / "donnee");
  fs::rename(d.chemin() / "vrai", d.chemin() / "donnee");
  g.liberer({{i, apres}});
  EXPECT_TRUE(g.attendreFin(20.0)) << g.incident();
  return g.issue(i);
}

// The manager's option 12 with another directory in place of donnee/: no
// save is said done, nothing is written there, and every change is kept;
// with the shop put back, a second 12 saves both files.
TEST(MagasinProgramme, AManagersChangesAreKeptForTheShopTheSessionBeganOn) {
  DossierTemporaire d({.fichiers = fichiers(kArticles, kClients)});
  const e2e::Issue r = sessionSurMagasinEchange(d, entree("8\n5\n5\n102\n1\n2\n3\n"), "12\n", "12\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "\n Problème ouverture ficher\n" +
                           echecSauvegarde("donnee/articles.txt", kCauseDossierRemplace) + kFopenAbsent +
                           echecSauvegarde("donnee/client.txt", kCauseDossierRemplace));
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + kQuestionsNouvelArticle + menu() + fin(false, false) +
                          fin(true, true));
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fichiers(kArticles + "\t 102\t  1.00\t 2.00\t 3.00\n", kClients + "5 0.00 0\n"));
  EXPECT_TRUE(contenu.autres.empty());
}

// A visit whose shop is swapped before its checkout: the checkout's look
// and the save refuse the other directory; the visit says its kitty is not
// recorded and asks whether to try again; with the shop put back, 1 saves
// the visit's credit there.
TEST(MagasinProgramme, AVisitsCreditIsSavedOnlyInTheShopItBeganOn) {
  DossierTemporaire d({.fichiers = fichiers(kArticles, kClients)});
  const e2e::Issue r = sessionSurMagasinEchange(d, "2\n1\n0\n1000\n1000\n3\n101\n2\n", "9\n0\n", "1\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, kFopenAbsent + echecVisite(kCauseDossierRemplace));
  EXPECT_TRUE(r.sortie.ends_with(prixTotal("6.00") + cagnotteTotale("13.10") + kQuestionCagnotte + kPaye +
                                 kQuestionReessayer + kAuRevoir))
      << r.sortie;
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fichiers(kArticles, "1 13.10 0\n"));
  EXPECT_TRUE(contenu.autres.empty());
}

}  // namespace
