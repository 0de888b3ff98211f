// `drive --mot-de-passe`: a new manager password without the old one.
//
// Covered: a lost, forgotten or damaged password file replaced (mode 0600
// given or kept, a shift from 1 to 25), after which the new password logs
// in and the old one does not; the password refused from a pipe (two that
// differ, too long or two words before the confirmation is asked, the end
// of input: status 1), nothing changed, not even a lock; no shop in the
// working directory. As root, with accounts made by the test on a shared
// donnee/: a member of the shop's group, who may write the file or the
// directory, is refused with or without the file, nothing changed; the
// owner of the file, of donnee/ without it, and root set it, the owner
// kept; an owner who is no longer one by the time the password is typed
// (staged while standard input is held) is refused under the lock. The
// usage line and the unknown option are in options_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/comptes.hpp"
#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DossierTemporaire;
using namespace e2e::textes;

const std::string kArticles = "donnee/articles.txt";
const std::string kClients = "donnee/client.txt";
const std::string kMdp = "donnee/mdp.txt";
const std::string kNouveau = "Boutique";

// The shop's tables; its password file, when there is one, says "patron".
e2e::Fichiers magasin(std::optional<std::string> mdp = "sdwurq 3") {
  return e2e::donnees("\t 101\t  1.00\t 2.00\t 3.00\n", "1 12.50 0\n", std::move(mdp));
}

std::string enregistre(const fs::path& dossier) {
  return "Nouveau mot de passe du responsable enregistré dans " + fs::canonical(dossier).string() +
         "/donnee/mdp.txt ;\n"
         "il sert dès la prochaine connexion à l'interface 1 (responsable).\n";
}
const std::string kPasChange =
    "drive --mot-de-passe : le mot de passe n'est pas changé ; relancez drive --mot-de-passe pour recommencer.\n";
const std::string kFinDeSaisie =
    "drive --mot-de-passe : fin de saisie : le mot de passe n'est pas changé ; relancez drive --mot-de-passe et "
    "entrez-le deux fois.\n";
const std::string kFichierAutreCompte =
    "drive --mot-de-passe : donnee/mdp.txt appartient à un autre compte, et seuls son propriétaire (ls -l "
    "donnee/mdp.txt le nomme) et root peuvent choisir un nouveau mot de passe ; relancez drive --mot-de-passe sous "
    "ce compte.\n";
const std::string kDossierAutreCompte =
    "drive --mot-de-passe : donnee/mdp.txt n'existe pas, et donnee/ appartient à un autre compte : seuls le "
    "propriétaire de donnee/ (ls -ld donnee le nomme) et root peuvent choisir le mot de passe ; relancez drive "
    "--mot-de-passe sous ce compte.\n";

void umaskCourant() { umask(022); }

e2e::Resultat changer(const fs::path& dossier, const std::string& entree) {
  e2e::Options options;
  options.arguments = {"--mot-de-passe"};
  options.preparer = umaskCourant;
  return e2e::lancerDans(dossier, entree, options);
}

struct Etat {
  uid_t uid = 0;
  mode_t mode = 0;
  bool operator==(const Etat&) const = default;
};
Etat etatDe(const fs::path& chemin) {
  struct stat e {};
  if (lstat(chemin.c_str(), &e) != 0) return {};
  return {.uid = e.st_uid, .mode = e.st_mode & 07777};
}

// The password file holds a word and a shift from 1 to 25, and the shift
// changed the word: never the password as it is typed.
void attendreDecale(const std::string& contenu) {
  const std::size_t blanc = contenu.find(' ');
  ASSERT_NE(blanc, std::string::npos) << contenu;
  EXPECT_NE(contenu.substr(0, blanc), kNouveau);
  const std::string decalage = contenu.substr(blanc + 1);
  ASSERT_TRUE(!decalage.empty() && decalage.find_first_not_of("0123456789") == std::string::npos) << contenu;
  EXPECT_GE(std::stoi(decalage), 1);
  EXPECT_LE(std::stoi(decalage), 25);
}

// The new password opens the manager session in `dossier`; the old one,
// "patron", no longer does.
void attendreConnexion(const fs::path& dossier) {
  using namespace e2e::session_responsable;
  const auto bon = e2e::lancerDans(dossier, "1\n" + kNouveau + "\n12\n");
  EXPECT_EQ(bon.sortie, debut() + fin());
  EXPECT_EQ(bon.erreurs, "");
  const auto ancien = e2e::lancerDans(dossier, "1\npatron\n");
  EXPECT_EQ(ancien.sortie, ouverture() + motDePasseIncorrect());
}

/* ==== Set ==== */

struct CasPerdu {
  const char* nom;
  std::optional<std::string> mdp;  // the password file there, if any
  mode_t mode = 0600;              // its mode
};
void PrintTo(const CasPerdu& c, std::ostream* os) { *os << c.nom; }

class Recuperation : public testing::TestWithParam<CasPerdu> {};

TEST_P(Recuperation, TheNewPasswordLogsIn) {
  const CasPerdu& c = GetParam();
  const DossierTemporaire d({.fichiers = magasin(c.mdp)});
  if (c.mdp) fs::permissions(d.chemin() / kMdp, static_cast<fs::perms>(c.mode));
  const auto r = changer(d.chemin(), kNouveau + "\n" + kNouveau + "\n");
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, enregistre(d.chemin()));
  EXPECT_EQ(r.erreurs, "");
  ASSERT_EQ(r.fichiers.count(kMdp), 1U);
  attendreDecale(r.fichiers.at(kMdp));
  EXPECT_EQ(etatDe(d.chemin() / kMdp).mode, 0600U);
  EXPECT_EQ(r.fichiers.at(kArticles), magasin().at(kArticles));
  EXPECT_EQ(r.fichiers.at(kClients), magasin().at(kClients));
  attendreConnexion(d.chemin());
}

INSTANTIATE_TEST_SUITE_P(MotDePassePerdu, Recuperation,
                         testing::Values(CasPerdu{.nom = "ALostFile", .mdp = std::nullopt},
                                         CasPerdu{.nom = "AForgottenPassword", .mdp = "sdwurq 3"},
                                         // A secret: the mode is given, whatever it was.
                                         CasPerdu{.nom = "AFileReadableByAll", .mdp = "sdwurq 3", .mode = 0644},
                                         CasPerdu{.nom = "ADamagedFile", .mdp = "patron"}),
                         [](const testing::TestParamInfo<CasPerdu>& i) { return std::string(i.param.nom); });

/* ==== Refused: the password ==== */

struct CasRefus {
  const char* nom;
  std::string entree;
  std::string erreurs;
};
void PrintTo(const CasRefus& c, std::ostream* os) { *os << c.nom; }

class SaisieRefusee : public testing::TestWithParam<CasRefus> {};

// From a pipe there is one try and no prompt; the end of input is a refusal
// too. Nothing changes, not even a lock is made.
TEST_P(SaisieRefusee, NothingChanges) {
  const CasRefus& c = GetParam();
  const DossierTemporaire d({.fichiers = magasin()});
  const e2e::Contenu avant = d.contenu();
  const auto r = changer(d.chemin(), c.entree);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs, c.erreurs);
  EXPECT_EQ(r.fichiers, avant.fichiers);
  EXPECT_EQ(r.verrous, avant.verrous);
  EXPECT_EQ(r.autres, avant.autres);
}

INSTANTIATE_TEST_SUITE_P(
    MotDePassePerdu, SaisieRefusee,
    testing::Values(
        CasRefus{.nom = "TwoThatDiffer",
                 .entree = kNouveau + "\nboutique\n",
                 .erreurs = "drive --mot-de-passe : les deux mots de passe ne sont pas identiques.\n" + kPasChange},
        // The first entry is refused before the confirmation is asked.
        CasRefus{.nom = "TooLong",
                 .entree = "abcdefghijklmnopqrstu\n",
                 .erreurs = "drive --mot-de-passe : mot de passe trop long : 20 caractères au plus.\n" + kPasChange},
        CasRefus{.nom = "TwoWords",
                 .entree = "mon secret\n",
                 .erreurs = "drive --mot-de-passe : le mot de passe est un seul mot, sans blanc.\n" + kPasChange},
        CasRefus{.nom = "EndOfInputAtOnce", .entree = "", .erreurs = kFinDeSaisie},
        CasRefus{.nom = "EndOfInputBeforeTheSecond", .entree = kNouveau + "\n", .erreurs = kFinDeSaisie}),
    [](const testing::TestParamInfo<CasRefus>& i) { return std::string(i.param.nom); });

// Run where there is no shop, it says where it looked and the ways on, and
// makes nothing.
TEST(MotDePassePerdu, NoShopHereMakesNothing) {
  const DossierTemporaire d({.donnee = false});
  const auto r = changer(d.chemin(), kNouveau + "\n" + kNouveau + "\n");
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs, "drive --mot-de-passe : aucun répertoire donnee/ dans " + fs::canonical(d.chemin()).string() +
                           " ; lancez drive --mot-de-passe depuis le répertoire du magasin, ou drive --init pour en "
                           "créer un.\n");
  EXPECT_FALSE(fs::exists(d.chemin() / "donnee"));
}

/* ==== Who may ==== */

// The accounts of one test process: the shop's owner and another member of
// its group, named after the pid.
struct Boutique {
  std::string prefixe = "drv" + std::to_string(getpid());
  std::string groupe = prefixe + "m";
  gid_t gid = 0;
  e2e::Compte proprietaire, membre;
  bool faits = false;
  std::string raison;

  Boutique() {
    if (!(raison = e2e::raisonSansComptes()).empty()) return;
    if (!e2e::commande("groupadd " + groupe)) {
      raison = "groupadd failed";
      return;
    }
    gid = getgrnam(groupe.c_str())->gr_gid;
    const auto p = e2e::creerCompte(prefixe + "p", groupe), q = e2e::creerCompte(prefixe + "q", groupe);
    if (!p || !q) {
      raison = "useradd failed";
      return;
    }
    proprietaire = *p;
    membre = *q;
    faits = true;
  }
  ~Boutique() {
    for (const char c : {'p', 'q'})
      if (getpwnam((prefixe + c).c_str()) != nullptr) e2e::commande("userdel " + prefixe + c);
    if (getgrnam(groupe.c_str()) != nullptr) e2e::commande("groupdel " + groupe);
  }
};

Boutique* boutique = nullptr;

enum class Qui { proprietaire, membre, root };

struct CasCompte {
  const char* nom;
  Qui qui;
  bool avecMdp;  // whether the password file is there
  bool permis;
};
void PrintTo(const CasCompte& c, std::ostream* os) { *os << c.nom; }

class BoutiquePartagee : public testing::Test {
 protected:
  static void SetUpTestSuite() { boutique = new Boutique; }
  static void TearDownTestSuite() {
    delete boutique;
    boutique = nullptr;
  }
  void SetUp() override {
    if (!boutique->faits) GTEST_SKIP() << boutique->raison;
  }

  // Lays `d` out as kiosks share a shop: the working directory open to
  // all, donnee/ the owner's and the group's (2775), every file the
  // owner's, in the group, writable by it: the password file 0660, which
  // the group's members could thus delete or write.
  static void partager(const DossierTemporaire& d) {
    ASSERT_EQ(chmod(d.chemin().c_str(), 0755), 0);
    const auto donner = [](const fs::path& chemin, mode_t mode) {
      ASSERT_EQ(chown(chemin.c_str(), boutique->proprietaire.uid, boutique->gid), 0) << chemin;
      ASSERT_EQ(chmod(chemin.c_str(), mode), 0) << chemin;
    };
    donner(d.chemin() / "donnee", 02775);
    for (const auto& [chemin, contenu] : d.contenu().fichiers)
      donner(d.chemin() / chemin, chemin == kMdp ? 0660 : 0664);
  }

  static std::optional<e2e::Compte> compte(Qui qui) {
    if (qui == Qui::root) return std::nullopt;
    return qui == Qui::proprietaire ? boutique->proprietaire : boutique->membre;
  }
};

class ProprietaireSeul : public BoutiquePartagee, public testing::WithParamInterface<CasCompte> {};

// Only root, the owner of the password file, or of donnee/ without it, may
// set the password; the file keeps its owner.
TEST_P(ProprietaireSeul, OnlyTheOwnerOrRootSetsIt) {
  const CasCompte& c = GetParam();
  const DossierTemporaire d({.fichiers = magasin(c.avecMdp ? std::optional<std::string>("sdwurq 3") : std::nullopt)});
  partager(d);
  const e2e::Contenu avant = d.contenu();
  e2e::Groupe g({.compte = compte(c.qui), .arguments = {"--mot-de-passe"}});
  const std::size_t i = g.lancer(d.chemin(), "");
  g.liberer({{i, kNouveau + "\n" + kNouveau + "\n"}});
  ASSERT_TRUE(g.attendreFin(60.0)) << g.incident();
  const e2e::Issue& r = g.issue(i);
  if (!c.permis) {
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.sortie, "");
    EXPECT_EQ(r.erreurs, c.avecMdp ? kFichierAutreCompte : kDossierAutreCompte);
    const e2e::Contenu apres = d.contenu();
    EXPECT_EQ(apres.fichiers, avant.fichiers);
    EXPECT_EQ(apres.verrous, avant.verrous);
    EXPECT_EQ(apres.autres, avant.autres);
    if (c.avecMdp) {
      EXPECT_EQ(etatDe(d.chemin() / kMdp), (Etat{.uid = boutique->proprietaire.uid, .mode = 0660}));
    }
    return;
  }
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, enregistre(d.chemin()));
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(etatDe(d.chemin() / kMdp), (Etat{.uid = boutique->proprietaire.uid, .mode = 0600}));
  attendreConnexion(d.chemin());
}

INSTANTIATE_TEST_SUITE_P(
    MotDePassePerdu, ProprietaireSeul,
    testing::Values(
        // The group may write the file: not enough to choose the password.
        CasCompte{.nom = "AMemberOfTheGroup", .qui = Qui::membre, .avecMdp = true, .permis = false},
        // Nor, without it, to write in donnee/.
        CasCompte{.nom = "AMemberOfTheGroupWithoutTheFile", .qui = Qui::membre, .avecMdp = false, .permis = false},
        CasCompte{.nom = "TheOwner", .qui = Qui::proprietaire, .avecMdp = true, .permis = true},
        CasCompte{.nom = "TheOwnerOfDonneeWithoutTheFile", .qui = Qui::proprietaire, .avecMdp = false, .permis = true},
        CasCompte{.nom = "Root", .qui = Qui::root, .avecMdp = true, .permis = true}),
    [](const testing::TestParamInfo<CasCompte>& i) { return std::string(i.param.nom); });

// The first look passed, then, while the password is being typed, the file
// passes to root: the save checks again under the lock, and refuses.
TEST_F(BoutiquePartagee, AnOwnerNoLongerOneWhenThePasswordIsTypedIsRefused) {
  const DossierTemporaire d({.fichiers = magasin()});
  partager(d);
  e2e::Groupe g({.compte = boutique->proprietaire, .arguments = {"--mot-de-passe"}});
  const std::size_t i = g.lancer(d.chemin(), "");
  ASSERT_TRUE(g.attendreLecture(60.0)) << g.incident();
  ASSERT_EQ(chown((d.chemin() / kMdp).c_str(), 0, boutique->gid), 0);
  const e2e::Contenu avant = d.contenu();
  g.liberer({{i, kNouveau + "\n" + kNouveau + "\n"}});
  ASSERT_TRUE(g.attendreFin(60.0)) << g.incident();
  const e2e::Issue& r = g.issue(i);
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.sortie, "");
  EXPECT_EQ(r.erreurs,
            "drive --mot-de-passe : donnee/mdp.txt, ou donnee/ sans lui, a changé de propriétaire entre-temps : seuls "
            "ce propriétaire et root peuvent choisir le mot de passe.\n" +
                kPasChange);
  EXPECT_EQ(d.contenu().fichiers, avant.fichiers);
  EXPECT_EQ(etatDe(d.chemin() / kMdp), (Etat{.uid = 0, .mode = 0660}));
}

}  // namespace
