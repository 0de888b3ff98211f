// Several Unix accounts sharing one donnee/, as a shop's kiosks do, and
// root: two kiosk accounts in the shop's group, an adversary account in that
// group too, and an account outside it. The accounts are made for the test
// and removed after it; the real program runs as each of them. Root only:
// skipped, with a message, otherwise.
//
// Covered: the kiosks and root saving in any order, the lock's rights (a
// narrower lock of another account's put right by root);
// accounts outside the group or unable to write the file, unable to hold
// the lock; links planted by the adversary (to a root file, to a setuid
// binary, as a dangling lock) refused with nothing written outside donnee/,
// while the links of the user and of the directory's owner are followed
// (donnee itself a link of the working directory's owner's);
// the path replaced by a link while a save waits for the lock; a read-only
// file of another account; another account's leftover temporary files; a
// file removed and a directory renamed during a session. Attacks on what a
// name names between a check and a use: a trusted link exchanged with the
// adversary's in a loop while root saves; locks that are hard links (of
// another data file, of the adversary's set-id file, of the data file
// itself); a lock opened by an outsider while its rights were too wide; the
// checkout's look at the kitty through a link swapped during the visit. A
// shared directory without its set-group-id bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

#include "support/comptes.hpp"
#include "support/dossier.hpp"
#include "support/lignes.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::commande;
using e2e::Compte;
using e2e::creerCompte;
using e2e::DossierTemporaire;
using e2e::Issue;
using namespace e2e::textes;
using e2e::session_responsable::echecSauvegarde;

constexpr double kDelai = 60.0;

/* ==== The accounts ==== */

// The accounts of one test process, named after its pid.
struct Comptes {
  std::string prefixe = "drv" + std::to_string(getpid());
  std::string groupe = prefixe + "g", groupeDehors = prefixe + "h";
  gid_t boutique = 0;
  // Kiosk C is in the shop's group as a supplementary group only; its
  // primary group is the outsiders'.
  Compte kiosqueA, kiosqueB, kiosqueC, intrus, dehors;
  bool faits = false;
  std::string raison;

  Comptes() {
    if (!(raison = e2e::raisonSansComptes()).empty()) return;
    if (!commande("groupadd " + groupe) || !commande("groupadd " + groupeDehors)) {
      raison = "groupadd failed";
      return;
    }
    boutique = getgrnam(groupe.c_str())->gr_gid;
    const auto a = creerCompte(prefixe + "a", groupe), b = creerCompte(prefixe + "b", groupe),
               x = creerCompte(prefixe + "x", groupe), o = creerCompte(prefixe + "o", groupeDehors),
               k = creerCompte(prefixe + "c", groupeDehors, groupe);
    if (!a || !b || !x || !o || !k) {
      raison = "useradd failed";
      return;
    }
    kiosqueA = *a;
    kiosqueB = *b;
    kiosqueC = *k;
    intrus = *x;
    dehors = *o;
    faits = true;
  }

  // Removes only what it made.
  ~Comptes() {
    for (const char c : {'a', 'b', 'c', 'x', 'o'})
      if (getpwnam((prefixe + c).c_str()) != nullptr) commande("userdel " + prefixe + c);
    for (const auto& g : {groupe, groupeDehors})
      if (getgrnam(g.c_str()) != nullptr) commande("groupdel " + g);
  }
};

Comptes* comptes = nullptr;

class Partage : public testing::Test {
 protected:
  static void SetUpTestSuite() { comptes = new Comptes; }
  static void TearDownTestSuite() {
    delete comptes;
    comptes = nullptr;
  }
  void SetUp() override {
    if (!comptes->faits) GTEST_SKIP() << comptes->raison;
  }
  const Compte& a() const { return comptes->kiosqueA; }
  const Compte& b() const { return comptes->kiosqueB; }
  const Compte& c() const { return comptes->kiosqueC; }
  const Compte& intrus() const { return comptes->intrus; }
  const Compte& dehors() const { return comptes->dehors; }
  gid_t boutique() const { return comptes->boutique; }
};

/* ==== The shop ==== */

const std::string kArticles = "donnee/articles.txt";
const std::string kClients = "donnee/client.txt";
const std::string kMdp = "donnee/mdp.txt";

// A price of 2.00: each unit credits 0.20.
const std::vector<e2e::Article> kCatalogue = {{.ref = 101, .poids = 100, .volume = 150, .prix = 200}};

std::string clients(long cagnotte1) {
  return e2e::ligne(e2e::Client{.num = 1, .cagnotte = cagnotte1, .etat = 0}) + "2 5.00 0\n";
}

e2e::Fichiers fixture(long cagnotte1) {
  return {{kArticles, e2e::ligne(kCatalogue[0])}, {kClients, clients(cagnotte1)}, {kMdp, "sdwurq 3"}};
}

void donner(const fs::path& chemin, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(lchown(chemin.c_str(), uid, gid), 0) << chemin;
  if (!fs::is_symlink(chemin)) {
    ASSERT_EQ(chmod(chemin.c_str(), mode), 0) << chemin;
  }
}

// Lays `d` out as kiosks share it: the working directory open to all,
// donnee/ kiosk A's and the shop group's (2775), each data file kiosk A's,
// in the group, 0664, the password file 0660.
void partager(const DossierTemporaire& d, const Compte& proprietaire, gid_t groupe) {
  ASSERT_EQ(chmod(d.chemin().c_str(), 0755), 0);
  donner(d.chemin() / "donnee", proprietaire.uid, groupe, 02775);
  for (const auto& f : {kArticles, kClients}) donner(d.chemin() / f, proprietaire.uid, groupe, 0664);
  donner(d.chemin() / kMdp, proprietaire.uid, groupe, 0660);
}

struct Etat {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};
Etat etatDe(const fs::path& chemin) {
  struct stat e {};
  if (lstat(chemin.c_str(), &e) != 0) return {};
  return {.uid = e.st_uid, .gid = e.st_gid, .mode = e.st_mode & 07777};
}

// One run of the program in `dossier`, as `compte` (root when none), with
// `environnement` added to its environment.
Issue executer(const fs::path& dossier, const std::optional<Compte>& compte, const std::string& entree,
               const std::vector<std::pair<std::string, std::string>>& environnement = {}) {
  e2e::OptionsGroupe options;
  options.compte = compte;
  options.environnement = environnement;
  e2e::Groupe g(options);
  const std::size_t i = g.lancer(dossier, "");
  g.liberer({{i, entree}});
  EXPECT_TRUE(g.attendreFin(kDelai)) << g.incident();
  return g.issue(i);
}

// A visit of customer 1 buying `unites` of article 101, then paying
// without the kitty; the hold comes before the checkout.
e2e::Script visite(int unites) { return {"2\n1\n0\n1000\n1000\n3\n101\n" + std::to_string(unites) + "\n", "9\n0\n"}; }
std::string visiteEntiere(int unites) { return visite(unites).debut + visite(unites).suite; }

const std::string kFinVisite = kPaye + kAuRevoir;

std::string refusLien(const std::string& lien) {
  return "le lien symbolique " + lien + " n'appartient ni à vous ni au propriétaire de son répertoire";
}

/* ==== Kiosks and root, in any order ==== */

enum class Qui { a, b, root };

struct CasOrdre {
  const char* nom;
  std::vector<Qui> ordre;
  // A lock already there before the first save, in root's group: owned by
  // kiosk A or root, of mode `modeAncien`.
  std::optional<Qui> ancienVerrou = std::nullopt;
  mode_t modeAncien = 0644;
};
void PrintTo(const CasOrdre& c, std::ostream* os) { *os << c.nom; }

class Ordres : public Partage, public testing::WithParamInterface<CasOrdre> {};

// Each visit credits customer 1 with 0.20 times its place in the order, on
// top of what the file holds. Every save succeeds; the file stays in the
// shop's group, 0664, its owner the last account that saved it (root keeps
// it); the lock gets the group and 0660 whoever made it.
TEST_P(Ordres, EverySaveGoesThrough) {
  const CasOrdre& c = GetParam();
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  const fs::path verrou = d.chemin() / (kClients + ".lock");
  if (c.ancienVerrou) {
    e2e::ecrireFichier(verrou, "");
    donner(verrou, *c.ancienVerrou == Qui::a ? a().uid : 0, 0, c.modeAncien);
  }
  long attendu = 1000;
  uid_t proprietaire = a().uid;
  for (std::size_t k = 0; k < c.ordre.size(); ++k) {
    const Qui qui = c.ordre[k];
    SCOPED_TRACE("save " + std::to_string(k));
    const int unites = static_cast<int>(k) + 1;
    std::optional<Compte> compte;
    if (qui != Qui::root) compte = qui == Qui::a ? a() : b();
    const Issue r = executer(d.chemin(), compte, visiteEntiere(unites));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, "");
    EXPECT_TRUE(r.sortie.ends_with(kFinVisite)) << r.sortie.substr(r.sortie.size() > 200 ? r.sortie.size() - 200 : 0);
    attendu += 20L * unites;
    if (compte) proprietaire = compte->uid;
    EXPECT_EQ(d.lire(kClients), clients(attendu));
    const Etat f = etatDe(d.chemin() / kClients), v = etatDe(verrou);
    EXPECT_EQ(f.uid, proprietaire);
    EXPECT_EQ(f.gid, boutique());
    EXPECT_EQ(f.mode, 0664u);
    EXPECT_EQ(v.gid, boutique());
    EXPECT_EQ(v.mode, 0660u);
  }
  const auto contenu = d.contenu();
  EXPECT_TRUE(contenu.autres.empty());
  EXPECT_EQ(contenu.fichiers.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Comptes, Ordres,
    testing::Values(CasOrdre{.nom = "KioskAThenBThenA", .ordre = {Qui::a, Qui::b, Qui::a}},
                    CasOrdre{.nom = "RootFirst", .ordre = {Qui::root, Qui::a, Qui::b}},
                    CasOrdre{.nom = "RootBetweenTheKiosks", .ordre = {Qui::a, Qui::root, Qui::b}},
                    CasOrdre{
                        .nom = "AnOldLockOfRoots", .ordre = {Qui::root, Qui::b, Qui::a}, .ancienVerrou = Qui::root},
                    CasOrdre{.nom = "AnOldLockOfKioskAs", .ordre = {Qui::a, Qui::b}, .ancienVerrou = Qui::a},
                    // Narrower than a lock: kiosk B could not open it; root
                    // gives it the lock's rights in place.
                    CasOrdre{.nom = "ANarrowLockOfKioskAsPutRightByRoot",
                             .ordre = {Qui::root, Qui::b},
                             .ancienVerrou = Qui::a,
                             .modeAncien = 0600}),
    testing::PrintToStringParamName());

/* ==== Who may hold the lock ==== */

// Runs `corps` in a child process as `compte`; returns its exit status, or
// -1 when it did not exit by itself.
template <class Corps>
int commeCompte(const Compte& compte, Corps corps) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(compte.groupes.size(), compte.groupes.data()) != 0 || setgid(compte.gid) != 0 ||
        setuid(compte.uid) != 0)
      _exit(125);
    _exit(corps());
  }
  int etat = 0;
  while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

// 0 when the lock file cannot be opened at all: not to read it (which a
// read lock needs), not to write it; else 1.
int nePeutOuvrir(const fs::path& verrou) {
  for (const int mode : {O_RDONLY, O_RDWR}) {
    const int fd = open(verrou.c_str(), mode | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return 1;
  }
  return 0;
}

// An account that may not write the data file cannot open its lock, so it
// cannot hold it and block the saves of those who may: an account outside
// the shop's group, or, when the file is not the group's to write, a member
// of the group.
TEST_F(Partage, WhoMayNotWriteTheFileCannotOpenItsLock) {
  struct Cas {
    const char* nom;
    mode_t mode;  // of the data file
    const Compte* bloqueur;
    mode_t verrou;  // the lock's mode after a save
  };
  const Cas cas[] = {
      {.nom = "outside the group", .mode = 0664, .bloqueur = &dehors(), .verrou = 0660},
      {.nom = "in the group, the file the owner's to write", .mode = 0644, .bloqueur = &intrus(), .verrou = 0600},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d({.fichiers = fixture(1000)});
    partager(d, a(), boutique());
    ASSERT_EQ(chmod((d.chemin() / kClients).c_str(), c.mode), 0);
    const Issue r = executer(d.chemin(), a(), visiteEntiere(1));
    EXPECT_EQ(r.erreurs, "");
    const fs::path verrou = d.chemin() / (kClients + ".lock");
    EXPECT_EQ(etatDe(verrou).mode, c.verrou);
    EXPECT_EQ(commeCompte(*c.bloqueur, [&] { return nePeutOuvrir(verrou); }), 0);
    EXPECT_EQ(d.lire(kClients), clients(1020));
  }
}

/* ==== Links ==== */

// Plants in donnee/ a link `lien` to `cible`, as the adversary's own.
void planter(const fs::path& lien, const fs::path& cible, const Compte& auteur, gid_t groupe) {
  fs::remove(lien);
  fs::create_symlink(cible, lien);
  donner(lien, auteur.uid, groupe, 0);
}

// The links an adversary in the shop's group plants in donnee/ are not
// followed, by root least of all: the load and the save refuse, naming the
// link, and nothing outside donnee/ is read into it or written. Planted
// before the session starts, or once it has loaded, before its save.
TEST_F(Partage, LinksPlantedByAnotherAccountAreRefused) {
  struct Cas {
    const char* nom;
    std::string lien;     // in donnee/
    std::string cible;    // in secret/, root's own directory
    std::string contenu;  // the target's bytes, kAbsent when there is none
    mode_t mode;          // the target's mode
    bool pendant;         // planted once the session has loaded
    e2e::Script script;
    std::vector<std::string> erreurs;  // lines standard error must hold
  };
  const std::string binaire = e2e::lireFichier("/bin/true");
  const std::string refusArticles = refusLien(kArticles);
  const e2e::Script gestion = {e2e::session_responsable::entree(""), "12\n"};
  const Cas cas[] = {
      {.nom = "the article file to a setuid binary",
       .lien = kArticles,
       .cible = "programme",
       .contenu = binaire,
       .mode = 04755,
       .pendant = false,
       .script = gestion,
       .erreurs = {refusLecture(kArticles, refusArticles), echecSauvegarde(kArticles, refusArticles)}},
      {.nom = "the article file to a setuid binary, after the load",
       .lien = kArticles,
       .cible = "programme",
       .contenu = binaire,
       .mode = 04755,
       .pendant = true,
       .script = gestion,
       .erreurs = {echecSauvegarde(kArticles, refusArticles)}},
      {.nom = "the password file to a file of root's, at the login",
       .lien = kMdp,
       .cible = "racine.txt",
       .contenu = "secret 0",
       .mode = 0600,
       .pendant = false,
       .script = gestion,
       .erreurs = {refusLecture(kMdp, refusLien(kMdp))}},
      {.nom = "the password file to a file of root's, at a change",
       .lien = kMdp,
       .cible = "racine.txt",
       .contenu = "secret 0",
       .mode = 0600,
       .pendant = true,
       .script = {e2e::session_responsable::entree(""), "11\n0\nbcd\nbcd\n1\n"},
       .erreurs = {"Erreur lors de l'ouverture du fichier.\n" + echecEnregistrement(kMdp, refusLien(kMdp))}},
      {.nom = "the customer file to a file of root's",
       .lien = kClients,
       .cible = "racine.txt",
       .contenu = "7 700.00 0\n",
       .mode = 0600,
       .pendant = false,
       .script = visite(1),
       .erreurs = {refusLecture(kClients, refusLien(kClients))}},
      {.nom = "a dangling lock",
       .lien = kClients + ".lock",
       .cible = "cree",
       .contenu = e2e::kAbsent,
       .mode = 0,
       .pendant = false,
       .script = visite(1),
       .erreurs = {echecVisite("le verrou " + kClients + ".lock est un lien symbolique, pas un fichier ordinaire")}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d({.fichiers = fixture(1000)});
    partager(d, a(), boutique());
    const fs::path secret = d.chemin() / "secret";
    fs::create_directory(secret);
    ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
    if (c.contenu != e2e::kAbsent) {
      e2e::ecrireFichier(secret / c.cible, c.contenu);
      ASSERT_EQ(chmod((secret / c.cible).c_str(), c.mode), 0);
    }
    const fs::path lien = d.chemin() / c.lien;
    e2e::Fichiers avant = d.contenu().fichiers;
    avant.erase(c.lien);

    e2e::Groupe g;
    std::size_t i = 0;
    if (c.pendant) {
      i = g.lancer(d.chemin(), c.script.debut);
      ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
      planter(lien, secret / c.cible, intrus(), boutique());
      g.liberer({{i, c.script.suite}});
    } else {
      planter(lien, secret / c.cible, intrus(), boutique());
      i = g.lancer(d.chemin(), "");
      g.liberer({{i, c.script.debut + c.script.suite}});
    }
    ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();

    const Issue& r = g.issue(i);
    EXPECT_EQ(r.statut, 0);
    for (const auto& ligne : c.erreurs) EXPECT_NE(r.erreurs.find(ligne), std::string::npos) << r.erreurs;
    EXPECT_EQ(r.sortie.find("Sauvegarde des articles effectuée."), std::string::npos);
    EXPECT_EQ(r.sortie.find("Mot de passe modifié"), std::string::npos);
    EXPECT_EQ(e2e::lireFichier(secret / c.cible), c.contenu);
    if (c.contenu != e2e::kAbsent) {
      EXPECT_EQ(etatDe(secret / c.cible).mode, c.mode);
    }
    EXPECT_EQ(fs::read_symlink(lien), secret / c.cible);
    // Nothing was written beside the target or outside donnee/, no file of
    // donnee/ changed, and none holds what the target holds.
    std::vector<std::string> noms;
    for (const auto& e : fs::directory_iterator(secret)) noms.push_back(e.path().filename().string());
    EXPECT_EQ(noms, (c.contenu == e2e::kAbsent ? std::vector<std::string>{} : std::vector<std::string>{c.cible}));
    const e2e::Contenu apres = d.contenu();
    for (const auto& [chemin, contenu] : avant) EXPECT_EQ(apres.lire(chemin), contenu) << chemin;
    for (const auto& [chemin, contenu] : apres.fichiers) {
      EXPECT_TRUE(chemin.starts_with("donnee/") || chemin.starts_with("secret/")) << chemin;
      if (!chemin.starts_with("secret/") && c.contenu != e2e::kAbsent) {
        EXPECT_EQ(contenu.find(c.contenu), std::string::npos) << chemin;
      }
    }
  }
}

// Moves the customer file of `d` to partage/, kiosk A's and the group's
// (2775), and puts in its place a link to it that `auteur` owns; returns
// partage/.
fs::path partagerParUnLien(const DossierTemporaire& d, const Compte& proprietaire, const Compte& auteur, gid_t groupe) {
  fs::path partage = d.chemin() / "partage";
  fs::create_directory(partage);
  donner(partage, proprietaire.uid, groupe, 02775);
  fs::rename(d.chemin() / kClients, partage / "client.txt");
  fs::create_symlink("../partage/client.txt", d.chemin() / kClients);
  donner(d.chemin() / kClients, auteur.uid, groupe, 0);
  return partage;
}

// The links the shop's own people made are followed as always: one of the
// running user's, and one of the owner's of the directory that holds it.
TEST_F(Partage, LinksOfTheUserOrOfTheDirectorysOwnerAreFollowed) {
  for (const Compte* auteur : {&b(), &a()}) {
    SCOPED_TRACE(auteur == &a() ? "the directory's owner's link" : "the running user's link");
    DossierTemporaire d({.fichiers = fixture(1000)});
    partager(d, a(), boutique());
    const fs::path partage = partagerParUnLien(d, a(), *auteur, boutique());
    const Issue r = executer(d.chemin(), b(), visiteEntiere(2));
    EXPECT_EQ(r.erreurs, "");
    EXPECT_TRUE(r.sortie.ends_with(kFinVisite));
    EXPECT_EQ(e2e::lireFichier(partage / "client.txt"), clients(1040));
    EXPECT_TRUE(fs::is_symlink(d.chemin() / kClients));
    EXPECT_TRUE(fs::exists(partage / "client.txt.lock"));
  }
}

// donnee itself a link, to the shop's directory elsewhere (root's, the
// group's), that the owner of the working directory made: a kiosk of
// another account follows it, the link's owner checked against the
// working directory's, which holds it, and saves through it.
TEST_F(Partage, ADonneeLinkOfTheWorkingDirectorysOwnerIsFollowed) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  const fs::path magasin = d.chemin() / "magasin";
  fs::rename(d.chemin() / "donnee", magasin);
  donner(magasin, 0, boutique(), 02775);
  fs::create_symlink("magasin", d.chemin() / "donnee");
  donner(d.chemin() / "donnee", a().uid, boutique(), 0);
  donner(d.chemin(), a().uid, a().gid, 0755);
  const Issue r = executer(d.chemin(), b(), visiteEntiere(2));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_TRUE(r.sortie.ends_with(kFinVisite));
  EXPECT_EQ(e2e::lireFichier(magasin / "client.txt"), clients(1040));
  EXPECT_TRUE(fs::exists(magasin / "client.txt.lock"));
  EXPECT_EQ(fs::read_symlink(d.chemin() / "donnee"), "magasin");
}

// Whether the process sleeps between two tries for a lock: its only sleep,
// in clock_nanosleep(2).
bool attendLeVerrou(pid_t pid) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (; std::chrono::steady_clock::now() < limite; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long numero = -1;
    if (f >> numero && numero == SYS_clock_nanosleep) return true;
  }
  return false;
}

// secret/, root's own (0700), holding racine.txt (0600), under `d`.
fs::path faireSecret(const DossierTemporaire& d, const std::string& racine) {
  fs::path secret = d.chemin() / "secret";
  fs::create_directory(secret);
  chmod(secret.c_str(), 0700);
  e2e::ecrireFichier(secret / "racine.txt", racine);
  chmod((secret / "racine.txt").c_str(), 0600);
  return secret;
}

// While root's save waits for the lock, the adversary replaces the customer
// file with a link to a file of root's: the save, checking the path again
// under the lock, refuses the link instead of copying root's file into
// donnee/.
TEST_F(Partage, ThePathReplacedDuringTheLockWaitIsChecked) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  const std::string racine = "9 900.00 0\n";
  const fs::path secret = faireSecret(d, racine);

  e2e::Groupe g;
  const e2e::Script v = visite(1);
  const std::size_t i = g.lancer(d.chemin(), v.debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  e2e::DetenteurVerrou detenteur(d.chemin() / (kClients + ".lock"));
  g.liberer({{i, v.suite}});
  ASSERT_TRUE(attendLeVerrou(g.pid(i))) << "the save never waited for the lock";
  planter(d.chemin() / kClients, secret / "racine.txt", intrus(), boutique());
  detenteur.tuer();
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();

  const Issue& r = g.issue(i);
  EXPECT_EQ(r.statut, 0);
  EXPECT_NE(r.erreurs.find(echecVisite(refusLien(kClients))), std::string::npos) << r.erreurs;
  EXPECT_EQ(e2e::lireFichier(secret / "racine.txt"), racine);
  EXPECT_EQ(etatDe(secret / "racine.txt").mode, 0600u);
  for (const auto& [chemin, contenu] : d.contenu().fichiers)
    if (!chemin.starts_with("secret/")) {
      EXPECT_EQ(contenu.find(racine), std::string::npos) << chemin;
    }
}

/* ==== Files ==== */

// A file another account keeps read-only is not replaced by an account
// that may only write the directory; root may, and leaves it its owner.
TEST_F(Partage, AReadOnlyFileOfAnotherAccountIsNotReplaced) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  ASSERT_EQ(chmod((d.chemin() / kClients).c_str(), 0644), 0);
  const Issue r = executer(d.chemin(), b(), visiteEntiere(1));
  EXPECT_EQ(r.statut, 0);
  EXPECT_NE(r.erreurs.find("fopen: Permission denied\n" + echecVisite("vous n'avez pas le droit de l'écrire")),
            std::string::npos)
      << r.erreurs;
  EXPECT_EQ(d.lire(kClients), clients(1000));
  EXPECT_EQ(etatDe(d.chemin() / kClients).uid, a().uid);

  const Issue root = executer(d.chemin(), std::nullopt, visiteEntiere(2));
  EXPECT_EQ(root.erreurs, "");
  EXPECT_EQ(d.lire(kClients), clients(1040));
  const Etat e = etatDe(d.chemin() / kClients);
  EXPECT_EQ(e.uid, a().uid);
  EXPECT_EQ(e.gid, boutique());
  EXPECT_EQ(e.mode, 0644u);
}

// Temporary files that killed saves of another account left, in a sticky
// donnee/ where no one removes another's files but the directory's owner:
// kiosk B, saving its own file, can neither remove nor reuse them, and
// saves beside them all the same; kiosk A, the directory's owner, removes
// them at its save.
TEST_F(Partage, AnotherAccountsLeftoverTemporaryFileNeverBlocks) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  ASSERT_EQ(chmod((d.chemin() / "donnee").c_str(), 03775), 0);
  donner(d.chemin() / kClients, b().uid, boutique(), 0664);
  const std::vector<std::string> restes = {kClients + ".tmp", kClients + ".tmp.AbCd12"};
  for (const auto& reste : restes) {
    e2e::ecrireFichier(d.chemin() / reste, "left by a killed save\n");
    donner(d.chemin() / reste, intrus().uid, boutique(), 0600);
  }
  const Issue r = executer(d.chemin(), b(), visiteEntiere(1));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(d.lire(kClients), clients(1020));
  for (const auto& reste : restes) EXPECT_EQ(d.lire(reste), "left by a killed save\n");
  const Issue s = executer(d.chemin(), a(), visiteEntiere(2));
  EXPECT_EQ(s.erreurs, "");
  EXPECT_EQ(d.lire(kClients), clients(1060));
  const auto contenu = d.contenu();
  EXPECT_EQ(contenu.fichiers.size(), 3u);
  EXPECT_TRUE(contenu.autres.empty());
}

// Kiosk A's visit loads; meanwhile kiosk B's visit saves a credit, then
// the file is removed, or the shop's directory renamed. A's save recreates
// the file from its own table (saying so), or merges into what B left.
TEST_F(Partage, AFileRemovedOrADirectoryRenamedDuringASession) {
  for (const bool renomme : {false, true}) {
    SCOPED_TRACE(renomme ? "directory renamed" : "file removed");
    DossierTemporaire d({.fichiers = fixture(1000)});
    partager(d, a(), boutique());
    e2e::OptionsGroupe options;
    options.compte = a();
    e2e::Groupe g(options);
    const e2e::Script v = visite(1);
    const std::size_t i = g.lancer(d.chemin(), v.debut);
    ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
    EXPECT_EQ(executer(d.chemin(), b(), visiteEntiere(2)).erreurs, "");
    const fs::path ailleurs = d.chemin().string() + "-renomme";
    if (renomme)
      fs::rename(d.chemin(), ailleurs);
    else
      fs::remove(d.chemin() / kClients);
    g.liberer({{i, v.suite}});
    const bool fini = g.attendreFin(kDelai);
    if (renomme) fs::rename(ailleurs, d.chemin());
    ASSERT_TRUE(fini) << g.incident();
    const Issue& r = g.issue(i);
    EXPECT_EQ(r.erreurs, renomme ? "" : disparu(kClients));
    EXPECT_TRUE(r.sortie.ends_with(kFinVisite));
    EXPECT_EQ(d.lire(kClients), clients(renomme ? 1060 : 1020));
  }
}

/* ==== Races, hard links and old descriptors ==== */

// A child process running `corps` as `compte` until it is killed; the
// destructor kills and reaps it.
class EnFond {
 public:
  template <class Corps>
  EnFond(const Compte& compte, Corps corps) {
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (setgroups(compte.groupes.size(), compte.groupes.data()) != 0 || setgid(compte.gid) != 0 ||
          setuid(compte.uid) != 0)
        _exit(125);
      corps();
      _exit(0);
    }
  }
  ~EnFond() { arreter(); }
  EnFond(const EnFond&) = delete;
  EnFond& operator=(const EnFond&) = delete;
  void arreter() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The names directly in `dossier`, sorted.
std::vector<std::string> nomsDans(const fs::path& dossier) {
  std::vector<std::string> noms;
  for (const auto& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

// donnee/client.txt is a link of the directory's owner to partage/client.txt;
// the adversary keeps her own link donnee/.m to a file in root's own
// folder, there or not yet, and exchanges the two names without end while
// root's visits save, a few hundred times. No save ever follows her link:
// root's folder stays as it was, nothing is created in it, and every credit
// lands in the shared file.
TEST_F(Partage, ATrustedLinkExchangedWithAnotherNeverSendsASaveOutside) {
  for (const bool cibleLa : {true, false}) {
    SCOPED_TRACE(cibleLa ? "her link to root's file" : "her link to a file that is not there");
    DossierTemporaire d({.fichiers = fixture(1000)});
    partager(d, a(), boutique());
    const fs::path partage = partagerParUnLien(d, a(), a(), boutique());
    const fs::path lien = d.chemin() / kClients, sien = d.chemin() / "donnee/.m";
    const std::string racine = "9 900.00 0\n";
    const fs::path secret = faireSecret(d, racine);
    planter(sien, secret / (cibleLa ? "racine.txt" : "neuf.txt"), intrus(), boutique());
    const auto intact = [&] {
      return nomsDans(secret).size() == 1 && e2e::lireFichier(secret / "racine.txt") == racine;
    };

    EnFond echangeur(intrus(), [&] {
      for (;;) renameat2(AT_FDCWD, lien.c_str(), AT_FDCWD, sien.c_str(), RENAME_EXCHANGE);
    });
    int sauvees = 0;
    for (int k = 0; k < 300 && intact(); ++k) {
      const Issue r = executer(d.chemin(), std::nullopt, visiteEntiere(1));
      ASSERT_EQ(r.statut, 0);
      if (r.sortie.ends_with(kFinVisite)) ++sauvees;
    }
    echangeur.arreter();

    EXPECT_EQ(e2e::lireFichier(secret / "racine.txt"), racine);
    EXPECT_EQ(etatDe(secret / "racine.txt").mode, 0600u);
    EXPECT_EQ(nomsDans(secret), std::vector<std::string>{"racine.txt"});
    EXPECT_EQ(nomsDans(d.chemin()), (std::vector<std::string>{"donnee", "partage", "secret"}));
    EXPECT_EQ(nomsDans(partage), (std::vector<std::string>{"client.txt", "client.txt.lock"}));
    // Each visit that said goodbye after its payment saved its credit of
    // 0.20 in the shared file; the others were refused the link at their
    // load or their save, and said so.
    EXPECT_GT(sauvees, 0);
    EXPECT_EQ(e2e::lireFichier(partage / "client.txt"), clients(1000 + 20L * sauvees));
  }
}

// A member of the group gives a lock's name to a hard link: of another data
// file, of her own set-uid file, of the data file itself. The save refuses
// the lock by name, and changes no file's owner or mode.
TEST_F(Partage, ALockThatIsAHardLinkIsRefusedByName) {
  struct Cas {
    const char* nom;
    std::string verrou;  // the lock's name, in donnee/
    std::string cible;   // the file it is a hard link of, in donnee/
    mode_t mode;         // that file's mode
    bool sienne;         // the file is the adversary's (else kiosk A's)
    e2e::Script script;
    std::string refus;
  };
  const std::string plusieursNoms = " a d'autres noms (liens physiques), ce n'est pas un verrou sûr";
  const Cas cas[] = {
      {.nom = "another data file as the password's lock",
       .verrou = kMdp + ".lock",
       .cible = kArticles,
       .mode = 0664,
       .sienne = false,
       .script = {e2e::session_responsable::entree(""), "11\n0\nbcd\nbcd\n1\n12\n"},
       .refus = "le verrou " + kMdp + ".lock" + plusieursNoms},
      {.nom = "her own set-uid file as the customers' lock",
       .verrou = kClients + ".lock",
       .cible = "donnee/.programme",
       .mode = 04775,
       .sienne = true,
       .script = visite(1),
       .refus = "le verrou " + kClients + ".lock" + plusieursNoms},
      {.nom = "the customer file as its own lock",
       .verrou = kClients + ".lock",
       .cible = kClients,
       .mode = 0664,
       .sienne = false,
       .script = visite(1),
       .refus = "le verrou " + kClients + ".lock est le fichier " + kClients + " lui-même"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d({.fichiers = fixture(1000)});
    partager(d, a(), boutique());
    const fs::path cible = d.chemin() / c.cible;
    if (!fs::exists(cible)) e2e::ecrireFichier(cible, "#!/bin/sh\nexit 0\n");
    donner(cible, c.sienne ? intrus().uid : a().uid, boutique(), c.mode);
    const std::string avant = e2e::lireFichier(cible);
    ASSERT_EQ(commeCompte(intrus(), [&] { return link(cible.c_str(), (d.chemin() / c.verrou).c_str()) == 0 ? 0 : 1; }),
              0);
    const e2e::Fichiers fichiers = d.contenu().fichiers;
    const Issue r = executer(d.chemin(), std::nullopt, c.script.debut + c.script.suite);
    EXPECT_EQ(r.statut, 0);
    EXPECT_NE(r.erreurs.find(c.refus), std::string::npos) << r.erreurs;
    const Etat e = etatDe(cible);
    EXPECT_EQ(e.uid, c.sienne ? intrus().uid : a().uid);
    EXPECT_EQ(e.gid, boutique());
    EXPECT_EQ(e.mode, c.mode);
    EXPECT_EQ(e2e::lireFichier(cible), avant);
    EXPECT_EQ(d.contenu().fichiers, fichiers);
    // The other kiosks still read the catalogue.
    const Issue b = executer(d.chemin(), this->b(), visiteEntiere(1));
    EXPECT_EQ(b.erreurs.find("fopen: Permission denied"), std::string::npos) << b.erreurs;
  }
}

// Twelve visits at once, twenty rounds, while the customer file is a hard
// link of its own lock: no visit loses its credit without a word. Every
// visit that said nothing saved its credit, and every other one says why:
// the lock is the file itself.
TEST_F(Partage, OverlappingVisitsOnALockThatIsTheFileLoseNoCreditSilently) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  ASSERT_EQ(link((d.chemin() / kClients).c_str(), (d.chemin() / (kClients + ".lock")).c_str()), 0);
  long attendu = 1000;
  const std::string refus = "le verrou " + kClients + ".lock est le fichier " + kClients + " lui-même";
  for (int tour = 0; tour < 20; ++tour) {
    SCOPED_TRACE("round " + std::to_string(tour));
    std::vector<e2e::Script> scripts(12, visite(1));
    const auto issues = e2e::lancerEnsemble(d.chemin(), scripts, kDelai);
    for (const Issue& i : issues) {
      EXPECT_EQ(i.statut, 0);
      if (i.erreurs.empty())
        attendu += 20;
      else
        EXPECT_NE(i.erreurs.find(echecVisite(refus)), std::string::npos) << i.erreurs;
    }
  }
  EXPECT_EQ(d.lire(kClients), clients(attendu));
  EXPECT_EQ(etatDe(d.chemin() / kClients).mode, 0664u);
}

// A member left the lock 0666; an account outside the group opened it then
// and holds it through that descriptor. The next save, once it has waited
// its time for that lock, puts a fresh lock with the right rights in its
// place and saves; the saves after it do not wait.
TEST_F(Partage, ALockOpenedByAnOutsiderWhileTooOpenDoesNotBlockTheSaves) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  const fs::path verrou = d.chemin() / (kClients + ".lock");
  e2e::ecrireFichier(verrou, "");
  donner(verrou, intrus().uid, boutique(), 0666);
  struct stat ancien {};
  ASSERT_EQ(stat(verrou.c_str(), &ancien), 0);
  int pret[2];
  ASSERT_EQ(pipe(pret), 0);
  EnFond tenant(dehors(), [&] {
    const int fd = open(verrou.c_str(), O_RDWR | O_CLOEXEC);
    struct flock f {};
    f.l_type = F_WRLCK;
    f.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &f) != 0) _exit(1);
    (void)!write(pret[1], "x", 1);
    for (;;) pause();
  });
  char lu = 0;
  ASSERT_EQ(read(pret[0], &lu, 1), 1) << "the outsider could not hold the lock";
  close(pret[0]);
  close(pret[1]);

  // Root's save sits out its whole wait (shortened) before it replaces the
  // lock; the kiosk's next save then waits for nothing (no word of a wait).
  const Issue root = executer(d.chemin(), std::nullopt, visiteEntiere(1), {e2e::kAttenteVerrouCourte});
  EXPECT_TRUE(root.sortie.ends_with(kFinVisite));
  EXPECT_EQ(root.erreurs, attenteVerrou(kClients));
  EXPECT_EQ(d.lire(kClients), clients(1020));
  const Issue kiosque = executer(d.chemin(), b(), visiteEntiere(2));
  EXPECT_EQ(kiosque.erreurs, "");
  EXPECT_EQ(d.lire(kClients), clients(1060));
  struct stat neuf {};
  ASSERT_EQ(stat(verrou.c_str(), &neuf), 0);
  EXPECT_NE(neuf.st_ino, ancien.st_ino);
  EXPECT_EQ(neuf.st_mode & 07777, 0660u);
  EXPECT_EQ(neuf.st_gid, boutique());
  EXPECT_EQ(commeCompte(dehors(), [&] { return nePeutOuvrir(verrou); }), 0);
}

// During a visit, the adversary puts her own link in the place of the
// customer file, to a file that gives customer 1 a kitty of 999.00. The
// checkout refuses the link once, in words, and goes on with the visit's
// own kitty; the save refuses it too.
TEST_F(Partage, TheCheckoutsLookAtTheKittyRefusesALinkSwappedDuringTheVisit) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  const fs::path sien = d.chemin() / "donnee/.sien";
  e2e::ecrireFichier(sien, "1 999.00 0\n2 5.00 0\n");
  donner(sien, intrus().uid, boutique(), 0664);
  e2e::Groupe g;
  const std::size_t i = g.lancer(d.chemin(), visite(1).debut);
  ASSERT_TRUE(g.attendreLecture(kDelai)) << g.incident();
  const fs::path lien = d.chemin() / "donnee/.lien";
  planter(lien, sien, intrus(), boutique());
  fs::rename(lien, d.chemin() / kClients);
  g.liberer({{i, "9\n0\n0\n"}});
  ASSERT_TRUE(g.attendreFin(kDelai)) << g.incident();
  const Issue& r = g.issue(i);
  EXPECT_EQ(r.statut, 0);
  EXPECT_NE(r.sortie.find(cagnotteTotale("10.20")), std::string::npos) << r.sortie;
  EXPECT_EQ(r.sortie.find("999"), std::string::npos) << r.sortie;
  const std::string refus = refusLecture(kClients, refusLien(kClients));
  EXPECT_TRUE(r.erreurs.starts_with(refus)) << r.erreurs;
  EXPECT_EQ(r.erreurs.find(refus, refus.size()), std::string::npos) << r.erreurs;
  EXPECT_NE(r.erreurs.find(echecVisite(refusLien(kClients))), std::string::npos) << r.erreurs;
  EXPECT_EQ(e2e::lireFichier(sien), "1 999.00 0\n2 5.00 0\n");
}

// A shared directory without the set-group-id bit: a kiosk whose primary
// group is not the shop's saves, and the file keeps the shop's group, so
// that the next kiosk can still save it.
TEST_F(Partage, WithoutTheSetGroupIdBitTheFileKeepsItsGroup) {
  DossierTemporaire d({.fichiers = fixture(1000)});
  partager(d, a(), boutique());
  ASSERT_EQ(chmod((d.chemin() / "donnee").c_str(), 0775), 0);
  const Issue r = executer(d.chemin(), c(), visiteEntiere(1));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(d.lire(kClients), clients(1020));
  const Etat e = etatDe(d.chemin() / kClients);
  EXPECT_EQ(e.gid, boutique());
  EXPECT_EQ(e.mode, 0664u);
  EXPECT_EQ(etatDe(d.chemin() / (kClients + ".lock")).gid, boutique());
  const Issue s = executer(d.chemin(), b(), visiteEntiere(2));
  EXPECT_EQ(s.erreurs, "");
  EXPECT_EQ(d.lire(kClients), clients(1060));
}

}  // namespace
