// The patience of a save or a load that a network client's cache holds
// back: pauses that grow from a few milliseconds, so that one machine's
// rare new start costs nothing, to half a second, and end once
// PATIENCE_CACHE has passed, longer than the cache periods of GlusterFS (a
// second) and NFS (acregmin, 3 s). Then the program on one machine with a
// client's cache played by support/estale.cpp (a data file's opening
// answers ESTALE): a load, a login and a save that meet it a few times say
// and write every byte as without it; a save that meets it past the bound
// fails naming the cache and the manual. On a network file system a save
// asks the server, under the lock, whether the file it opened is still the
// one its name names (confirmerNom): that question on one machine, and the
// server's "no" played by the same preloaded file. The saves and loads
// over a real shared directory are tested in tests/gluster/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/stockage/chemin.hpp"
#include "app/stockage/patience.hpp"
#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace resp = e2e::session_responsable;

using Horloge = std::chrono::steady_clock;

double secondesDepuis(Horloge::time_point t) { return std::chrono::duration<double>(Horloge::now() - t).count(); }

// What a patience sleeps is what it counts: the pauses are read from it,
// not from a clock.
TEST(PatienceCache, PausesGrowFromMillisecondsAndEndAtTheBound) {
  Patience p{.borne = std::chrono::milliseconds(600)};
  ASSERT_TRUE(patienter(p));
  EXPECT_LT(p.dormi, 10'000'000) << "the first pause is a few milliseconds";
  std::int64_t avant = p.dormi;
  int pauses = 1;
  while (patienter(p)) ++pauses, avant = p.dormi;
  EXPECT_EQ(p.dormi, 600'000'000) << "the pauses add up to the bound, the last one cut to it";
  EXPECT_GT(avant, 0);
  // Doubling from about 5 ms: a handful of pauses, not a tight loop.
  EXPECT_GE(pauses, 4);
  EXPECT_LE(pauses, 12);
  EXPECT_FALSE(patienter(p)) << "a patience spent stays spent";
  EXPECT_EQ(p.dormi, 600'000'000);
}

// The program's patience is 5 seconds, longer than GlusterFS's second and
// NFS's acregmin of 3 s.
TEST(PatienceCache, IsFiveSecondsByDefault) { EXPECT_EQ(Patience{}.borne, std::chrono::seconds(5)); }

/* ==== The program, its data file's opening answering ESTALE ==== */

const e2e::Fichiers kFichiers =
    resp::fichiers("\t 101\t  1.00\t 1.50\t 2.00\n\t 102\t  0.50\t 0.25\t 3.50\n", "1 10.00 0\n2 4.50 1\n");
const std::string kVisite = "2\n1\n0\n1000\n1000\n3\n101\n2\n9\n0\n";
const std::string kGestion = resp::entree("8\n7\n5\n103\n1.25\n2.50\n4.00\n12\n");

using Variables = std::initializer_list<std::pair<std::string, std::string>>;

// The options of a run with support/estale.cpp preloaded, set by
// `variables`.
e2e::Options prechargement(Variables variables) {
  e2e::Options options;
  options.delaiSecondes = 30;
  options.environnement = {{"LD_PRELOAD", DRIVE_ESTALE},
                           e2e::kPatienceCacheCourte,
                           // The preloaded file comes before the sanitizers' runtime.
                           {"ASAN_OPTIONS", "abort_on_error=1:verify_asan_link_order=0"}};
  options.environnement.insert(options.environnement.end(), variables);
  return options;
}

// A run of the program on `entree` so, on the shop kFichiers.
e2e::Resultat prechargee(const std::string& entree, Variables variables) {
  return e2e::lancer(kFichiers, entree, prechargement(variables));
}

// A run whose opening of `nom` answers ESTALE (or `erreur`) `fois` times
// (-1: always) after `apres` openings that succeed, its directories on a
// network file system as statfs(2) tells.
e2e::Resultat avecCache(const std::string& entree, const char* nom, int apres, int fois,
                        const char* erreur = "ESTALE") {
  return prechargee(entree, {{"DRIVE_ESTALE_RESEAU", "1"},
                             {"DRIVE_ESTALE_NOM", nom},
                             {"DRIVE_ESTALE_APRES", std::to_string(apres)},
                             {"DRIVE_ESTALE_FOIS", std::to_string(fois)},
                             {"DRIVE_ESTALE_ERREUR", erreur}});
}

// Every byte that `avec` said and wrote is what the same session says and
// writes on `entree` with no cache in its way.
void commeSansCache(const e2e::Resultat& avec, const std::string& entree) {
  const auto sans = e2e::lancer(kFichiers, entree);
  EXPECT_EQ(avec.statut, 0);
  EXPECT_EQ(avec.sortie, sans.sortie);
  EXPECT_EQ(avec.erreurs, sans.erreurs);
  EXPECT_EQ(avec.fichiers, sans.fichiers);
  EXPECT_EQ(avec.verrous, sans.verrous);
  EXPECT_EQ(avec.autres, sans.autres);
}

// That the time since `debut` is at least `patiences` times the patience
// (shortened for the tests).
void verifierPatiences(Horloge::time_point debut, int patiences) {
  EXPECT_GE(secondesDepuis(debut), patiences * e2e::kPatienceCacheCourteS);
}

// How a visit whose save the cache held back past the bound ends, `debut`
// its start: the save's failure names the shared directory's cache and
// where the manual says how to set it; the file is as it was; `patiences`
// bounds were waited.
void verifierEchecDuCache(const e2e::Resultat& r, Horloge::time_point debut, int patiences) {
  verifierPatiences(debut, patiences);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "fopen: Stale file handle\n" + e2e::textes::echecVisite(e2e::textes::kCauseRemplaceOuCache));
  EXPECT_TRUE(r.sortie.ends_with(e2e::textes::kQuestionReessayer + e2e::textes::kAuRevoir)) << r.sortie;
  EXPECT_EQ(r.fichiers, kFichiers);
}

struct CasMoment {
  const char* nom;
  std::string entree;
  const char* fichier;  // whose opening answers ESTALE
  int apres;            // openings that succeed first: 0 for the load, then the checkout's look, the save
};
void PrintTo(const CasMoment& c, std::ostream* os) { *os << c.nom; }

class MomentDeCache : public testing::TestWithParam<CasMoment> {};

// Three times ESTALE, then the file: every byte said and written is what
// the same session says and writes without the cache.
TEST_P(MomentDeCache, IsWaitedOutAndChangesNothing) {
  const CasMoment& c = GetParam();
  commeSansCache(avecCache(c.entree, c.fichier, c.apres, 3), c.entree);
}

INSTANTIATE_TEST_SUITE_P(
    Cache, MomentDeCache,
    testing::Values(CasMoment{.nom = "VisitsLoad", .entree = kVisite, .fichier = "client.txt", .apres = 0},
                    CasMoment{.nom = "VisitsCheckoutLook", .entree = kVisite, .fichier = "client.txt", .apres = 1},
                    CasMoment{.nom = "VisitsSave", .entree = kVisite, .fichier = "client.txt", .apres = 2},
                    CasMoment{.nom = "Login", .entree = kGestion, .fichier = "mdp.txt", .apres = 0},
                    CasMoment{.nom = "ManagersArticleSave", .entree = kGestion, .fichier = "articles.txt", .apres = 1},
                    CasMoment{.nom = "ManagersCustomerSave", .entree = kGestion, .fichier = "client.txt", .apres = 1}),
    testing::PrintToStringParamName());

// Two clients creating the lock at once: the create that comes second is
// told EEXIST, and that save opens the lock (here gone again, so created
// anew): nothing fails, every byte as without it.
TEST(Cache, ALockCreatedByAnotherClientAtTheSameMomentIsOpened) {
  const auto sans = e2e::lancer(kFichiers, kVisite);
  const auto avec = avecCache(kVisite, "client.txt.lock", 0, 1, "EEXIST");
  EXPECT_EQ(avec.erreurs, sans.erreurs);
  EXPECT_EQ(avec.sortie, sans.sortie);
  EXPECT_EQ(avec.fichiers, sans.fichiers);
  EXPECT_EQ(avec.verrous, sans.verrous);
}

// A cache that never lets go after the load: the checkout's look waits it
// out for PATIENCE_CACHE and goes on with the session's own balance, then
// the save tries for PATIENCE_CACHE too, and fails as a failed save does,
// naming the shared directory's cache and where the manual says how to set
// it, the file as it was.
TEST(Cache, PastItsBoundASaveFailsNamingTheCache) {
  const auto debut = Horloge::now();
  verifierEchecDuCache(avecCache(kVisite + "0\n", "client.txt", 1, -1), debut, 2);
}

// A load that the cache holds back past the bound says the system's cause,
// then the cache's, naming the file, as a load refused by the walk does;
// the session goes on without the table, nothing written.
TEST(Cache, PastItsBoundALoadSaysTheCache) {
  const auto debut = Horloge::now();
  const auto r = avecCache("2\n1\n0\n", "client.txt", 0, -1);
  verifierPatiences(debut, 1);
  EXPECT_EQ(r.statut, 0);
  EXPECT_TRUE(r.erreurs.starts_with("fopen: Stale file handle\n" +
                                    e2e::textes::refusLecture("donnee/client.txt", e2e::textes::kCauseRemplaceOuCache)))
      << r.erreurs;
  EXPECT_EQ(r.fichiers, kFichiers);
}

/* ==== On a network file system: the name confirmed by the server ==== */

// donnee/client.txt in a temporary directory, walked to and opened as a
// save opens it.
class NomConfirme : public testing::Test {
 protected:
  void SetUp() override {
    d_.ecrire("donnee/client.txt", "1 10.00 0\n");
    ouvrir();
  }
  void TearDown() override { fermerFd(fd_); }
  void ouvrir() {
    fermerFd(fd_);
    Echec e;
    ASSERT_TRUE(atteindre("donnee/client.txt", cible_, e)) << e.erreur;
    fd_ = ouvrirCible(cible_, e);
    ASSERT_GE(fd_, 0) << e.erreur;
  }
  // The size of the file opened, as the walk found it.
  off_t taille() const { return cible_.etat.st_size; }
  std::vector<std::string> noms() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(d_.chemin() / "donnee"))
      v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  e2e::DossierTemporaire d_;
  Cible cible_;
  int fd_ = -1;
};

TEST_F(NomConfirme, TheFileItsNameNamesIsConfirmedAndNothingIsLeft) {
  EXPECT_EQ(confirmerNom(cible_, fd_, taille()), 0);
  EXPECT_EQ(noms(), std::vector<std::string>{"client.txt"});
}

// What a client that answers from its cache opens: a file another machine
// has replaced since, or removed.
TEST_F(NomConfirme, AFileReplacedSinceItWasOpenedIsNot) {
  d_.ecrire("donnee/neuf", "1 12.00 0\n");
  std::filesystem::rename(d_.chemin() / "donnee/neuf", d_.chemin() / "donnee/client.txt");
  EXPECT_EQ(confirmerNom(cible_, fd_, taille()), ESTALE);
  EXPECT_EQ(noms(), std::vector<std::string>{"client.txt"});
}

TEST_F(NomConfirme, AFileRemovedSinceItWasOpenedIsNot) {
  std::filesystem::remove(d_.chemin() / "donnee/client.txt");
  EXPECT_EQ(confirmerNom(cible_, fd_, taille()), ESTALE);
  EXPECT_TRUE(noms().empty());
}

// A file that has other names, given by hand, is still the one its name
// names: one link more than it had.
TEST_F(NomConfirme, AFileWithAnotherNameIsConfirmed) {
  std::filesystem::create_hard_link(d_.chemin() / "donnee/client.txt", d_.chemin() / "donnee/copie");
  ouvrir();
  EXPECT_EQ(confirmerNom(cible_, fd_, taille()), 0);
  EXPECT_EQ(noms(), (std::vector<std::string>{"client.txt", "copie"}));
}

// A file read at another size than the one the server holds was read by a
// client's stale view of it (a read cut short at the size the client
// showed): not confirmed, whichever way the sizes differ, and nothing left.
TEST_F(NomConfirme, AFileReadAtAnotherSizeIsNot) {
  for (const off_t lue : {taille() - 1, off_t{0}, taille() + 1}) {
    SCOPED_TRACE(lue);
    EXPECT_EQ(confirmerNom(cible_, fd_, lue), ESTALE);
    EXPECT_EQ(noms(), std::vector<std::string>{"client.txt"});
  }
}

// The program with every directory looking as on a network file system,
// its first `perdus` hard links failing as the server answers for a name
// that names nothing any more (-1: every one).
e2e::Resultat surReseau(const std::string& entree, int perdus) {
  return prechargee(entree, {{"DRIVE_ESTALE_RESEAU", "1"}, {"DRIVE_ESTALE_LIENS_PERDUS", std::to_string(perdus)}});
}

struct CasReseau {
  const char* nom;
  std::string entree;
  int perdus;
};
void PrintTo(const CasReseau& c, std::ostream* os) { *os << c.nom; }

class Reseau : public testing::TestWithParam<CasReseau> {};

// The server confirms at once, or after a stale view or three: every byte
// said and written as on a local disk, and no link left behind.
TEST_P(Reseau, ASaveConfirmedByTheServerChangesNothing) {
  const CasReseau& c = GetParam();
  commeSansCache(surReseau(c.entree, c.perdus), c.entree);
}

// A read under the lock that ends short of the size the file's look gave
// is a client's stale view of it, as a network client shows a file at a
// size it no longer has: the save starts again, and every byte said and
// written is as without it; past the patience, the save fails naming the
// cache, the file as it was. Loads read with read(2): the reads cut short
// here are the saves'.
TEST(Cache, AReadCutShortUnderTheLockIsReadAgain) {
  const auto coupee = [](const std::string& entree, int courtes) {
    return prechargee(entree, {{"DRIVE_ESTALE_RESEAU", "1"}, {"DRIVE_ESTALE_COURTE", std::to_string(courtes)}});
  };
  commeSansCache(coupee(kVisite, 2), kVisite);
  commeSansCache(coupee(kGestion, 2), kGestion);
  const auto debut = Horloge::now();
  verifierEchecDuCache(coupee(kVisite + "0\n", -1), debut, 1);
}

// A name the client still shows, of a file the server no longer has: the
// save's walk opens it, and its look at what it opened answers ENOENT. That
// is a client's stale view, waited out: a few times, every byte said and
// written is as without it; always, the save fails naming the cache and
// the file is as it was. Taken for a missing file, the save would write a
// file of its own over the one there. The four openings before are the
// load's and the checkout's.
TEST(Cache, ANameWhoseFileIsGoneIsAStaleViewNeverAMissingFile) {
  const auto disparu = [](const std::string& entree, int fois) {
    return prechargee(entree, {{"DRIVE_ESTALE_RESEAU", "1"},
                               {"DRIVE_ESTALE_NOM", "client.txt"},
                               {"DRIVE_ESTALE_ERREUR", "DISPARU"},
                               {"DRIVE_ESTALE_APRES", "4"},
                               {"DRIVE_ESTALE_FOIS", std::to_string(fois)}});
  };
  commeSansCache(disparu(kVisite, 2), kVisite);
  const auto debut = Horloge::now();
  verifierEchecDuCache(disparu(kVisite + "0\n", -1), debut, 1);
}

// On a network file system a save makes its temporary file before it
// waits for the lock, and holds a lock on it: the clean-up of the files
// killed saves left removes those that nobody holds, and leaves the file
// of a save that waits (a child of the test holds one here). Once that
// save is gone, the next save removes its file too.
TEST(Cache, TheCleanUpLeavesTheFileOfASaveThatWaits) {
  e2e::DossierTemporaire d({.fichiers = kFichiers});
  const std::string mort = "donnee/client.txt.tmp.Mort01", vivant = "donnee/client.txt.tmp.Vivant";
  d.ecrire(mort, "left by a killed save\n");
  d.ecrire(vivant, "being written\n");
  auto detenteur = std::make_unique<e2e::DetenteurVerrou>(d.chemin() / vivant);
  const e2e::Options reseau = prechargement({{"DRIVE_ESTALE_RESEAU", "1"}});
  const auto r = e2e::lancerDans(d.chemin(), kVisite, reseau);
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(d.lire(mort), e2e::kAbsent);
  EXPECT_EQ(d.lire(vivant), "being written\n");
  detenteur->tuer();
  detenteur.reset();
  EXPECT_EQ(e2e::lancerDans(d.chemin(), kVisite, reseau).statut, 0);
  EXPECT_EQ(d.lire(vivant), e2e::kAbsent);
}

// The name the question gives the file is gone before the lock is let go:
// a replaced file that kept a name past the lock could still be linked,
// and another machine's client that shows it, from its cache, under the
// file's name would see it confirmed and save over the save just made.
TEST_P(Reseau, NoOtherNameOfTheFileOutlivesItsLock) {
  const CasReseau& c = GetParam();
  const std::filesystem::path journal =
      std::filesystem::temp_directory_path() / ("drive-relaches-" + std::to_string(getpid()) + "-" + c.nom);
  std::filesystem::remove(journal);
  const auto r = prechargee(c.entree, {{"DRIVE_ESTALE_RESEAU", "1"},
                                       {"DRIVE_ESTALE_LIENS_PERDUS", std::to_string(c.perdus)},
                                       {"DRIVE_ESTALE_RELACHES", journal.string()}});
  EXPECT_EQ(r.statut, 0);
  const std::string releve = e2e::lireFichier(journal);
  std::filesystem::remove(journal);
  int relaches = 0;
  for (std::size_t debut = 0, fin; (fin = releve.find('\n', debut)) != std::string::npos; debut = fin + 1) {
    const std::string ligne = releve.substr(debut, fin - debut);
    ++relaches;
    EXPECT_EQ(ligne.find(".tmp"), std::string::npos) << ligne;
  }
  EXPECT_GE(relaches, 1) << "no lock let go was seen";
}

INSTANTIATE_TEST_SUITE_P(Cache, Reseau,
                         testing::Values(CasReseau{.nom = "VisitConfirmed", .entree = kVisite, .perdus = 0},
                                         CasReseau{.nom = "VisitAfterStaleViews", .entree = kVisite, .perdus = 3},
                                         CasReseau{.nom = "ManagerConfirmed", .entree = kGestion, .perdus = 0},
                                         CasReseau{.nom = "ManagerAfterStaleViews", .entree = kGestion, .perdus = 3}),
                         testing::PrintToStringParamName());

// A server that never confirms: the save waits for PATIENCE_CACHE, then
// fails naming the cache, the file as it was.
TEST(Cache, ANameTheServerNeverConfirmsFailsTheSaveNamingTheCache) {
  const auto debut = Horloge::now();
  verifierEchecDuCache(surReseau(kVisite + "0\n", -1), debut, 1);
}

// A network file system whose client shows every file with one link (as
// sshfs and MooseFS do) cannot tell the server's answer: the save fails at
// once with words of its own, naming the file system's type, and the file
// is as it was. No patience would help, and the cache is not named.
TEST(Cache, AFileSystemThatDoesNotCountLinksIsNamedAsSuch) {
  const auto r = prechargee(kVisite + "0\n", {{"DRIVE_ESTALE_RESEAU", "1"}, {"DRIVE_ESTALE_LIENS_FIXES", "1"}});
  EXPECT_EQ(r.statut, 0);
  const std::string debut =
      "fopen: Operation not supported\n\033[31mERREUR : Enregistrement de donnee/client.txt "
      "impossible (le système de fichiers de donnee/ (";
  const std::string fin =
      ") ne compte pas les liens d'un fichier : il ne peut pas dire si le fichier lu est encore celui qui porte son "
      "nom ; il ne convient pas à plusieurs postes, voyez man drive, à « Plusieurs postes ») : la cagnotte de cette "
      "visite n'est pas enregistrée.\033[0m\n";
  EXPECT_TRUE(r.erreurs.starts_with(debut) && r.erreurs.ends_with(fin)) << r.erreurs;
  EXPECT_EQ(r.erreurs.find("cache"), std::string::npos) << r.erreurs;
  EXPECT_EQ(r.fichiers, kFichiers);
}

// A lock with two names, on a network file system: a client may show a
// lock just made so, and it is looked at again for PATIENCE_CACHE; a lock
// that keeps them is then refused by name, as on one machine, the file as
// it was.
TEST(Cache, ALockWithTwoNamesOnANetworkFileSystemIsRefusedAfterThePatience) {
  e2e::DossierTemporaire d({.fichiers = kFichiers});
  d.ecrire("donnee/autre", "");
  std::filesystem::create_hard_link(d.chemin() / "donnee/autre", d.chemin() / "donnee/client.txt.lock");
  const auto debut = Horloge::now();
  const auto r = e2e::lancerDans(d.chemin(), kVisite + "0\n", prechargement({{"DRIVE_ESTALE_RESEAU", "1"}}));
  verifierPatiences(debut, 1);
  EXPECT_EQ(r.statut, 0);
  EXPECT_NE(r.erreurs.find("le verrou donnee/client.txt.lock a d'autres noms (liens physiques), ce n'est pas un "
                           "verrou sûr"),
            std::string::npos)
      << r.erreurs;
  EXPECT_EQ(d.lire("donnee/client.txt"), kFichiers.at("donnee/client.txt"));
}

}  // namespace
