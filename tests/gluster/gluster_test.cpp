// Kiosks on several machines: one shop's donnee/ on a GlusterFS volume that
// scripts/gluster mounts three times on this machine. Each mount is a
// client of its own, with its own caches and lock state, as three machines
// would be; the brick holds the locks. Sessions are spread over the three
// mounts.
//
// On the volume set up as the manual says (the clients' caches off):
// overlapping rounds of credits, manager changes and additions lose
// nothing and fail no save, each session's words checked; a kitty spent by
// two visits on two machines at once is deducted once; a checkout shows
// what another machine's visit saved; a login follows another machine's
// password change; sessions one after the other on alternating machines
// each see what the one before saved; a lock file created by two clients at
// once is shared by both saves.
//
// On GlusterFS's defaults (caches on): the same rounds, counting the saves
// that failed, the changes lost and the wrong kitties; nothing is lost
// after a success message.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/messages.hpp"
#include "app/stockage/remplacement.hpp"
#include "support/dossier.hpp"
#include "support/lignes.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Article;
using e2e::catalogueVingt;
using e2e::Client;
using e2e::euros;
using e2e::Groupe;
using e2e::Issue;
using e2e::Script;
using e2e::trenteClients;
using namespace e2e::textes;
namespace resp = e2e::session_responsable;

constexpr double kDelai = 120.0;

/* ==== The three machines ==== */

// The mount points that scripts/gluster put in `variable`, colon-separated.
std::vector<fs::path> montages(const char* variable) {
  std::vector<fs::path> points;
  const char* texte = std::getenv(variable);
  for (std::string_view reste = texte != nullptr ? texte : ""; !reste.empty();) {
    const std::size_t deux = reste.find(':');
    points.emplace_back(std::string(reste.substr(0, deux)));
    reste = deux == std::string_view::npos ? std::string_view{} : reste.substr(deux + 1);
  }
  return points;
}

// A shop directory on the volume, laid out with donnee/ and its fixtures
// through the first mount, reached by each kiosk through its own mount, and
// removed when it goes.
class Boutique {
 public:
  Boutique(const std::vector<fs::path>& machines, const e2e::Fichiers& fichiers) : machines_(machines) {
    static int numero = 0;
    nom_ = "boutique-" + std::to_string(getpid()) + "-" + std::to_string(++numero);
    fs::create_directories(chemin(0) / "donnee");
    for (const auto& [relatif, contenu] : fichiers) e2e::ecrireFichier(chemin(0) / relatif, contenu);
  }
  ~Boutique() {
    std::error_code ignore;
    fs::remove_all(chemin(0), ignore);
  }
  Boutique(const Boutique&) = delete;
  Boutique& operator=(const Boutique&) = delete;

  // The shop as machine `m` (0, 1, 2, then round again) reaches it.
  fs::path chemin(std::size_t m) const { return machines_[m % machines_.size()] / nom_; }
  // What the shop holds, as machine `m` sees it.
  e2e::Contenu contenu(std::size_t m = 0) const { return e2e::lister(chemin(m)); }
  // What the brick holds: the files as they are, whatever a client's cache
  // shows (scripts/gluster puts the brick beside the mount points).
  e2e::Contenu brique() const { return e2e::lister(machines_[0].parent_path() / "brique" / nom_); }

 private:
  std::vector<fs::path> machines_;
  std::string nom_;
};

// Session i of `scripts` runs on machine i + `decalage`; all are held once
// loaded, then released at once. `incident` tells a wait that failed.
std::vector<Issue> ensemble(const Boutique& b, const std::vector<Script>& scripts, std::string& incident,
                            std::size_t decalage = 0) {
  Groupe g;
  for (std::size_t i = 0; i < scripts.size(); ++i) g.lancer(b.chemin(i + decalage), scripts[i].debut);
  incident.clear();
  if (!g.attendreLecture(kDelai)) incident = g.incident();
  std::vector<std::pair<std::size_t, std::string>> suites;
  for (std::size_t i = 0; i < scripts.size(); ++i) suites.emplace_back(i, scripts[i].suite);
  g.liberer(suites);
  if (!g.attendreFin(kDelai)) incident += (incident.empty() ? "" : "; ") + g.incident();
  std::vector<Issue> issues;
  for (std::size_t i = 0; i < g.taille(); ++i) issues.push_back(g.issue(i));
  return issues;
}

// One session alone on machine `m`, its whole input at once.
Issue seule(const Boutique& b, std::size_t m, const std::string& entree) {
  Groupe g;
  g.lancer(b.chemin(m), "");
  g.liberer({{0, entree}});
  EXPECT_TRUE(g.attendreFin(kDelai)) << g.incident();
  return g.issue(0);
}

/* ==== Scripts ==== */

struct Ajout {
  int ref;
  int quantite;
};

std::string ajouts(const std::vector<Ajout>& v) {
  std::string s;
  for (const auto& a : v) s += "3\n" + std::to_string(a.ref) + "\n" + std::to_string(a.quantite) + "\n";
  return s;
}

// A visit with no budget and room to spare, its additions before the hold;
// after it, the checkout: `suite`.
Script visite(int client, const std::vector<Ajout>& v, const std::string& suite = "9\n0\n") {
  return {"2\n" + std::to_string(client) + "\n0\n1000\n1000\n" + ajouts(v), suite};
}

Script gestion(const std::string& operations) { return {resp::entree(operations), "12\n"}; }

std::string valeurs(const Article& a) { return euros(a.poids) + "\n" + euros(a.volume) + "\n" + euros(a.prix) + "\n"; }

const std::string kFinVisite = kPaye + kAuRevoir;
const std::string kSauveArticles = "Sauvegarde des articles effectuée.\n";
const std::string kSauveClients = "Sauvegarde des clients effectuée.\n";

/* ==== The files ==== */

// A table file of the rows `v`, as the program writes them.
template <class Ligne>
std::string fichierDe(const std::vector<Ligne>& v) {
  std::string s;
  for (const auto& l : e2e::lignes(v)) s += l;
  return s;
}

// The rows of a table file, keyed by their first number, each row's text
// as written; `doubles` counts a number found twice.
struct Rangs {
  std::map<int, std::string> rang;
  int doubles = 0;
};

Rangs rangs(const std::string& contenu) {
  Rangs r;
  for (std::size_t p = 0; p < contenu.size() && contenu != e2e::kAbsent;) {
    const std::size_t q = std::min(contenu.find('\n', p), contenu.size() - 1) + 1;
    const std::string ligne = contenu.substr(p, q - p);
    int cle = 0;
    if (std::sscanf(ligne.c_str(), "%d", &cle) == 1 && !r.rang.emplace(cle, ligne).second) ++r.doubles;
    p = q;
  }
  return r;
}

// The kitty of a customer row "%d %.2f %d\n", in cents.
long cagnotte(const std::string& rang) {
  int num = 0, etat = 0;
  double euros = 0;
  if (std::sscanf(rang.c_str(), "%d %lf %d", &num, &euros, &etat) != 3) return -1;
  return std::lround(euros * 100);
}

/* ==== Rounds that overlap ==== */

// What a round's sessions and files came to.
struct Bilan {
  int sessions = 0;
  int echecs = 0;            // sessions that said a save failed, or ended otherwise than saved
  int clients = 0;           // kitties that visits moved
  int cagnottesFausses = 0;  // of those, the ones the file does not hold right
  int changements = 0;       // manager changes and additions
  int perdus = 0;            // of those, the ones the file lacks
  int pertesTues = 0;        // kitties and changes lost after their session said saved
  int nonFinies = 0;         // sessions that did not end by themselves with status 0
  std::vector<std::string> fautes;

  void ajouter(const Bilan& b) {
    sessions += b.sessions;
    echecs += b.echecs;
    clients += b.clients;
    cagnottesFausses += b.cagnottesFausses;
    changements += b.changements;
    perdus += b.perdus;
    pertesTues += b.pertesTues;
    nonFinies += b.nonFinies;
    fautes.insert(fautes.end(), b.fautes.begin(), b.fautes.end());
  }
  std::string texte() const {
    return std::to_string(echecs) + " of " + std::to_string(sessions) + " sessions with a failed save, " +
           std::to_string(cagnottesFausses) + " of " + std::to_string(clients) + " kitties wrong, " +
           std::to_string(perdus) + " of " + std::to_string(changements) + " changes lost, " +
           std::to_string(pertesTues) + " lost after a success message";
  }
};

// Standard error without the word of a save that waited for the lock.
std::string sansAttentes(const std::string& erreurs) {
  std::string reste;
  for (std::size_t p = 0; p < erreurs.size();) {
    const std::size_t q = std::min(erreurs.find('\n', p), erreurs.size() - 1) + 1;
    const std::string ligne = erreurs.substr(p, q - p);
    if (!ligne.ends_with(" en attente : une autre session l'enregistre...\n")) reste += ligne;
    p = q;
  }
  return reste;
}

// Whether session `s` ended by itself, having said `fin` last and nothing
// on standard error but waits; a session that did not is counted failed,
// and its words kept.
bool sauvee(const Issue& s, const std::string& fin, Bilan& b, std::size_t i) {
  ++b.sessions;
  if (!s.finie || s.delaiDepasse || s.statut != 0) ++b.nonFinies;
  const bool bien = s.finie && !s.delaiDepasse && s.statut == 0 && s.sortie.ends_with(fin);
  if (bien && sansAttentes(s.erreurs).empty()) return true;
  ++b.echecs;
  b.fautes.push_back("session " + std::to_string(i) + ": status " + std::to_string(s.statut) +
                     (s.delaiDepasse ? " (killed)" : "") +
                     ", standard error: " + sansAttentes(s.erreurs).substr(0, 300));
  return false;
}

// One change: whether the file holds it, and whether its session said it
// saved the file it lives in.
void compter(Bilan& b, bool tenu, bool dit, const std::string& quoi) {
  ++b.changements;
  if (tenu) return;
  ++b.perdus;
  if (dit) {
    ++b.pertesTues;
    b.fautes.push_back("lost after a success message: " + quoi);
  }
}

// The shop of catalogueVingt() and trenteClients(): two visits of each
// customer 1 to 20, and a manager after every third customer, 46 sessions.
// Visit `v` (0 or 1) of customer `c`: one or two additions.
std::vector<Ajout> ajoutsDeVisite(int c, int v) {
  std::vector<Ajout> a = {{.ref = 101 + (3 * c + 7 * v) % 20, .quantite = 1 + (c + v) % 4}};
  if ((c + v) % 2 == 0) a.push_back({.ref = 101 + (5 * c + 11 * v + 3) % 20, .quantite = 2});
  return a;
}
long credit(const std::vector<Article>& catalogue, const std::vector<Ajout>& v) {
  long cents = 0;
  for (const auto& a : v)
    for (const auto& article : catalogue)
      if (article.ref == a.ref) cents += article.prix / 10 * a.quantite;
  return cents;
}

// Manager m (0 to 5): articles 600 + 2m + j and customers 300 + 2m + j
// added, card 1 + 3m suspended, article 101 + m given new values, customer
// 21 + m and article 115 + m deleted.
Article nouvelArticle(int m, int j) {
  return {.ref = 600 + 2 * m + j, .poids = 125 + m, .volume = 200 + j, .prix = 990 + 10 * m};
}
int nouveauClient(int m, int j) { return 300 + 2 * m + j; }
Article articleModifie(int m) {
  return {.ref = 101 + m, .poids = 900 + 10 * m, .volume = 800 + m, .prix = 770 + 10 * m};
}

std::string operationsDeGestion(int m) {
  std::string s;
  for (int j = 0; j < 2; ++j)
    s += "5\n" + std::to_string(nouvelArticle(m, j).ref) + "\n" + valeurs(nouvelArticle(m, j)) + "8\n" +
         std::to_string(nouveauClient(m, j)) + "\n";
  return s + "9\n" + std::to_string(1 + 3 * m) + "\n0\n7\n" + std::to_string(101 + m) + "\n" +
         valeurs(articleModifie(m)) + "10\n" + std::to_string(21 + m) + "\n0\n6\n" + std::to_string(115 + m) + "\n";
}

struct Seance {
  int client = 0;  // a visit's customer; 0 for a manager
  int gestionnaire = -1;
  std::vector<Ajout> ajouts;
};

std::vector<Seance> seancesMixtes() {
  std::vector<Seance> v;
  for (int c = 1; c <= 20; ++c) {
    for (int k = 0; k < 2; ++k) v.push_back({.client = c, .gestionnaire = -1, .ajouts = ajoutsDeVisite(c, k)});
    if (c % 3 == 0) v.push_back({.client = 0, .gestionnaire = c / 3 - 1, .ajouts = {}});
  }
  return v;
}

// The round of 46 sessions on machines spread, and what its files hold:
// every kitty at its start plus the credits of its visits, every change of
// every manager.
Bilan rondeMixte(const std::vector<fs::path>& machines, std::size_t decalage, bool parLaBrique) {
  const auto catalogue = catalogueVingt();
  const auto clients = trenteClients();
  const auto seances = seancesMixtes();
  std::vector<Script> scripts;
  scripts.reserve(seances.size());
  for (const auto& s : seances)
    scripts.push_back(s.client > 0 ? visite(s.client, s.ajouts) : gestion(operationsDeGestion(s.gestionnaire)));
  Boutique b(machines, resp::fichiers(fichierDe(catalogue), fichierDe(clients)));
  std::string incident;
  const auto issues = ensemble(b, scripts, incident, decalage);
  Bilan bilan;
  if (!incident.empty()) bilan.fautes.push_back(incident);

  std::map<int, long> tous, dits;  // credits of every visit, of those that said they saved
  std::set<int> articlesDits, clientsDits;
  for (std::size_t i = 0; i < seances.size(); ++i) {
    const Seance& s = seances[i];
    if (s.client > 0) {
      const long c = credit(catalogue, s.ajouts);
      tous[s.client] += c;
      if (sauvee(issues[i], kFinVisite, bilan, i)) dits[s.client] += c;
    } else {
      sauvee(issues[i], resp::fin(), bilan, i);
      if (issues[i].sortie.find(kSauveArticles) != std::string::npos) articlesDits.insert(s.gestionnaire);
      if (issues[i].sortie.find(kSauveClients) != std::string::npos) clientsDits.insert(s.gestionnaire);
    }
  }
  // What one machine saved is what another sees next: read through the
  // machine after the last, or, where clients cache, from the brick.
  const auto contenu = parLaBrique ? b.brique() : b.contenu(decalage + 1);
  const Rangs articles = rangs(contenu.lire("donnee/articles.txt"));
  const Rangs lus = rangs(contenu.lire("donnee/client.txt"));
  if (articles.doubles + lus.doubles > 0) bilan.fautes.push_back("a record written twice");
  for (const auto& [num, cents] : tous) {
    ++bilan.clients;
    const auto it = lus.rang.find(num);
    const long depart = clients[num - 1].cagnotte;
    const long lu = it != lus.rang.end() ? cagnotte(it->second) : -1;
    if (lu != depart + cents) ++bilan.cagnottesFausses;
    if (lu != depart + dits[num]) {
      ++bilan.pertesTues;
      bilan.fautes.push_back("customer " + std::to_string(num) + ": kitty " + euros(lu) + ", its saved visits make " +
                             euros(depart + dits[num]));
    }
  }
  for (int m = 0; m < 6; ++m) {
    const bool a = articlesDits.count(m) > 0, c = clientsDits.count(m) > 0;
    const std::string qui = "manager " + std::to_string(m) + ", ";
    for (int j = 0; j < 2; ++j) {
      const Article n = nouvelArticle(m, j);
      compter(bilan, articles.rang.count(n.ref) && articles.rang.at(n.ref) == e2e::ligne(n), a,
              qui + "article " + std::to_string(n.ref) + " added");
      const int k = nouveauClient(m, j);
      compter(bilan, lus.rang.count(k) && lus.rang.at(k) == e2e::ligne(Client{.num = k, .cagnotte = 0, .etat = 0}), c,
              qui + "customer " + std::to_string(k) + " added");
    }
    const int suspendu = 1 + 3 * m;
    compter(bilan, lus.rang.count(suspendu) && lus.rang.at(suspendu).ends_with(" 1\n"), c,
            qui + "card " + std::to_string(suspendu) + " suspended");
    const Article modifie = articleModifie(m);
    compter(bilan, articles.rang.count(modifie.ref) && articles.rang.at(modifie.ref) == e2e::ligne(modifie), a,
            qui + "article " + std::to_string(modifie.ref) + " changed");
    compter(bilan, lus.rang.count(21 + m) == 0, c, qui + "customer " + std::to_string(21 + m) + " deleted");
    compter(bilan, articles.rang.count(115 + m) == 0, a, qui + "article " + std::to_string(115 + m) + " deleted");
  }
  // The records nobody touched are as they were.
  for (int num = 27; num <= 30; ++num)
    if (!lus.rang.count(num) || lus.rang.at(num) != e2e::ligne(clients[num - 1]))
      bilan.fautes.push_back("customer " + std::to_string(num) + " changed");
  if (contenu.lire("donnee/mdp.txt") != resp::fichierMdp()) bilan.fautes.push_back("mdp.txt changed");
  return bilan;
}

// Twelve managers adding an article each, all quitting at once.
Bilan rafale(const std::vector<fs::path>& machines, std::size_t decalage, bool parLaBrique) {
  std::string catalogue;
  for (int i = 1; i <= 80; ++i)
    catalogue += e2e::ligne(Article{.ref = i, .poids = 10L * i, .volume = 5L * i + 100, .prix = 10L * (i % 30 + 1)});
  std::vector<Script> scripts;
  for (int m = 0; m < 12; ++m) {
    const Article a{.ref = 900 + m, .poids = 125, .volume = 250, .prix = 100 + 10 * m};
    scripts.push_back(gestion("5\n" + std::to_string(a.ref) + "\n" + valeurs(a)));
  }
  Boutique b(machines, resp::fichiers(catalogue, "1 10.00 0\n"));
  std::string incident;
  const auto issues = ensemble(b, scripts, incident, decalage);
  Bilan bilan;
  if (!incident.empty()) bilan.fautes.push_back(incident);
  const Rangs lus = rangs((parLaBrique ? b.brique() : b.contenu(decalage + 1)).lire("donnee/articles.txt"));
  if (lus.doubles > 0 || lus.rang.size() != 80 + 12) bilan.fautes.push_back("not 92 articles");
  for (int m = 0; m < 12; ++m) {
    sauvee(issues[m], resp::fin(), bilan, m);
    const Article a{.ref = 900 + m, .poids = 125, .volume = 250, .prix = 100 + 10 * m};
    compter(bilan, lus.rang.count(a.ref) && lus.rang.at(a.ref) == e2e::ligne(a),
            issues[m].sortie.find(kSauveArticles) != std::string::npos, "article " + std::to_string(a.ref) + " added");
  }
  return bilan;
}

// `mixtes` rounds of 46 and `rafales` bursts of 12, each starting on
// another machine; the files read from the brick or through a machine.
Bilan rondes(const std::vector<fs::path>& machines, int mixtes, int rafales, bool parLaBrique) {
  Bilan total;
  for (int r = 0; r < mixtes; ++r) total.ajouter(rondeMixte(machines, r, parLaBrique));
  for (int r = 0; r < rafales; ++r) total.ajouter(rafale(machines, r, parLaBrique));
  return total;
}

// How many rounds: DRIVE_GLUSTER_RONDES multiplies them, for a longer run.
int fois(int n) {
  const char* texte = std::getenv("DRIVE_GLUSTER_RONDES");
  const int k = texte != nullptr ? std::atoi(texte) : 1;
  return n * std::max(k, 1);
}

/* ==== Fixtures ==== */

// The mount points of one volume, or the test skipped.
class SurVolume : public testing::Test {
 protected:
  void prendre(const char* variable) {
    machines_ = montages(variable);
    if (machines_.size() < 3) GTEST_SKIP() << "no GlusterFS volume: run through scripts/gluster";
  }
  std::vector<fs::path> machines_;
};

class SansCache : public SurVolume {
 protected:
  void SetUp() override { prendre("DRIVE_GLUSTER_SANS_CACHE"); }
};

class Defauts : public SurVolume {
 protected:
  void SetUp() override { prendre("DRIVE_GLUSTER_DEFAUTS"); }
};

const std::vector<Article> kCatalogue = {{.ref = 101, .poids = 100, .volume = 150, .prix = 200},
                                         {.ref = 102, .poids = 150, .volume = 160, .prix = 300},
                                         {.ref = 103, .poids = 50, .volume = 80, .prix = 120}};

std::string catalogue() { return fichierDe(kCatalogue); }

/* ==== Caches off: nothing lost, no save failed ==== */

TEST_F(SansCache, OverlappingRoundsLoseNothingAndFailNoSave) {
  const Bilan b = rondes(machines_, fois(2), fois(2), false);
  std::printf("caches off: %s\n", b.texte().c_str());
  EXPECT_EQ(b.echecs, 0);
  EXPECT_EQ(b.cagnottesFausses, 0);
  EXPECT_EQ(b.perdus, 0);
  for (const auto& f : b.fautes) ADD_FAILURE() << f;
}

// Two visits of customer 1 (15.00) on two machines, each asking for the
// whole kitty it would see alone: one deduction is made, the other refused,
// and the file keeps the refused visit's credit. Each round's directory is
// new, so that both clients create the lock file at once.
TEST_F(SansCache, AKittySpentByTwoMachinesAtOnceIsDeductedOnce) {
  const Script quarante = visite(1, {{.ref = 101, .quantite = 2}}, "9\n1\n15.40\n");
  const Script trente = visite(1, {{.ref = 102, .quantite = 1}}, "9\n1\n15.30\n");
  const std::string fait = kDeduit + reste("0.00") + kFinVisite;
  const std::string refuse = kInviteMontant + kFinVisite;
  for (int tour = 1; tour <= fois(10) && !HasFailure(); ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    Boutique b(machines_, resp::fichiers(catalogue(), fichierDe<Client>({{.num = 1, .cagnotte = 1500, .etat = 0},
                                                                         {.num = 2, .cagnotte = 500, .etat = 0}})));
    std::string incident;
    const auto issues = ensemble(b, {quarante, trente}, incident, tour);
    EXPECT_EQ(incident, "");
    ASSERT_EQ(issues.size(), 2u);
    const bool premier = issues[0].sortie.ends_with(fait);
    const bool second = issues[1].sortie.ends_with(fait);
    ASSERT_NE(premier, second) << "exactly one deduction is made: " << issues[0].erreurs << " / " << issues[1].erreurs;
    const Issue& refusee = issues[premier ? 1 : 0];
    EXPECT_EQ(issues[premier ? 0 : 1].erreurs, "");
    EXPECT_EQ(refusee.erreurs, kInsuffisante);
    EXPECT_TRUE(refusee.sortie.ends_with(refuse));
    EXPECT_EQ(b.contenu(tour + 2).lire("donnee/client.txt"),
              fichierDe<Client>(
                  {{.num = 1, .cagnotte = premier ? 30 : 40, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  }
}

// A visit on machine 1 shops; another visit of the customer, on machine 2,
// credits 0.40 and ends: the checkout on machine 1 shows the balance with
// that credit, and may spend it all.
TEST_F(SansCache, TheCheckoutShowsWhatAnotherMachinesVisitSaved) {
  Boutique b(machines_, resp::fichiers(catalogue(), fichierDe<Client>({{.num = 1, .cagnotte = 1000, .etat = 0},
                                                                       {.num = 2, .cagnotte = 500, .etat = 0}})));
  Groupe g;
  const Script ici = visite(1, {}, "9\n1\n10.40\n");
  g.lancer(b.chemin(0), ici.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  const Issue autre = seule(b, 1, visite(1, {{.ref = 101, .quantite = 2}}).debut + "9\n0\n");
  EXPECT_TRUE(autre.sortie.ends_with(kFinVisite));
  EXPECT_EQ(autre.erreurs, "");
  g.liberer({{0, ici.suite}});
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();
  EXPECT_TRUE(g.issue(0).sortie.ends_with(kMenuClient + prixTotal("0.00") + cagnotteTotale("10.40") +
                                          kQuestionCagnotte + kInviteMontant + kDeduit + reste("0.00") + kFinVisite))
      << g.issue(0).sortie.substr(g.issue(0).sortie.size() > 400 ? g.issue(0).sortie.size() - 400 : 0);
  EXPECT_EQ(g.issue(0).erreurs, "");
  EXPECT_EQ(b.contenu(2).lire("donnee/client.txt"),
            fichierDe<Client>({{.num = 1, .cagnotte = 0, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
}

// The manager changes the password on one machine; a manager logs in with
// the new one on the next machine at once, and the old one is refused on
// the third.
TEST_F(SansCache, ALoginJustAfterAnotherMachinesPasswordChangeReadsIt) {
  for (int tour = 0; tour < fois(3) && !HasFailure(); ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    Boutique b(machines_, resp::fichiers(catalogue(), fichierDe<Client>({{.num = 1, .cagnotte = 1000, .etat = 0}})));
    const Issue change = seule(b, tour, resp::entree("11\n0\nalpha\nalpha\n1\n12\n"));
    EXPECT_EQ(change.erreurs, "");
    EXPECT_TRUE(change.sortie.ends_with(resp::fin()));
    const Issue nouveau = seule(b, tour + 1, "1\nalpha\n12\n");
    EXPECT_EQ(nouveau.sortie, resp::debut() + resp::fin());
    EXPECT_EQ(nouveau.erreurs, "");
    const Issue ancien = seule(b, tour + 2, resp::entree("12\n"));
    EXPECT_EQ(ancien.sortie, resp::ouverture() + resp::motDePasseIncorrect());
  }
}

// Visits of customer 1 one after the other, each on the next machine, each
// earning 0.20 and spending 1.00: each checkout shows what the visit before
// left on another machine, and so does the file read from a third.
TEST_F(SansCache, SessionsOneAfterTheOtherOnAlternatingMachinesSeeEachOther) {
  Boutique b(machines_, resp::fichiers(catalogue(), fichierDe<Client>({{.num = 1, .cagnotte = 3000, .etat = 0},
                                                                       {.num = 2, .cagnotte = 500, .etat = 0}})));
  long solde = 3000;
  for (int k = 0; k < fois(6) && !HasFailure(); ++k) {
    SCOPED_TRACE("visit " + std::to_string(k));
    const Issue v = seule(b, k, "2\n1\n0\n1000\n1000\n3\n101\n1\n9\n1\n1.00\n");
    EXPECT_EQ(v.erreurs, "");
    EXPECT_TRUE(v.sortie.ends_with(prixTotal("2.00") + cagnotteTotale(euros(solde + 20)) + kQuestionCagnotte +
                                   kInviteMontant + kDeduit + reste(euros(solde + 20 - 100)) + kFinVisite))
        << v.sortie.substr(v.sortie.size() > 400 ? v.sortie.size() - 400 : 0);
    solde += 20 - 100;
    EXPECT_EQ(b.contenu(k + 1).lire("donnee/client.txt"),
              fichierDe<Client>({{.num = 1, .cagnotte = solde, .etat = 0}, {.num = 2, .cagnotte = 500, .etat = 0}}));
  }
}

// Three processes on the three machines save client.txt at the same
// instant in a directory where no lock file exists yet: each may create
// it, and every save goes through, one after the other.
TEST_F(SansCache, TheLockCreatedBySeveralClientsAtOnceServesAll) {
  for (int tour = 0; tour < fois(20) && !HasFailure(); ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    Boutique b(machines_, resp::fichiers(catalogue(), fichierDe<Client>({{.num = 1, .cagnotte = 1000, .etat = 0}})));
    int depart[2];
    ASSERT_EQ(pipe(depart), 0);
    pid_t enfants[3];
    for (int k = 0; k < 3; ++k) {
      enfants[k] = fork();
      ASSERT_GE(enfants[k], 0);
      if (enfants[k] == 0) {
        close(depart[1]);
        char c;
        if (chdir(b.chemin(tour + k).c_str()) != 0 || read(depart[0], &c, 1) != 0) _exit(3);
        Echec echec;
        const Ecriture e = enregistrer("donnee/client.txt", 0666, {}, echec, [&](Remplacement& r) -> Reponse {
          if (std::fprintf(r.sortie(), "%d 10.00 0\n", k + 1) > 0) return Ecriture::faite;
          return Reponse::echec(errno);
        });
        if (e != Ecriture::faite) std::fprintf(stderr, "save %d: %s\n", k, causeEchec(echec).texte);
        _exit(e == Ecriture::faite ? 0 : 1);
      }
    }
    close(depart[0]);
    close(depart[1]);  // all go
    for (pid_t e : enfants) {
      int statut = 0;
      ASSERT_EQ(waitpid(e, &statut, 0), e);
      EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "a save failed";
    }
    const auto contenu = b.contenu(tour + 2);
    EXPECT_EQ(contenu.verrous.count("donnee/client.txt.lock"), 1u);
    const std::string lu = contenu.lire("donnee/client.txt");
    EXPECT_TRUE(lu.size() == 10 && lu.ends_with(" 10.00 0\n") && lu[0] >= '1' && lu[0] <= '3') << lu;
  }
}

/* ==== GlusterFS's defaults: caches on ==== */

// The clients cache names and attributes for a second, and their
// translators the files' contents: saves and loads meet files that another
// client replaced, and wait them out. The figures are printed. Every
// session ends by itself, whatever it meets, and no change confirmed is
// lost: a client may open, under the lock, a file replaced since and read
// it from its cache, but the save asks the server whether that file is
// still the one named before it writes. Most runs fail no save; but a
// client may go on showing a replaced file past the wait (a round's saves
// then fail, said): which is why a shop's directory is set up with the
// caches off. DRIVE_GLUSTER_STRICT=1 fails when more than one session in
// twenty failed a save.
TEST_F(Defauts, OverlappingRoundsWaitTheCacheOut) {
  const Bilan b = rondes(machines_, fois(2), fois(2), true);
  std::printf("GlusterFS defaults: %s\n", b.texte().c_str());
  if (std::getenv("DRIVE_GLUSTER_DETAILS") != nullptr)
    for (const auto& f : b.fautes) std::printf("  %s\n", f.c_str());
  EXPECT_EQ(b.nonFinies, 0);
  EXPECT_EQ(b.pertesTues, 0);
  if (std::getenv("DRIVE_GLUSTER_STRICT") != nullptr) {
    EXPECT_LE(b.echecs * 20, b.sessions);
  }
}

}  // namespace
