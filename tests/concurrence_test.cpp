// Sessions that overlap on one donnee/: customers at kiosks and managers,
// every one of them loaded before any saves. Each save locks a file beside
// the data file, re-reads the file under the lock and applies only its own
// session's changes to it, so that nothing another session saved meanwhile
// is lost: kitties add up, fields and records keep what others wrote, and a
// record another session deleted stays deleted, even when the shop's
// directory was renamed meanwhile. A manager whose save overrode another
// session's values, or lost a change to a record another session deleted,
// is told so. A kitty is spent against the file, once: of two visits
// spending it at once, one deduction is made. A lock that cannot be had
// within the save's wait makes it fail as any failed save does, after its
// stated time, having said after a second that it waits; a visit then asks
// whether to try again. A lock file deleted by hand lets no save rename over
// another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/messages.hpp"
#include "app/stockage/remplacement.hpp"
#include "support/dossier.hpp"
#include "support/lignes.hpp"
#include "support/ouverture.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using e2e::DossierTemporaire;
using e2e::Groupe;
using e2e::Issue;
using e2e::OptionsGroupe;
using e2e::Script;
using namespace e2e::textes;
namespace resp = e2e::session_responsable;

const std::string kArticles = "donnee/articles.txt";
const std::string kClients = "donnee/client.txt";
const std::string kMdp = "donnee/mdp.txt";
const std::string kVerrouArticles = kArticles + ".lock";
const std::string kVerrouClients = kClients + ".lock";
const std::string kVerrouMdp = kMdp + ".lock";

// Bounds every wait of a test; a session still running then is killed and
// the test fails on it.
constexpr double kDelai = 60.0;

/* ==== Rows of the data files ==== */

// Weights, volumes and prices in cents; prices are whole tenths of a euro,
// so that every credit of 10 % is a whole number of cents.
using e2e::Article;
using e2e::catalogueVingt;
using e2e::Client;
using e2e::euros;
using e2e::lignes;
using e2e::trenteClients;

std::string joindre(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x;
  return s;
}
template <class Ligne>
std::string fichier(const std::vector<Ligne>& v) {
  return joindre(lignes(v));
}

/* ==== Scripts ==== */

struct Ajout {
  int ref;
  int quantite;
};

// A customer visit: no budget, room and load to spare and the cart's
// additions before the hold; the checkout with no deduction after it.
Script visite(int client, const std::vector<Ajout>& ajouts) {
  std::string debut = "2\n" + std::to_string(client) + "\n0\n1000\n1000\n";
  for (const auto& a : ajouts) debut += "3\n" + std::to_string(a.ref) + "\n" + std::to_string(a.quantite) + "\n";
  return {debut, "9\n0\n"};
}

// What a visit credits: 10 % of the price of each addition, in cents.
long credit(const std::vector<Article>& catalogue, const std::vector<Ajout>& ajouts) {
  long cents = 0;
  for (const auto& a : ajouts)
    for (const auto& article : catalogue)
      if (article.ref == a.ref) cents += article.prix / 10 * a.quantite;
  return cents;
}

// A manager session: the sample password and `operations` before the
// hold, option 12 after it.
Script gestion(const std::string& operations) { return {"1\n" + resp::motDePasse() + "\n" + operations, "12\n"}; }

std::string valeurs(const Article& a) { return euros(a.poids) + "\n" + euros(a.volume) + "\n" + euros(a.prix) + "\n"; }
std::string ajoutArticle(const Article& a) { return "5\n" + std::to_string(a.ref) + "\n" + valeurs(a); }
std::string modificationArticle(const Article& a) { return "7\n" + std::to_string(a.ref) + "\n" + valeurs(a); }
std::string suppressionArticle(int ref) { return "6\n" + std::to_string(ref) + "\n"; }
std::string ajoutClient(int num) { return "8\n" + std::to_string(num) + "\n"; }
std::string suspension(int num) { return "9\n" + std::to_string(num) + "\n0\n"; }
std::string suppressionClient(int num) { return "10\n" + std::to_string(num) + "\n0\n"; }

// How each kind of session ends its standard output.
const std::string kFinVisite = kPaye + kAuRevoir;
const std::string kFinGestion = resp::fin();

std::string attention(int num) {
  return "Attention : le client " + std::to_string(num) + " n'existe plus ; sa cagnotte n'est pas enregistrée.\n";
}

/* ==== Checks ==== */

std::string finDe(const std::string& s) { return s.size() > 300 ? "..." + s.substr(s.size() - 300) : s; }

// A session that ended by itself with status 0, `erreurs` on its standard
// error and its standard output ending with `fin`.
void verifierIssue(const Issue& s, const std::string& fin, const std::string& erreurs = "") {
  EXPECT_TRUE(s.finie);
  EXPECT_FALSE(s.delaiDepasse);
  EXPECT_EQ(s.signal, 0);
  EXPECT_EQ(s.statut, 0);
  EXPECT_EQ(s.erreurs, erreurs);
  EXPECT_TRUE(s.sortie.ends_with(fin)) << "standard output ends with: " << finDe(s.sortie);
}

void verifierIssues(const std::vector<Issue>& issues, const std::vector<std::string>& fins) {
  ASSERT_EQ(issues.size(), fins.size());
  for (std::size_t i = 0; i < issues.size(); ++i) {
    SCOPED_TRACE("session " + std::to_string(i));
    verifierIssue(issues[i], fins[i]);
  }
}

// Under donnee/ only the three data files and their save locks, every lock
// empty; `verrous` are the locks that must be there (those of the files
// that were saved).
void verifierDossier(const e2e::Contenu& c, const std::vector<std::string>& verrous) {
  EXPECT_EQ(c.autres, std::vector<std::string>{});
  for (const auto& [chemin, contenu] : c.fichiers)
    EXPECT_TRUE(chemin == kArticles || chemin == kClients || chemin == kMdp) << "file left behind: " << chemin;
  for (const auto& [chemin, contenu] : c.verrous) {
    EXPECT_TRUE(chemin == kVerrouArticles || chemin == kVerrouClients || chemin == kVerrouMdp)
        << "unexpected lock: " << chemin;
    EXPECT_EQ(contenu, "") << chemin;
  }
  for (const auto& v : verrous) EXPECT_EQ(c.verrous.count(v), 1u) << "no save lock " << v;
}

// A table file that holds `tete`, in that order, then the rows `ajouts` in
// any order: the rows the sessions added, appended as each one saved.
void verifierTable(const std::string& contenu, const std::vector<std::string>& tete, std::vector<std::string> ajouts) {
  std::vector<std::string> rangs;
  for (std::size_t p = 0; p < contenu.size();) {
    const std::size_t q = std::min(contenu.find('\n', p), contenu.size() - 1) + 1;
    rangs.push_back(contenu.substr(p, q - p));
    p = q;
  }
  const std::size_t n = std::min(tete.size(), rangs.size());
  EXPECT_EQ(joindre(std::vector<std::string>(rangs.begin(), rangs.begin() + static_cast<long>(n))), joindre(tete));
  std::vector<std::string> reste(rangs.begin() + static_cast<long>(n), rangs.end());
  std::sort(reste.begin(), reste.end());
  std::sort(ajouts.begin(), ajouts.end());
  EXPECT_EQ(joindre(reste), joindre(ajouts));
}

/* ==== Two sessions, one after the other ==== */

// Two sessions loaded together; the first ends and saves, then the second.
std::pair<Issue, Issue> lUnPuisLAutre(const DossierTemporaire& d, const Script& premier, const Script& second) {
  Groupe g;
  const std::size_t i1 = g.lancer(d.chemin(), premier.debut);
  const std::size_t i2 = g.lancer(d.chemin(), second.debut);
  EXPECT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  g.liberer({{i1, premier.suite}});
  EXPECT_TRUE(g.attendreFin(kDelai, {i1})) << g.incident();
  g.liberer({{i2, second.suite}});
  EXPECT_TRUE(g.attendreFin(kDelai)) << g.incident();
  return {g.issue(i1), g.issue(i2)};
}

/* ==== Fixtures ==== */

const std::vector<Article> kCatalogue = {{.ref = 101, .poids = 100, .volume = 150, .prix = 200},
                                         {.ref = 102, .poids = 150, .volume = 160, .prix = 300},
                                         {.ref = 103, .poids = 50, .volume = 80, .prix = 120}};
const std::vector<Client> kTroisClients = {{.num = 1, .cagnotte = 1000, .etat = 0},
                                           {.num = 2, .cagnotte = 500, .etat = 0},
                                           {.num = 3, .cagnotte = 0, .etat = 1}};

e2e::Fichiers fixture(const std::vector<Article>& articles, const std::vector<Client>& clients) {
  return resp::fichiers(fichier(articles), fichier(clients));
}

/* ==== Two visits at once ==== */

struct CasDeuxVisites {
  const char* nom;
  int client1;
  std::vector<Ajout> ajouts1;
  int client2;
  std::vector<Ajout> ajouts2;
};
void PrintTo(const CasDeuxVisites& c, std::ostream* os) { *os << c.nom; }

class DeuxVisites : public testing::TestWithParam<CasDeuxVisites> {};

// Both visits load the same balances; each saves its own credits on top of
// what the file holds when it saves.
TEST_P(DeuxVisites, BothCreditsAreKept) {
  const CasDeuxVisites& c = GetParam();
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kTroisClients)});
  std::string incident;
  const auto issues = e2e::lancerEnsemble(d.chemin(), {visite(c.client1, c.ajouts1), visite(c.client2, c.ajouts2)},
                                          kDelai, {}, &incident);
  EXPECT_EQ(incident, "");
  verifierIssues(issues, {kFinVisite, kFinVisite});

  std::vector<Client> attendus = kTroisClients;
  for (auto& k : attendus) {
    if (k.num == c.client1) k.cagnotte += credit(kCatalogue, c.ajouts1);
    if (k.num == c.client2) k.cagnotte += credit(kCatalogue, c.ajouts2);
  }
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fixture(kCatalogue, attendus));
  verifierDossier(contenu, {kVerrouClients});
}

INSTANTIATE_TEST_SUITE_P(Concurrence, DeuxVisites,
                         testing::Values(
                             // 0.40, then 0.30 + 0.20, both on customer 1.
                             CasDeuxVisites{.nom = "SameCustomer",
                                            .client1 = 1,
                                            .ajouts1 = {{.ref = 101, .quantite = 2}},
                                            .client2 = 1,
                                            .ajouts2 = {{.ref = 102, .quantite = 1}, {.ref = 101, .quantite = 1}}},
                             CasDeuxVisites{.nom = "DifferentCustomers",
                                            .client1 = 1,
                                            .ajouts1 = {{.ref = 101, .quantite = 2}},
                                            .client2 = 2,
                                            .ajouts2 = {{.ref = 102, .quantite = 1}, {.ref = 103, .quantite = 5}}}),
                         testing::PrintToStringParamName());

/* ==== Forty visits and six managers at once ==== */

// The shop is catalogueVingt() and trenteClients().
// Visit `v` (0 or 1) of customer `c`: one or two additions.
std::vector<Ajout> ajoutsDeVisite(int c, int v) {
  std::vector<Ajout> a = {{.ref = 101 + (3 * c + 7 * v) % 20, .quantite = 1 + (c + v) % 4}};
  if ((c + v) % 2 == 0) a.push_back({.ref = 101 + (5 * c + 11 * v + 3) % 20, .quantite = 2});
  return a;
}

// Manager `m` (0 to 5): two new articles and two new customers of its own,
// the suspension of visited customer 1 + 3m, the deletion of customer
// 21 + m and of article 115 + m, and new values for article 101 + m.
Article nouvelArticle(int m, int j) {
  return {.ref = 500 + 2 * m + j, .poids = 125 + m, .volume = 200 + j, .prix = 990 + 10 * m};
}
int nouveauClient(int m, int j) { return 200 + 2 * m + j; }
Article articleModifie(int m) {
  return {.ref = 101 + m, .poids = 900 + 10 * m, .volume = 800 + m, .prix = 770 + 10 * m};
}
int clientSuspendu(int m) { return 1 + 3 * m; }
int clientSupprime(int m) { return 21 + m; }
int articleSupprime(int m) { return 115 + m; }

std::string operationsDeGestion(int m) {
  return ajoutArticle(nouvelArticle(m, 0)) + ajoutClient(nouveauClient(m, 0)) + suspension(clientSuspendu(m)) +
         ajoutArticle(nouvelArticle(m, 1)) + suppressionClient(clientSupprime(m)) +
         suppressionArticle(articleSupprime(m)) + modificationArticle(articleModifie(m)) +
         ajoutClient(nouveauClient(m, 1));
}

TEST(Concurrence, FortyVisitsAndSixManagersSavingAtOnceLoseNothing) {
  constexpr int kManagers = 6;
  const std::vector<Article> catalogue = catalogueVingt();
  const std::vector<Client> clients = trenteClients();

  // The scripts, managers among the visits, and each session's ending.
  std::vector<Script> scripts;
  std::vector<std::string> fins;
  std::map<int, long> credits;
  for (int c = 1; c <= 20; ++c) {
    for (int v = 0; v < 2; ++v) {
      scripts.push_back(visite(c, ajoutsDeVisite(c, v)));
      fins.push_back(kFinVisite);
      credits[c] += credit(catalogue, ajoutsDeVisite(c, v));
    }
    if (c % 3 == 0 && c / 3 <= kManagers) {
      scripts.push_back(gestion(operationsDeGestion(c / 3 - 1)));
      fins.push_back(kFinGestion);
    }
  }
  ASSERT_EQ(scripts.size(), 46u);

  // What the files must hold afterwards.
  std::vector<Article> articlesAttendus;
  std::vector<std::string> articlesAjoutes, clientsAjoutes;
  std::set<int> suspendus, supprimes, articlesSupprimes;
  for (int m = 0; m < kManagers; ++m) {
    for (int j = 0; j < 2; ++j) {
      articlesAjoutes.push_back(ligne(nouvelArticle(m, j)));
      clientsAjoutes.push_back(ligne(Client{.num = nouveauClient(m, j), .cagnotte = 0, .etat = 0}));
    }
    suspendus.insert(clientSuspendu(m));
    supprimes.insert(clientSupprime(m));
    articlesSupprimes.insert(articleSupprime(m));
  }
  for (const Article& a : catalogue) {
    if (articlesSupprimes.count(a.ref)) continue;
    articlesAttendus.push_back(a.ref >= 101 && a.ref < 101 + kManagers ? articleModifie(a.ref - 101) : a);
  }
  std::vector<Client> clientsAttendus;
  for (Client k : clients) {
    if (supprimes.count(k.num)) continue;
    k.cagnotte += credits[k.num];
    if (suspendus.count(k.num)) k.etat = 1;
    clientsAttendus.push_back(k);
  }

  for (int tour = 1; tour <= 5 && !HasFailure(); ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    DossierTemporaire d({.fichiers = fixture(catalogue, clients)});
    std::string incident;
    const auto issues = e2e::lancerEnsemble(d.chemin(), scripts, kDelai, {}, &incident);
    EXPECT_EQ(incident, "");
    verifierIssues(issues, fins);
    const auto contenu = d.contenu();
    verifierDossier(contenu, {kVerrouArticles, kVerrouClients});
    verifierTable(contenu.lire(kArticles), lignes(articlesAttendus), articlesAjoutes);
    verifierTable(contenu.lire(kClients), lignes(clientsAttendus), clientsAjoutes);
    EXPECT_EQ(contenu.lire(kMdp), resp::fichierMdp());
  }
}

/* ==== Twelve managers quitting at once ==== */

TEST(Concurrence, TwelveManagersAddingAnArticleEachKeepEveryAddition) {
  constexpr int kManagers = 12;
  std::vector<Article> catalogue;
  for (int i = 1; i <= 80; ++i)
    catalogue.push_back({.ref = i, .poids = 10L * i, .volume = 5L * i + 100, .prix = 10L * (i % 30 + 1)});
  std::vector<Script> scripts;
  std::vector<std::string> ajouts;
  for (int m = 0; m < kManagers; ++m) {
    const Article a{.ref = 900 + m, .poids = 125, .volume = 250, .prix = 100 + 10 * m};
    scripts.push_back(gestion(ajoutArticle(a)));
    ajouts.push_back(ligne(a));
  }
  // Everything a manager prints: the login, the addition's questions, the
  // menu again, and both saves made.
  const std::string sortie = resp::debut() + kQuestionsNouvelArticle + resp::menu() + kFinGestion;

  for (int tour = 1; tour <= 20 && !HasFailure(); ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    DossierTemporaire d({.fichiers = fixture(catalogue, kTroisClients)});
    std::string incident;
    const auto issues = e2e::lancerEnsemble(d.chemin(), scripts, kDelai, {}, &incident);
    EXPECT_EQ(incident, "");
    for (std::size_t i = 0; i < issues.size(); ++i) {
      SCOPED_TRACE("manager " + std::to_string(i));
      verifierIssue(issues[i], kFinGestion);
      EXPECT_EQ(issues[i].sortie, sortie);
    }
    const auto contenu = d.contenu();
    verifierDossier(contenu, {kVerrouArticles, kVerrouClients});
    verifierTable(contenu.lire(kArticles), lignes(catalogue), ajouts);
    EXPECT_EQ(contenu.lire(kClients), fichier(kTroisClients));
    EXPECT_EQ(contenu.lire(kMdp), resp::fichierMdp());
  }
}

/* ==== A customer deleted while visiting ==== */

const std::vector<Client> kClientsSuppression = {{.num = 1, .cagnotte = 1000, .etat = 0},
                                                 {.num = 7, .cagnotte = 300, .etat = 0},
                                                 {.num = 9, .cagnotte = 150, .etat = 1}};

struct CasSuppression {
  const char* nom;
  int client;                   // the visit's customer; the manager deletes customer 7
  std::string erreurs;          // the visit's standard error
  std::vector<Client> clients;  // the customer file afterwards
};
void PrintTo(const CasSuppression& c, std::ostream* os) { *os << c.nom; }

class SuppressionPendantVisite : public testing::TestWithParam<CasSuppression> {};

// Both sessions load; the manager deletes customer 7 and saves first; then
// the visit, which has credited 0.40 to its customer, saves.
TEST_P(SuppressionPendantVisite, TheDeletionStands) {
  const CasSuppression& c = GetParam();
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kClientsSuppression)});
  const auto [gestionnaire, v] =
      lUnPuisLAutre(d, gestion(suppressionClient(7)), visite(c.client, {{.ref = 101, .quantite = 2}}));
  {
    SCOPED_TRACE("manager");
    verifierIssue(gestionnaire, kFinGestion);
  }
  {
    SCOPED_TRACE("visit");
    verifierIssue(v, kFinVisite, c.erreurs);
  }
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fixture(kCatalogue, c.clients));
  verifierDossier(contenu, {kVerrouArticles, kVerrouClients});
}

INSTANTIATE_TEST_SUITE_P(
    Concurrence, SuppressionPendantVisite,
    testing::Values(
        // The visit's own customer is gone: its credit goes nowhere, and it says so.
        CasSuppression{.nom = "OfTheVisitsOwnCustomer",
                       .client = 7,
                       .erreurs = attention(7),
                       .clients = {{.num = 1, .cagnotte = 1000, .etat = 0}, {.num = 9, .cagnotte = 150, .etat = 1}}},
        // Another customer is gone: the visit's credit is saved, the deleted record not brought back.
        CasSuppression{.nom = "OfAnotherCustomer",
                       .client = 1,
                       .erreurs = "",
                       .clients = {{.num = 1, .cagnotte = 1040, .etat = 0}, {.num = 9, .cagnotte = 150, .etat = 1}}}),
    testing::PrintToStringParamName());

/* ==== The shop's directory renamed during a visit ==== */

// The visit loads; meanwhile another visit credits customer 1 with 2.00 and
// a manager registers customer 9, and both save; then the shop's directory
// is renamed, and the visit saves there. Its donnee/ is the directory it
// loaded from under another name: the save merges into what the others left.
TEST(Concurrence, AShopDirectoryRenamedDuringAVisitKeepsTheOthersChanges) {
  const std::vector<Article> catalogue = {{.ref = 101, .poids = 100, .volume = 150, .prix = 200},
                                          {.ref = 104, .poids = 250, .volume = 300, .prix = 2000}};
  DossierTemporaire d({.fichiers = fixture(catalogue, kTroisClients)});
  Groupe g;
  const Script v = visite(1, {{.ref = 101, .quantite = 2}});      // 0.40
  const Script autre = visite(1, {{.ref = 104, .quantite = 1}});  // 2.00
  const Script m = gestion(ajoutClient(9));
  const std::size_t iv = g.lancer(d.chemin(), v.debut);
  const std::size_t ia = g.lancer(d.chemin(), autre.debut);
  const std::size_t im = g.lancer(d.chemin(), m.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  g.liberer({{ia, autre.suite}, {im, m.suite}});
  ASSERT_TRUE(g.attendreFin(kDelai, {ia, im})) << g.incident();

  const std::filesystem::path renomme = d.chemin().string() + "-renomme";
  std::filesystem::rename(d.chemin(), renomme);
  g.liberer({{iv, v.suite}});
  const bool fini = g.attendreFin(kDelai);
  std::filesystem::rename(renomme, d.chemin());  // back, for the checks and the clean-up
  EXPECT_TRUE(fini) << g.incident();

  verifierIssues({g.issue(iv), g.issue(ia), g.issue(im)}, {kFinVisite, kFinVisite, kFinGestion});
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fixture(catalogue, {{.num = 1, .cagnotte = 1240, .etat = 0},
                                                  {.num = 2, .cagnotte = 500, .etat = 0},
                                                  {.num = 3, .cagnotte = 0, .etat = 1},
                                                  {.num = 9, .cagnotte = 0, .etat = 0}}));
  verifierDossier(contenu, {kVerrouArticles, kVerrouClients});
}

/* ==== Locks held by other processes ==== */

const std::vector<Client> kDeuxClients = {{.num = 1, .cagnotte = 1000, .etat = 0},
                                          {.num = 2, .cagnotte = 500, .etat = 0}};

enum class Moment { avantLaSauvegarde, pendantLAttente, apresLAttente };
struct CasVerrouPerdu {
  const char* nom;
  Moment moment;  // when the holder is killed
  std::string fin = kFinVisite;
  std::string erreurs = "";
};
void PrintTo(const CasVerrouPerdu& c, std::ostream* os) { *os << c.nom; }

class VerrouDUnProcessusTue : public testing::TestWithParam<CasVerrouPerdu> {};

// Whether the process sleeps between two tries for a lock that another
// process holds: the program's only sleep, in clock_nanosleep(2), whose
// number begins /proc/PID/syscall.
bool dortEntreDeuxEssais(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  long numero = -1;
  return f >> numero && numero == SYS_clock_nanosleep;
}

// Looks for that every millisecond, for `delai` seconds at most.
bool attendreEssais(pid_t pid, double delai) {
  const auto limite = e2e::Horloge::now() + std::chrono::duration<double>(delai);
  for (; e2e::Horloge::now() < limite; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
    if (dortEntreDeuxEssais(pid)) return true;
  return false;
}

// A session killed while it holds the lock on client.txt (a child of the
// test taking the same lock stands for it): the kernel drops the lock with
// the process, and the next save goes through. Killed only once the visit's
// save has waited its whole lock wait and failed, the visit says in
// words that its kitty is not recorded and asks whether to try again: 1
// saves it, nothing lost.
TEST_P(VerrouDUnProcessusTue, DoesNotStopTheNextSave) {
  const CasVerrouPerdu& c = GetParam();
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  // Past the wait, the wait is sat out: shortened.
  OptionsGroupe options;
  if (c.moment == Moment::apresLAttente) options.environnement = {e2e::kAttenteVerrouCourte};
  Groupe g(options);
  const Script v = visite(1, {{.ref = 101, .quantite = 2}});
  const std::size_t iv = g.lancer(d.chemin(), v.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  e2e::DetenteurVerrou detenteur(d.chemin() / kVerrouClients);
  if (c.moment == Moment::avantLaSauvegarde) {
    detenteur.tuer();
    g.liberer({{iv, v.suite}});
  } else if (c.moment == Moment::pendantLAttente) {
    g.liberer({{iv, v.suite}});
    // Less than the 10 seconds after which the save would give up.
    EXPECT_TRUE(attendreEssais(g.pid(iv), 8.0)) << "the save never tried again for the lock";
    detenteur.tuer();
  } else {
    g.donner(iv, v.suite);
    // Waiting for the lock, the visit sleeps; at the question, it reads.
    ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
    EXPECT_EQ(d.lire(kClients), fichier(kDeuxClients));
    detenteur.tuer();
    g.liberer({{iv, "1\n"}});
  }
  EXPECT_TRUE(g.attendreFin(kDelai)) << g.incident();
  verifierIssue(g.issue(iv), c.fin, c.erreurs);
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 1040, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  verifierDossier(contenu, {kVerrouClients});
}

INSTANTIATE_TEST_SUITE_P(Concurrence, VerrouDUnProcessusTue,
                         testing::Values(CasVerrouPerdu{.nom = "BeforeTheSave", .moment = Moment::avantLaSauvegarde},
                                         CasVerrouPerdu{.nom = "WhileTheSaveWaits", .moment = Moment::pendantLAttente},
                                         CasVerrouPerdu{.nom = "PastTheWaitTheVisitAsksToTryAgain",
                                                        .moment = Moment::apresLAttente,
                                                        .fin = kPaye + kQuestionReessayer + kAuRevoir,
                                                        .erreurs = attenteVerrou(kClients) +
                                                                   "fopen: Resource temporarily unavailable\n" +
                                                                   echecVisite(kCauseVerrouPris)}),
                         testing::PrintToStringParamName());

// On a network file system (statfs says FUSE: support/estale.cpp
// preloaded), a save opens its file before it waits for the lock. The
// holder replaces the file while the visit's save waits, as its own save
// would, with the same rights or with others; once it lets the lock go,
// the visit's save decides on the file that the name names then: the
// holder's change is kept, and the new file keeps the rights of the file
// it replaced.
TEST(Concurrence, OnANetworkFileSystemASaveThatWaitedDecidesOnTheFileTheHolderLeft) {
  struct Cas {
    const char* nom;
    std::filesystem::perms droits;  // the holder's file's
  };
  using std::filesystem::perms;
  const Cas cas[] = {{.nom = "SameRights", .droits = perms::owner_read | perms::owner_write | perms::group_read},
                     {.nom = "OtherRights", .droits = perms::owner_read | perms::owner_write}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
    std::filesystem::permissions(d.chemin() / kClients, perms::owner_read | perms::owner_write | perms::group_read);
    Groupe g({.environnement = {{"LD_PRELOAD", DRIVE_ESTALE},
                                {"DRIVE_ESTALE_RESEAU", "1"},
                                {"ASAN_OPTIONS", "abort_on_error=1:verify_asan_link_order=0"}}});
    const Script v = visite(1, {{.ref = 101, .quantite = 2}});
    const std::size_t iv = g.lancer(d.chemin(), v.debut);
    ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
    e2e::DetenteurVerrou detenteur(d.chemin() / kVerrouClients);
    g.liberer({{iv, v.suite}});
    ASSERT_TRUE(attendreEssais(g.pid(iv), 8.0)) << "the save never waited for the lock";
    d.ecrire("donnee/client.txt.neuf", fichier(std::vector<Client>{{.num = 1, .cagnotte = 1000, .etat = 0},
                                                                   {.num = 2, .cagnotte = 700, .etat = 0}}));
    std::filesystem::permissions(d.chemin() / "donnee/client.txt.neuf", c.droits);
    std::filesystem::rename(d.chemin() / "donnee/client.txt.neuf", d.chemin() / kClients);
    detenteur.tuer();
    EXPECT_TRUE(g.attendreFin(kDelai)) << g.incident();
    verifierIssue(g.issue(iv), kFinVisite, "");
    const auto contenu = d.contenu();
    EXPECT_EQ(contenu.fichiers,
              fixture(kCatalogue, {{.num = 1, .cagnotte = 1040, .etat = 0}, {.num = 2, .cagnotte = 700, .etat = 0}}));
    EXPECT_EQ(std::filesystem::status(d.chemin() / kClients).permissions(), c.droits);
    verifierDossier(contenu, {kVerrouClients});
  }
}

// A lock held by another process for longer than a save waits: the save
// fails as any failed save does, with its error text, the old files byte
// for byte as they were and no temporary file left. The savers are called
// here with a short wait; the program's is ATTENTE_VERROU.
TEST(Concurrence, ALockHeldElsewhereMakesTheSaveFailCleanly) {
  constexpr std::chrono::milliseconds kAttente{200};
  const int num[] = {1, 2}, etat[] = {0, 0};
  const float cagnotte[] = {10.40f, 5.0f};
  const int ref[] = {101, 104};
  const float poids[] = {1.0f, 1.0f}, volume[] = {1.5f, 1.0f}, prix[] = {2.0f, 1.0f};
  Echec echec;
  struct Cas {
    const char* nom;
    std::string verrou;  // the lock held meanwhile
    std::string fichier;
    std::function<int()> sauver;
    std::string erreurs;  // the saver's standard error, then the cause
  };
  const std::vector<Cas> cas = {
      {.nom = "customers",
       .verrou = kVerrouClients,
       .fichier = kClients,
       .sauver = [&] { return sauvegarde_clients(num, cagnotte, etat, 2, kAttente, &echec); },
       .erreurs = "fopen: Resource temporarily unavailable\n" + echecEnregistrement(kClients, kCauseVerrouPris)},
      {.nom = "articles",
       .verrou = kVerrouArticles,
       .fichier = kArticles,
       .sauver = [&] { return sauvegardArticles(ref, poids, volume, prix, 2, kAttente, &echec); },
       .erreurs = "\n Problème ouverture ficher\n" + echecEnregistrement(kArticles, kCauseVerrouPris)},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const e2e::Fichiers avant = fixture(kCatalogue, kDeuxClients);
    DossierTemporaire d({.fichiers = avant, .entrer = true});
    e2e::DetenteurVerrou detenteur(d.chemin() / c.verrou);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.sauver(), SAUVEGARDE_ECHOUEE);
    direEchecEnregistrement(c.fichier.c_str(), echec);  // as a session then says it
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.erreurs);
    detenteur.tuer();
    const auto contenu = d.contenu();
    EXPECT_EQ(contenu.fichiers, avant);
    verifierDossier(contenu, {c.verrou});
  }
}

/* ==== A kitty spent by several visits of one customer ==== */

// A visit that, once released, checks out with no budget and deducts
// `montant` from the kitty.
Script visiteQuiDeduit(int client, const std::vector<Ajout>& ajouts, const std::string& montant) {
  Script s = visite(client, ajouts);
  s.suite = "9\n1\n" + montant + "\n";
  return s;
}

// The end of a visit whose deduction is made, leaving `reste` in the kitty,
// and of one whose deduction is refused.
std::string finDeduction(const std::string& resteTexte) { return kDeduit + reste(resteTexte) + kFinVisite; }
const std::string kFinRefus = kInviteMontant + kFinVisite;

// Two visits of customer 1 (15.00), each asking for the whole kitty it
// would see alone: 15.40 after its credit of 0.40, 15.30 after its credit
// of 0.30. Whichever deducts first takes its whole balance and leaves 0.00;
// the other finds the file's balance plus its own credit short of what it
// asks, is refused, and saves its credit alone.
TEST(Concurrence, TwoVisitsSpendingTheWholeKittyAtOnceDeductItOnce) {
  const std::vector<Client> clients = {{.num = 1, .cagnotte = 1500, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}};
  const Script quarante = visiteQuiDeduit(1, {{.ref = 101, .quantite = 2}}, "15.40");
  const Script trente = visiteQuiDeduit(1, {{.ref = 102, .quantite = 1}}, "15.30");
  for (int tour = 1; tour <= 20 && !HasFailure(); ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    DossierTemporaire d({.fichiers = fixture(kCatalogue, clients)});
    std::string incident;
    const auto issues = e2e::lancerEnsemble(d.chemin(), {quarante, trente}, kDelai, {}, &incident);
    EXPECT_EQ(incident, "");
    ASSERT_EQ(issues.size(), 2u);
    const bool premier = issues[0].sortie.find(kDeduit) != std::string::npos;
    const bool second = issues[1].sortie.find(kDeduit) != std::string::npos;
    ASSERT_NE(premier, second) << "exactly one of the two deductions is made";
    const Issue& fait = issues[premier ? 0 : 1];
    const Issue& refuse = issues[premier ? 1 : 0];
    {
      SCOPED_TRACE("the deduction made");
      verifierIssue(fait, finDeduction("0.00"));
    }
    {
      SCOPED_TRACE("the deduction refused");
      verifierIssue(refuse, kFinRefus, kInsuffisante);
    }
    // What is left is the refused visit's credit, and nothing is below 0.
    const long credit = premier ? 30 : 40;
    const auto contenu = d.contenu();
    EXPECT_EQ(contenu.fichiers,
              fixture(kCatalogue, {{.num = 1, .cagnotte = credit, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
    verifierDossier(contenu, {kVerrouClients});
  }
}

// Another visit of the customer credits 0.40 and ends while this one shops:
// this checkout shows the balance with that credit, and may spend it all.
TEST(Concurrence, ADeductionAfterAnotherVisitsCreditSeesIt) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  const auto [autre, ici] = lUnPuisLAutre(d, visite(1, {{.ref = 101, .quantite = 2}}), visiteQuiDeduit(1, {}, "10.40"));
  verifierIssue(autre, kFinVisite);
  verifierIssue(ici, kMenuClient + prixTotal("0.00") + cagnotteTotale("10.40") + kQuestionCagnotte + kInviteMontant +
                         finDeduction("0.00"));
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 0, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  verifierDossier(contenu, {kVerrouClients});
}

// While customer 7 (3.00) shops and earns 0.40, the manager deletes customer
// 7 and registers number 7 again, a new card at 0.00. To the checkout the
// kitty is the new card's with the visit's credit, 0.40: the 3.40 that the
// old card and the credit made is refused, and the new card never goes
// below 0.
TEST(Concurrence, ACustomerDeletedAndRegisteredAgainDuringAVisitIsTheNewCard) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kClientsSuppression)});
  const auto [gestionnaire, v] = lUnPuisLAutre(d, gestion(suppressionClient(7) + ajoutClient(7)),
                                               visiteQuiDeduit(7, {{.ref = 101, .quantite = 2}}, "3.40"));
  verifierIssue(gestionnaire, kFinGestion);
  verifierIssue(v, prixTotal("4.00") + cagnotteTotale("0.40") + kQuestionCagnotte + kFinRefus, kInsuffisante);
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fixture(kCatalogue, {{.num = 1, .cagnotte = 1000, .etat = 0},
                                                   {.num = 9, .cagnotte = 150, .etat = 1},
                                                   {.num = 7, .cagnotte = 40, .etat = 0}}));
  verifierDossier(contenu, {kVerrouArticles, kVerrouClients});
}

/* ==== The card as the file holds it at the checkout ==== */

const std::string kCarteRefusee = "\033[31mERREUR : Carte suspendue. Impossible de déduire la cagnotte.\033[0m\n ";

// The manager suspends card 1 while its visit fills the cart: the checkout
// follows the file, so the kitty is neither shown nor asked for, nothing is
// deducted, and the visit's credit of 0.40 is still saved.
TEST(Concurrence, ACardSuspendedDuringTheVisitKeepsItsKitty) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  const auto [gestionnaire, v] =
      lUnPuisLAutre(d, gestion(suspension(1)), visiteQuiDeduit(1, {{.ref = 101, .quantite = 2}}, "10.40"));
  verifierIssue(gestionnaire, kFinGestion);
  verifierIssue(v, kMenuClient + prixTotal("4.00") + kCarteSuspendue + kFinVisite);
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 1040, .etat = 1}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  verifierDossier(contenu, {kVerrouClients});
}

// The suspension lands after the checkout looked at the card, while the
// customer is asked the amount: the deduction, which decides on the file
// under its lock, refuses it, and the visit goes on as after any refusal.
TEST(Concurrence, ACardSuspendedBeforeTheDeductionIsRefusedIt) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  Script v = visite(1, {{.ref = 101, .quantite = 2}});
  v.debut += "9\n1\n";
  const Script g = gestion(suspension(1));
  const auto [gestionnaire, visiteur] = lUnPuisLAutre(d, g, {v.debut, "10.40\n"});
  verifierIssue(gestionnaire, kFinGestion);
  verifierIssue(visiteur, prixTotal("4.00") + cagnotteTotale("10.40") + kQuestionCagnotte + kInviteMontant + kFinVisite,
                kCarteRefusee);
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 1040, .etat = 1}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  verifierDossier(contenu, {kVerrouClients});
}

// An editor rewrites the customer file during the visit, a byte-order mark
// first: the checkout's look reads through it as a load does, and shows the
// file's 20.00 with the visit's credit; the save writes no mark.
TEST(Concurrence, TheCheckoutReadsAFileRewrittenWithAByteOrderMark) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  Groupe g;
  const Script v = visite(1, {{.ref = 101, .quantite = 2}});
  const std::size_t i = g.lancer(d.chemin(), v.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  d.ecrire(kClients, "\xEF\xBB\xBF" + fichier(std::vector<Client>{{.num = 1, .cagnotte = 2000, .etat = 0},
                                                                  {.num = 2, .cagnotte = 500, .etat = 0}}));
  g.liberer({{i, v.suite}});
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();
  verifierIssue(g.issue(i), kMenuClient + caisseSansDeduction("4.00", "20.40"));
  EXPECT_EQ(d.contenu().fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 2040, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
}

/* ==== Two managers on the same records ==== */

std::string avertissement(const std::string& quoi, int cle, const std::string& texte) {
  return "Attention : " + quoi + " " + std::to_string(cle) + " " + texte + "\n";
}
const std::string kAussiModifie = "a aussi été modifié par une autre session ; vos valeurs le remplacent.";
const std::string kSupprimeAilleurs =
    "a été supprimé par une autre session ; votre modification n'est pas enregistrée.";

// Both change the price of article 101 and add an article 900 of their own:
// the later save's values stand, and it says so for each record.
TEST(Concurrence, TwoManagersChangingOneArticleAreBothSavedTheLaterSaid) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  const Article premier101{.ref = 101, .poids = 100, .volume = 150, .prix = 250},
      second101{.ref = 101, .poids = 100, .volume = 150, .prix = 310};
  const Article premier900{.ref = 900, .poids = 125, .volume = 250, .prix = 100},
      second900{.ref = 900, .poids = 175, .volume = 350, .prix = 190};
  const auto [premier, second] = lUnPuisLAutre(d, gestion(modificationArticle(premier101) + ajoutArticle(premier900)),
                                               gestion(modificationArticle(second101) + ajoutArticle(second900)));
  verifierIssue(premier, kFinGestion);
  verifierIssue(second, kFinGestion,
                avertissement("l'article", 101, kAussiModifie) + avertissement("l'article", 900, kAussiModifie));
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.lire(kArticles), fichier(std::vector<Article>{second101, kCatalogue[1], kCatalogue[2], second900}));
  EXPECT_EQ(contenu.lire(kClients), fichier(kDeuxClients));
}

// One manager deletes article 102 and customer 2; the other, which saves
// later, changed the article and suspended the card: the deletions stand,
// and it is told its changes are not saved.
TEST(Concurrence, AChangeToARecordAnotherManagerDeletedIsSaidLost) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  const auto [premier, second] = lUnPuisLAutre(
      d, gestion(suppressionArticle(102) + suppressionClient(2)),
      gestion(modificationArticle({.ref = 102, .poids = 900, .volume = 900, .prix = 900}) + suspension(2)));
  verifierIssue(premier, kFinGestion);
  verifierIssue(second, kFinGestion,
                avertissement("l'article", 102, kSupprimeAilleurs) + avertissement("le client", 2, kSupprimeAilleurs));
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers, fixture(std::vector<Article>{kCatalogue[0], kCatalogue[2]},
                                      std::vector<Client>{{.num = 1, .cagnotte = 1000, .etat = 0}}));
}

/* ==== How long a save waits, and what it says ==== */

// One line of standard error, and when it came: seconds since the start.
struct LigneDatee {
  double secondes;
  std::string texte;
};

// Runs `sauver` in a child process whose standard error is a pipe read as
// it comes, each line timed; returns the lines, and `fin`, the seconds
// until the child ended.
std::vector<LigneDatee> erreursDatees(const std::function<void()>& sauver, double& fin) {
  int tube[2];
  EXPECT_EQ(pipe2(tube, O_CLOEXEC), 0);
  std::fflush(nullptr);
  const auto debut = e2e::Horloge::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(tube[1], STDERR_FILENO);
    sauver();
    std::fflush(nullptr);
    _exit(0);
  }
  close(tube[1]);
  std::vector<LigneDatee> lignes;
  std::string reste;
  char bloc[512];
  for (ssize_t n; (n = read(tube[0], bloc, sizeof bloc)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    const double t = std::chrono::duration<double>(e2e::Horloge::now() - debut).count();
    reste.append(bloc, static_cast<std::size_t>(n));
    for (std::size_t p; (p = reste.find('\n')) != std::string::npos; reste.erase(0, p + 1))
      lignes.push_back({.secondes = t, .texte = reste.substr(0, p + 1)});
  }
  close(tube[0]);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  fin = std::chrono::duration<double>(e2e::Horloge::now() - debut).count();
  if (!reste.empty()) lignes.push_back({.secondes = fin, .texte = reste});
  return lignes;
}

// A save that finds the lock held waits the time it is given, 1.5 s here,
// and says after one second, once, that it waits; then it fails, its cause
// said in French.
TEST(Concurrence, TheLockWaitLastsItsTimeAndIsSaidAfterASecond) {
  const e2e::Fichiers avant = fixture(kCatalogue, kDeuxClients);
  DossierTemporaire d({.fichiers = avant, .entrer = true});
  e2e::DetenteurVerrou detenteur(d.chemin() / kVerrouClients);
  const int num[] = {1, 2}, etat[] = {0, 0};
  const float cagnotte[] = {10.40f, 5.0f};
  double fin = 0;
  const auto lignes = erreursDatees(
      [&] {
        Echec echec;
        if (sauvegarde_clients(num, cagnotte, etat, 2, std::chrono::milliseconds(1500), &echec) != SAUVEGARDE_FAITE)
          direEchecEnregistrement(FICHIER_CLIENTS, echec);  // as a session then says it
      },
      fin);
  ASSERT_EQ(lignes.size(), 3u);
  EXPECT_EQ(lignes[0].texte, attenteVerrou(kClients));
  EXPECT_GE(lignes[0].secondes, 1.0);
  EXPECT_EQ(lignes[1].texte, "fopen: Resource temporarily unavailable\n");
  EXPECT_EQ(lignes[2].texte, echecEnregistrement(kClients, kCauseVerrouPris));
  EXPECT_GE(lignes[1].secondes, 1.5);
  detenteur.tuer();
  EXPECT_EQ(d.contenu().fichiers, avant);
}

// A save waits for a holder that is stuck, not for others that make
// progress. The lock is held by another process all along; each time the
// waiting save looks whether the others go on (an openat of the data file's
// name), another save has replaced the file, until the holder lets go at
// the eighth look, long past the 1 s wait: the save goes on waiting and is
// made, over what the last of the others left. With no progress, the same
// save gives up after its wait, as it says today.
TEST(Concurrence, AWaitStretchesWhileOthersMakeProgress) {
  struct Cas {
    const char* nom;
    bool progres;
    int statut;
    std::string fichier;  // the customer file afterwards
  };
  const std::string autre = "1 10.00 0\n2 5.00 0\n";  // what the others' saves leave
  const Cas cas[] = {
      {.nom = "OthersMakeProgress", .progres = true, .statut = SAUVEGARDE_FAITE, .fichier = "1 12.50 0\n2 5.00 0\n"},
      {.nom = "TheHolderIsStuck", .progres = false, .statut = SAUVEGARDE_ECHOUEE, .fichier = "1 10.00 0\n"}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d({.fichiers = {{kClients, "1 10.00 0\n"}}, .entrer = true});
    int num[TAILLE_MAX], etat[TAILLE_MAX];
    float cagnotte[TAILLE_MAX];
    ASSERT_EQ(charger_clients(num, cagnotte, etat, TAILLE_MAX), 1);
    cagnotte[0] = 12.5f;
    auto detenteur = std::make_unique<e2e::DetenteurVerrou>(d.chemin() / kVerrouClients);
    int vues = 0;
    e2e::CrochetOuverture crochet([&](int, const char* nom, int drapeaux) {
      if (std::string_view(nom) != "client.txt" || (drapeaux & O_PATH) == 0 || detenteur == nullptr) return;
      if (++vues == 8) {
        detenteur.reset();  // killed: the kernel drops its lock
      } else if (c.progres) {
        d.ecrire("donnee/autre", autre);
        std::filesystem::rename(d.chemin() / "donnee/autre", d.chemin() / kClients);
      }
    });
    Echec echec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sauvegarde_clients(num, cagnotte, etat, 1, std::chrono::milliseconds(1000), &echec), c.statut);
    const std::string erreurs = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.lire(kClients), c.fichier);
    if (c.statut == SAUVEGARDE_ECHOUEE) {
      EXPECT_LT(vues, 8) << "a stuck holder outlasted the wait";
      EXPECT_EQ(erreurs, "fopen: Resource temporarily unavailable\n");
      EXPECT_STREQ(causeEchec(echec), "une autre session l'enregistre");
    } else {
      EXPECT_GE(vues, 8);
    }
  }
}

// The program waits 10 seconds for a lock by default.
TEST(Concurrence, TheProgramsLockWaitIsTenSeconds) { EXPECT_EQ(attenteVerrou(), std::chrono::seconds(10)); }

// The program itself waits its whole lock wait for a lock held elsewhere
// (shortened for the test), says after a second that it waits, then says
// why its save failed.
TEST(Concurrence, TheProgramWaitsItsWholeWaitForTheLock) {
  const e2e::Fichiers avant = fixture(kCatalogue, kDeuxClients);
  DossierTemporaire d({.fichiers = avant});
  Groupe g({.environnement = {e2e::kAttenteVerrouCourte}});
  const Script v = visite(1, {{.ref = 101, .quantite = 2}});
  const std::size_t iv = g.lancer(d.chemin(), v.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  e2e::DetenteurVerrou detenteur(d.chemin() / kVerrouClients);
  const auto debut = g.liberer({{iv, v.suite}});
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();
  const double duree = std::chrono::duration<double>(g.issue(iv).fin - debut).count();
  EXPECT_GE(duree, e2e::kAttenteVerrouCourteS);
  const std::string& erreurs = g.issue(iv).erreurs;
  EXPECT_TRUE(erreurs.starts_with(attenteVerrou(kClients))) << erreurs;
  EXPECT_NE(erreurs.find("fopen: Resource temporarily unavailable\n" + echecVisite(kCauseVerrouPris)),
            std::string::npos)
      << erreurs;
  detenteur.tuer();
  EXPECT_EQ(d.contenu().fichiers, avant);
}

// A visit's save waits for the lock; meanwhile the customer file is
// removed. Under the lock, the save finds the file it loaded gone: it says
// so and writes the file anew from the visit's table.
TEST(Concurrence, AFileThatVanishedWhileTheSaveWaitedIsSaid) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  Groupe g;
  const Script v = visite(1, {{.ref = 101, .quantite = 2}});  // 0.40
  const std::size_t iv = g.lancer(d.chemin(), v.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  e2e::DetenteurVerrou detenteur(d.chemin() / kVerrouClients);
  g.liberer({{iv, v.suite}});
  ASSERT_TRUE(attendreEssais(g.pid(iv), 8.0)) << "the save never waited for the lock";
  std::filesystem::remove(d.chemin() / kClients);
  detenteur.tuer();
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();
  EXPECT_EQ(g.issue(iv).erreurs, disparu(kClients));
  EXPECT_TRUE(g.issue(iv).sortie.ends_with(kFinVisite));
  EXPECT_EQ(d.contenu().fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 1040, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
}

/* ==== A lock file deleted by hand ==== */

// A save is writing when its lock file is deleted (an administrator
// clearing "stale" locks), and another process takes the new lock file of
// that name: the first save's rename is refused, since the lock path no
// longer names its lock, and it is told to start again; the file is as the
// holder of the lock that counts sees it.
TEST(Concurrence, ASaveWhoseLockFileWasDeletedStartsAgain) {
  const e2e::Fichiers avant = fixture(kCatalogue, kDeuxClients);
  DossierTemporaire d({.fichiers = avant, .entrer = true});
  Remplacement r;
  ASSERT_TRUE(r.prendre(kClients.c_str(), 0666));
  ASSERT_TRUE(r.ouvrirAncien());
  ASSERT_GE(std::fputs("1 99.00 0\n", r.sortie()), 0);
  std::filesystem::remove(kVerrouClients);
  {
    e2e::DetenteurVerrou autre(d.chemin() / kVerrouClients);
    EXPECT_FALSE(r.valider());
    EXPECT_TRUE(r.aReprendre());
  }
  EXPECT_EQ(d.contenu().fichiers, avant);
  ASSERT_TRUE(r.prendre(kClients.c_str(), 0666));
  ASSERT_GE(std::fputs("1 99.00 0\n", r.sortie()), 0);
  EXPECT_TRUE(r.valider());
  EXPECT_EQ(d.lire(kClients), "1 99.00 0\n");
  verifierDossier(d.contenu(), {kVerrouClients});
}

// A save has loaded the customer file and is creating its temporary file
// when its lock file is deleted, and another session, which loaded the same
// file, saves on a new lock of that name. The first save's rename is
// refused, since the lock path names another lock, and it starts again on
// the new lock, merging into what the other saved: both credits are kept.
TEST(Concurrence, ASaveWhoseLockWasRemadeByAnotherSaveStartsAgainAndKeepsItsChange) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients), .entrer = true});
  int num[TAILLE_MAX], etat[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  ASSERT_EQ(charger_clients(num, cagnotte, etat, TAILLE_MAX), 2);
  int temporaires = 0;
  int autre = -1;  // the other session's exit status
  e2e::CrochetOuverture crochet([&](int, const char* nom, int drapeaux) {
    if ((drapeaux & O_CREAT) == 0 || !std::string_view(nom).starts_with("client.txt.tmp.")) return;
    if (++temporaires != 1) return;
    std::filesystem::remove(kVerrouClients);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {  // the other session: 2.00 more for customer 2
      const float siens[] = {cagnotte[0], cagnotte[1] + 2.0f};
      _exit(sauvegarde_clients(num, siens, etat, 2) == SAUVEGARDE_FAITE ? 0 : 1);
    }
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    autre = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
  });
  const float miens[] = {cagnotte[0] + 0.40f, cagnotte[1]};
  Echec echec;
  EXPECT_EQ(sauvegarde_clients(num, miens, etat, 2, ATTENTE_VERROU, &echec), SAUVEGARDE_FAITE)
      << causeEchec(echec).texte;
  EXPECT_EQ(autre, 0);
  EXPECT_EQ(temporaires, 2);  // the first try's, and the new start's
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 1040, .etat = 0}, {.num = 2, .cagnotte = 700, .etat = 0}}));
  verifierDossier(contenu, {kVerrouClients});
}

// A save waits for a lock whose file is then deleted, and another visit
// saves on a new lock file meanwhile: once the first lock is let go, the
// waiting save finds that its lock file is no longer the path's, takes the
// new one, and merges into what the other saved. Both credits are kept and
// both visits say so truly.
TEST(Concurrence, ALockFileDeletedDuringTheWaitLosesNoCredit) {
  DossierTemporaire d({.fichiers = fixture(kCatalogue, kDeuxClients)});
  Groupe g;
  const Script v = visite(1, {{.ref = 101, .quantite = 2}});      // 0.40
  const Script autre = visite(1, {{.ref = 102, .quantite = 1}});  // 0.30
  const std::size_t iv = g.lancer(d.chemin(), v.debut);
  const std::size_t ia = g.lancer(d.chemin(), autre.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  e2e::DetenteurVerrou detenteur(d.chemin() / kVerrouClients);
  g.liberer({{iv, v.suite}});
  ASSERT_TRUE(attendreEssais(g.pid(iv), 8.0)) << "the save never waited for the lock";
  std::filesystem::remove(d.chemin() / kVerrouClients);
  g.liberer({{ia, autre.suite}});
  ASSERT_TRUE(g.attendreFin(kDelai, {ia})) << g.incident();
  detenteur.tuer();
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();
  verifierIssues({g.issue(iv), g.issue(ia)}, {kFinVisite, kFinVisite});
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers,
            fixture(kCatalogue, {{.num = 1, .cagnotte = 1070, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  verifierDossier(contenu, {kVerrouClients});
}

}  // namespace
