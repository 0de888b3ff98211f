// Saving the data files under faults: a target that is a directory, a
// read-only donnee/, a full disk, a process killed in the middle of a save.
// Every time the old file must be left byte for byte as it was, with no
// temporary file beside it (except the one a killed process leaves, which the
// next save replaces), and the saver must give its own error text and -1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commun.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/messages.hpp"
#include "app/stockage/remplacement.hpp"
#include "support/dossier.hpp"
#include "support/ouverture.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::DossierTemporaire;

const std::string kArticles = "\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n";
const std::string kClients = "1 12.50 0\n2 3.00 1\n";

// The names under donnee/, directories marked with a '/', but the save
// locks, which stay beside their files.
std::set<std::string> entrees(const DossierTemporaire& d) {
  std::set<std::string> noms;
  for (const auto& e : fs::directory_iterator(d.chemin() / "donnee")) {
    const std::string nom = e.path().filename().string();
    if (e.is_directory())
      noms.insert(nom + "/");
    else if (!e2e::estVerrou(nom))
      noms.insert(nom);
  }
  return noms;
}

mode_t modeDe(const std::string& chemin) {
  struct stat etat {};
  if (stat(chemin.c_str(), &etat) != 0) return 0;
  return etat.st_mode & 07777;
}

// One of the three savers, called on fixed rows, with what it must write.
struct Sauveur {
  const char* nom;
  const char* fichier;  // relative to the working directory
  const char* erreur;   // its error text when the file cannot be written; %s: strerror
  std::string attendu;  // the bytes of a successful save of its rows
  std::function<int()> sauver;
  std::string ancien;   // a well-formed old file, laid out otherwise
  bool secret = false;  // its file is its owner's only (0600) whatever the old one's mode
  // The mode of the file after a save over a file of mode `avant`.
  mode_t modeApres(mode_t avant) const { return secret ? 0600 : avant; }
};

// The session these fixed rows stand for loaded the file first, as every
// session does, so that its save replaces the rows it loaded with its own.
// What the loader says is not the save's: it goes nowhere.
template <class Charger>
void chargerEnSilence(Charger charger) {
  std::fflush(stderr);
  const int garde = dup(STDERR_FILENO);
  const int nul = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(nul, STDERR_FILENO);
  close(nul);
  charger();
  std::fflush(stderr);
  dup2(garde, STDERR_FILENO);
  close(garde);
}

void chargerLesTables() {
  int entiers[TAILLE_MAX], etats[TAILLE_MAX];
  float a[TAILLE_MAX], b[TAILLE_MAX], c[TAILLE_MAX];
  chargerEnSilence([&] {
    chargementArticles(entiers, a, b, c, TAILLE_MAX);
    charger_clients(entiers, a, etats, TAILLE_MAX);
  });
}

// Why the last table saver called here failed, as a session gets it.
Echec echecDuSauveur;

int sauverArticles() {
  chargerLesTables();
  const int ref[] = {7, -3, 2147483647};
  const float poids[] = {1.5f, 0.0f, 0.125f}, volume[] = {2.0f, 10.25f, 3.0f}, prix[] = {0.95f, 100.0f, 1.005f};
  return sauvegardArticles(ref, poids, volume, prix, 3, ATTENTE_VERROU, &echecDuSauveur);
}

int sauverClients() {
  chargerLesTables();
  const int num[] = {1, 42, -8}, etat[] = {0, 1, 7};
  const float cagnotte[] = {12.5f, 0.0f, 3.333f};
  return sauvegarde_clients(num, cagnotte, etat, 3, ATTENTE_VERROU, &echecDuSauveur);
}

int sauverMdp() {
  char mot[] = "abcxyzABC";
  return enregistrerMotDePasse(mot, 3);
}

std::vector<Sauveur> sauveurs() {
  return {
      {.nom = "articles",
       .fichier = "donnee/articles.txt",
       .erreur = "\n Problème ouverture ficher\n",
       .attendu = "\t 7\t  1.50\t 2.00\t 0.95\n\t -3\t  0.00\t 10.25\t 100.00\n\t 2147483647\t  0.12\t 3.00\t 1.00\n",
       .sauver = sauverArticles,
       .ancien = "5 1 1 1\n6\n2 2 2\n\n"},
      {.nom = "clients",
       .fichier = "donnee/client.txt",
       .erreur = "fopen: %s\n",
       .attendu = "1 12.50 0\n42 0.00 1\n-8 3.33 7\n",
       .sauver = sauverClients,
       .ancien = "5 1 0\n6 2.5\n1\n   "},
      {.nom = "mdp",
       .fichier = "donnee/mdp.txt",
       .erreur = "Erreur lors de l'ouverture du fichier.\n",
       .attendu = "defabcDEF 3",
       .sauver = sauverMdp,
       .ancien = "guzlh    3\n",
       .secret = true},
  };
}

// The saver's own error text, then the cause in French.
std::string texteErreur(const Sauveur& s, int errnum, const std::string& cause) {
  char texte[256];
  std::snprintf(texte, sizeof texte, s.erreur, std::strerror(errnum));
  return texte + e2e::textes::echecEnregistrement(s.fichier, cause);
}

// Runs a saver with standard error captured, and its failure's cause as a
// session says it; returns its result.
int sauverEnCapturant(const Sauveur& s, std::string& erreurs) {
  testing::internal::CaptureStderr();
  const int r = s.sauver();
  // The sessions then say the file and the cause; the password saver says
  // them itself.
  if (r != SAUVEGARDE_FAITE && std::string_view(s.fichier) != FICHIER_MDP)
    direEchecEnregistrement(s.fichier, echecDuSauveur);
  erreurs = testing::internal::GetCapturedStderr();
  return r;
}

/* ==== Successful saves ==== */

TEST(Sauvegarde, WritesExactlyTheWritersFormatOverAnOldFile) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    d.ecrire(s.fichier, s.ancien + e2e::fois(" ", 500));
    std::string erreurs;
    EXPECT_EQ(sauverEnCapturant(s, erreurs), 0);
    EXPECT_EQ(erreurs, "");
    EXPECT_EQ(d.lire(s.fichier), s.attendu);
    EXPECT_EQ(entrees(d), (std::set<std::string>{fs::path(s.fichier).filename().string()}));
  }
}

TEST(Sauvegarde, EmptyTablesLeaveEmptyFiles) {
  DossierTemporaire d;
  d.ecrire("donnee/articles.txt", kArticles);
  d.ecrire("donnee/client.txt", kClients);
  chargerLesTables();
  int ref[1];
  float f[1];
  EXPECT_EQ(sauvegardArticles(ref, f, f, f, 0), 0);
  EXPECT_EQ(sauvegarde_clients(ref, f, ref, -1), 0);  // the count of a failed load
  EXPECT_EQ(d.lire("donnee/articles.txt"), "");
  EXPECT_EQ(d.lire("donnee/client.txt"), "");
}

TEST(Sauvegarde, ThePasswordIsShiftedInPlace) {
  DossierTemporaire d;
  char mot[] = "Zebre";
  EXPECT_EQ(enregistrerMotDePasse(mot, 27), 0);
  EXPECT_STREQ(mot, "Afcsf");
  EXPECT_EQ(d.lire("donnee/mdp.txt"), "Afcsf 27");
}

TEST(Sauvegarde, KeepsTheOldFilesPermissions) {
  // 0664 and 0666 have bits that the umask of 022 below takes away from a
  // new file: a save that let the umask apply would show.
  const mode_t masque = umask(022);
  const mode_t modes[] = {0640, 0600, 0444, 0604, 0664, 0666, 0660};
  for (const auto& s : sauveurs()) {
    for (const mode_t mode : modes) {
      SCOPED_TRACE(std::string(s.nom) + " mode " + std::to_string(mode));
      DossierTemporaire d;
      d.ecrire(s.fichier, s.ancien);
      ASSERT_EQ(chmod(s.fichier, mode), 0);
      // A file its owner may not write is replaced by root alone.
      if ((mode & S_IWUSR) == 0 && geteuid() != 0) {
        std::string erreurs;
        EXPECT_EQ(sauverEnCapturant(s, erreurs), -1);
        EXPECT_EQ(erreurs, texteErreur(s, EACCES, "vous n'avez pas le droit de l'écrire"));
        EXPECT_EQ(d.lire(s.fichier), s.ancien);
        continue;
      }
      EXPECT_EQ(s.sauver(), 0);
      EXPECT_EQ(modeDe(s.fichier), s.modeApres(mode));
      EXPECT_EQ(d.lire(s.fichier), s.attendu);
    }
  }
  umask(masque);
}

TEST(Sauvegarde, NewFilesGetTheirModeUnderTheUmask) {
  const mode_t avant = umask(022);
  struct Cas {
    int sauveur;
    mode_t attendu;
  };
  // The password file is private whatever the umask; the tables are not.
  for (const Cas c :
       {Cas{.sauveur = 0, .attendu = 0644}, Cas{.sauveur = 1, .attendu = 0644}, Cas{.sauveur = 2, .attendu = 0600}}) {
    const Sauveur s = sauveurs()[static_cast<std::size_t>(c.sauveur)];
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    EXPECT_EQ(s.sauver(), 0);
    EXPECT_EQ(modeDe(s.fichier), c.attendu);
    EXPECT_EQ(d.lire(s.fichier), s.attendu);
  }
  umask(0);
  {
    DossierTemporaire d;
    EXPECT_EQ(sauverMdp(), 0);
    EXPECT_EQ(modeDe("donnee/mdp.txt"), 0600u);
  }
  umask(avant);
}

/* ==== Links and owners ==== */

// A data file that is a symbolic link to a shared file: the save replaces
// the shared file in its own directory, takes its lock there, and leaves the
// link as it was.
TEST(Liens, ASaveReplacesTheFileALinkPointsTo) {
  for (const auto& s : sauveurs()) {
    for (const bool absolu : {false, true}) {
      SCOPED_TRACE(std::string(s.nom) + (absolu ? " absolute link" : " relative link"));
      DossierTemporaire d;
      const std::string nom = fs::path(s.fichier).filename().string();
      fs::create_directory("partage");
      d.ecrire("partage/" + nom, s.ancien);
      ASSERT_EQ(chmod(("partage/" + nom).c_str(), 0640), 0);
      const std::string cible = absolu ? (d.chemin() / "partage" / nom).string() : "../partage/" + nom;
      ASSERT_EQ(symlink(cible.c_str(), s.fichier), 0);
      std::string erreurs;
      EXPECT_EQ(sauverEnCapturant(s, erreurs), 0);
      EXPECT_EQ(erreurs, "");
      EXPECT_TRUE(fs::is_symlink(s.fichier));
      EXPECT_EQ(fs::read_symlink(s.fichier).string(), cible);
      EXPECT_EQ(d.lire("partage/" + nom), s.attendu);
      EXPECT_EQ(modeDe("partage/" + nom), s.modeApres(0640));
      std::set<std::string> partage;
      for (const auto& e : fs::directory_iterator("partage")) partage.insert(e.path().filename().string());
      EXPECT_EQ(partage, (std::set<std::string>{nom, nom + ".lock"}));
      EXPECT_FALSE(fs::exists(std::string(s.fichier) + ".lock"));
    }
  }
}

TEST(Liens, ALinkWhoseTargetDoesNotExistYetCreatesTheTarget) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    const std::string nom = fs::path(s.fichier).filename().string();
    fs::create_directory("partage");
    ASSERT_EQ(symlink(("../partage/" + nom).c_str(), s.fichier), 0);
    EXPECT_EQ(s.sauver(), 0);
    EXPECT_TRUE(fs::is_symlink(s.fichier));
    EXPECT_EQ(d.lire("partage/" + nom), s.attendu);
  }
}

// A shared file far down a directory tree: its lock's name is as long as
// its own path, past what a short name buffer would hold.
TEST(Liens, ALinkToALongPathIsSavedWithItsLockBeside) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    const std::string nom = fs::path(s.fichier).filename().string();
    fs::path loin = d.chemin();
    for (int i = 0; i < 8; ++i) loin /= std::string(40, static_cast<char>('a' + i));
    fs::create_directories(loin);
    ASSERT_GT((loin / nom).string().size(), 300u);
    ASSERT_EQ(symlink((loin / nom).c_str(), s.fichier), 0);
    std::string erreurs;
    EXPECT_EQ(sauverEnCapturant(s, erreurs), 0);
    EXPECT_EQ(erreurs, "");
    EXPECT_EQ(d.lire((loin / nom).string()), s.attendu);
    EXPECT_TRUE(fs::exists(loin / (nom + ".lock")));
  }
}

// A chain of three links: the save reaches the file at its end, replaces it
// there with its lock beside it, and every link stays as it was.
TEST(Liens, AChainOfThreeLinksIsSavedThrough) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    const std::string nom = fs::path(s.fichier).filename().string();
    fs::create_directory("partage");
    d.ecrire("partage/" + nom, s.ancien);
    const std::vector<std::pair<std::string, std::string>> liens = {
        {s.fichier, "../un"}, {"un", "deux"}, {"deux", "partage/" + nom}};
    for (const auto& [lien, cible] : liens) ASSERT_EQ(symlink(cible.c_str(), lien.c_str()), 0);
    std::string erreurs;
    EXPECT_EQ(sauverEnCapturant(s, erreurs), 0);
    EXPECT_EQ(erreurs, "");
    EXPECT_EQ(d.lire("partage/" + nom), s.attendu);
    for (const auto& [lien, cible] : liens) EXPECT_EQ(fs::read_symlink(lien).string(), cible);
    std::set<std::string> partage;
    for (const auto& e : fs::directory_iterator("partage")) partage.insert(e.path().filename().string());
    EXPECT_EQ(partage, (std::set<std::string>{nom, nom + ".lock"}));
  }
}

// Two links that point at each other: the save fails at once with ELOOP,
// says so, and leaves both links and nothing else.
TEST(Liens, ALoopOfLinksIsRefusedPromptly) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    const std::string nom = fs::path(s.fichier).filename().string();
    ASSERT_EQ(symlink("boucle", s.fichier), 0);
    ASSERT_EQ(symlink(nom.c_str(), "donnee/boucle"), 0);
    std::string erreurs;
    // ELOOP at once, not the EAGAIN of a lock waited for.
    EXPECT_EQ(sauverEnCapturant(s, erreurs), -1);
    EXPECT_EQ(erreurs, texteErreur(s, ELOOP, "trop de liens symboliques"));
    EXPECT_EQ(fs::read_symlink(s.fichier).string(), "boucle");
    EXPECT_EQ(fs::read_symlink("donnee/boucle").string(), nom);
    std::set<std::string> noms;
    for (const auto& e : fs::directory_iterator("donnee")) noms.insert(e.path().filename().string());
    EXPECT_EQ(noms, (std::set<std::string>{nom, "boucle"}));
  }
}

// Run as root, a save leaves the file to its owner and group.
TEST(Proprietaire, ASaveKeepsTheFilesOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    d.ecrire(s.fichier, s.ancien);
    ASSERT_EQ(chown(s.fichier, kNobody, kNogroup), 0);
    ASSERT_EQ(chmod(s.fichier, 0640), 0);
    EXPECT_EQ(s.sauver(), 0);
    struct stat etat {};
    ASSERT_EQ(stat(s.fichier, &etat), 0);
    EXPECT_EQ(etat.st_uid, kNobody);
    EXPECT_EQ(etat.st_gid, kNogroup);
    EXPECT_EQ(etat.st_mode & 07777, s.modeApres(0640));
    EXPECT_EQ(d.lire(s.fichier), s.attendu);
  }
}

// Run as root over a file of another account, the save gives the new file
// its owner first and its mode after: a change of owner clears the set-id
// bits, so only that order keeps them, and the sticky bit with them.
TEST(Proprietaire, SetIdAndStickyBitsSurviveARootSave) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  for (const mode_t mode : {mode_t{02750}, mode_t{04755}, mode_t{06770}, mode_t{01664}, mode_t{07775}}) {
    for (const auto& s : sauveurs()) {
      if (s.secret) continue;  // always 0600
      SCOPED_TRACE(std::string(s.nom) + " mode " + std::to_string(mode));
      DossierTemporaire d;
      d.ecrire(s.fichier, s.ancien);
      ASSERT_EQ(chown(s.fichier, kNobody, kNogroup), 0);
      ASSERT_EQ(chmod(s.fichier, mode), 0);
      ASSERT_EQ(modeDe(s.fichier), mode);
      EXPECT_EQ(s.sauver(), 0);
      struct stat etat {};
      ASSERT_EQ(stat(s.fichier, &etat), 0);
      EXPECT_EQ(etat.st_uid, kNobody);
      EXPECT_EQ(etat.st_gid, kNogroup);
      EXPECT_EQ(etat.st_mode & 07777, mode);
      EXPECT_EQ(d.lire(s.fichier), s.attendu);
    }
  }
}

/* ==== Faults caught before anything is written ==== */

TEST(Sauvegarde, ATargetThatIsADirectoryIsLeftAlone) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    fs::create_directory(s.fichier);
    d.ecrire(std::string(s.fichier) + "/inside", "kept");
    std::string erreurs;
    EXPECT_EQ(sauverEnCapturant(s, erreurs), -1);
    EXPECT_EQ(erreurs, texteErreur(s, EISDIR, e2e::textes::kCauseRepertoire));
    EXPECT_EQ(d.lire(std::string(s.fichier) + "/inside"), "kept");
    EXPECT_EQ(entrees(d), (std::set<std::string>{fs::path(s.fichier).filename().string() + "/"}));
  }
}

TEST(Sauvegarde, AMissingDonneeDirectoryIsNotCreated) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    fs::remove(d.chemin() / "donnee");
    std::string erreurs;
    EXPECT_EQ(sauverEnCapturant(s, erreurs), -1);
    EXPECT_EQ(erreurs, texteErreur(s, ENOENT, e2e::textes::kCauseIntrouvable));
    EXPECT_FALSE(fs::exists(d.chemin() / "donnee"));
    fs::create_directory(d.chemin() / "donnee");  // for the clean-up
  }
}

TEST(Sauvegarde, AStaleTemporaryFileIsReplaced) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    d.ecrire(s.fichier, s.ancien);
    ASSERT_EQ(chmod(s.fichier, 0640), 0);
    const std::string temporaire = std::string(s.fichier) + ".tmp";
    d.ecrire(temporaire, "left by a killed save, and much longer than any new content would be .......\n");
    ASSERT_EQ(chmod(temporaire.c_str(), 0666), 0);
    EXPECT_EQ(s.sauver(), 0);
    EXPECT_EQ(d.lire(s.fichier), s.attendu);
    EXPECT_EQ(modeDe(s.fichier), s.modeApres(0640));
    EXPECT_EQ(entrees(d), (std::set<std::string>{fs::path(s.fichier).filename().string()}));
  }
}

// Each save writes a temporary file of its own, "<file>.tmp.XXXXXX". Those
// that killed saves of the file left, and the "<file>.tmp" of earlier
// versions, are removed by the next save; anything else stays, and nothing
// that cannot be removed stands in its way.
TEST(Sauvegarde, StaleTemporaryFilesGoAndNoneBlocks) {
  DossierTemporaire d;
  d.ecrire("donnee/client.txt", kClients);
  const std::vector<std::string> perimes = {"client.txt.tmp", "client.txt.tmp.a1B2c3", "client.txt.tmp.ZZZZZZ"};
  const std::vector<std::string> autres = {"client.txt.tmp.abc", "client.txt.tmpx", "articles.txt.tmp.a1B2c3",
                                           "client.txt.tmp.a1B2c3.old"};
  for (const auto& n : perimes) d.ecrire("donnee/" + n, "left by a killed save\n");
  for (const auto& n : autres) d.ecrire("donnee/" + n, "not a temporary file of client.txt\n");
  fs::create_directory("donnee/client.txt.tmp.QQQQQQ");
  d.ecrire("donnee/client.txt.tmp.QQQQQQ/dedans", "kept");
  const Sauveur s = sauveurs()[1];
  std::string erreurs;
  EXPECT_EQ(sauverEnCapturant(s, erreurs), 0);
  EXPECT_EQ(erreurs, "");
  EXPECT_EQ(d.lire(s.fichier), s.attendu);
  std::set<std::string> attendues(autres.begin(), autres.end());
  attendues.insert({"client.txt", "client.txt.tmp.QQQQQQ/"});
  EXPECT_EQ(entrees(d), attendues);
}

// A lock that is not a regular file is refused, named, and left alone: a
// directory, a FIFO (which an open for writing would block on), a link
// (which the save would follow to create the file it names).
TEST(Sauvegarde, ALockThatIsNotARegularFileIsRefused) {
  struct Cas {
    const char* nom;
    void (*poser)(const std::string& verrou);
    std::string genre;
    int erreur;
  };
  const Cas cas[] = {
      {.nom = "directory",
       .poser = [](const std::string& v) { fs::create_directory(v); },
       .genre = "est un répertoire",
       .erreur = EISDIR},
      {.nom = "FIFO",
       .poser = [](const std::string& v) { ASSERT_EQ(mkfifo(v.c_str(), 0666), 0); },
       .genre = "est un tube nommé",
       .erreur = EINVAL},
      {.nom = "link",
       .poser = [](const std::string& v) { ASSERT_EQ(symlink("/nulle/part/cree", v.c_str()), 0); },
       .genre = "est un lien symbolique",
       .erreur = ELOOP},
  };
  for (const Cas& c : cas) {
    for (const auto& s : sauveurs()) {
      SCOPED_TRACE(std::string(c.nom) + " " + s.nom);
      DossierTemporaire d;
      d.ecrire(s.fichier, s.ancien);
      const std::string verrou = std::string(s.fichier) + ".lock";
      c.poser(verrou);
      std::string erreurs;
      EXPECT_EQ(sauverEnCapturant(s, erreurs), -1);
      EXPECT_EQ(erreurs,
                texteErreur(s, c.erreur, "le verrou " + verrou + " " + c.genre + ", pas un fichier ordinaire"));
      EXPECT_EQ(d.lire(s.fichier), s.ancien);
      EXPECT_FALSE(fs::exists("/nulle/part"));
    }
  }
}

/* ==== Write failures, through the replacement itself ==== */

const char kCible[] = "donnee/client.txt";
const std::string kAncien = "1 12.50 0\n2 3.00 1\nbad record kept as it was\n";

// Points the temporary file's descriptor at /dev/full: every later write of
// it fails as on a full disk.
void remplirLeDisque(std::FILE* sortie) {
  const int plein = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(plein, 0);
  ASSERT_GE(dup2(plein, fileno(sortie)), 0);
  close(plein);
}

// Where the part of the old file to keep begins: stores an offset, or
// leaves -1 to keep nothing; false when the old file cannot be read.
using TrouverReste = bool (*)(std::FILE* ancien, long& reste);

// One replacement through the calling sequence of remplacement.hpp: what
// `ecrire` writes, then the part of the old file that `trouverReste` finds
// (none when it is null). Its failure's errno into `*erreur`, when given.
bool remplacer(const char* chemin, mode_t mode, TrouverReste trouverReste,
               const std::function<bool(std::FILE*)>& ecrire, int* erreur = nullptr) {
  Echec echec;
  const Ecriture e = enregistrer(chemin, mode, {}, echec, [&](Remplacement& r) -> Reponse {
    long reste = -1;
    if (trouverReste != nullptr) {
      if (!r.ouvrirAncien()) return Ecriture::echouee;
      errno = 0;
      if (r.ancien() != nullptr && !trouverReste(r.ancien(), reste)) return Reponse::echec(errno);
    }
    errno = 0;  // a writer that gives up without errno gives no cause
    if (!ecrire(r.sortie())) return Reponse::echec(errno);
    if (reste >= 0 && !r.recopierAncien(reste)) return Ecriture::echouee;
    return Ecriture::faite;
  });
  if (erreur != nullptr) *erreur = echec.erreur;
  return e == Ecriture::faite;
}

bool resteApresDeuxLignes(std::FILE* ancien, long& reste) {
  char ligne[64];
  for (int i = 0; i < 2; ++i)
    if (std::fgets(ligne, sizeof ligne, ancien) == nullptr) return false;
  reste = std::ftell(ancien);
  return true;
}

bool resteIllisible(std::FILE*, long&) {
  errno = EIO;
  return false;
}

TEST(Remplacement, AFailureAnywhereLeavesTheOldFileAndNoTemporary) {
  struct Cas {
    const char* nom;
    TrouverReste trouverReste;
    std::function<bool(std::FILE*)> ecrire;
    int errnoAttendu;
  };
  const std::string gros(100000, 'x');
  const std::vector<Cas> cas = {
      {.nom = "the writer gives up without errno",
       .trouverReste = nullptr,
       .ecrire = [](std::FILE* f) { return std::fputs("1 1.00 0\n", f) >= 0 && false; },
       .errnoAttendu = EIO},
      {.nom = "the writer gives up with its errno",
       .trouverReste = nullptr,
       .ecrire =
           [](std::FILE*) {
             errno = ENOSPC;
             return false;
           },
       .errnoAttendu = ENOSPC},
      {.nom = "disk full at the final flush",
       .trouverReste = nullptr,
       .ecrire =
           [](std::FILE* f) {
             const bool ecrit = std::fputs("1 1.00 0\n", f) >= 0;
             remplirLeDisque(f);
             return ecrit;
           },
       .errnoAttendu = ENOSPC},
      {.nom = "disk full at the final flush, with a kept tail",
       .trouverReste = resteApresDeuxLignes,
       .ecrire =
           [](std::FILE* f) {
             remplirLeDisque(f);
             return true;
           },
       .errnoAttendu = ENOSPC},
      {.nom = "disk full in the middle of the writing",
       .trouverReste = nullptr,
       .ecrire =
           [&gros](std::FILE* f) {
             remplirLeDisque(f);
             return std::fputs(gros.c_str(), f) >= 0;
           },
       .errnoAttendu = ENOSPC},
      {.nom = "the old file cannot be read for its tail",
       .trouverReste = resteIllisible,
       .ecrire = [](std::FILE* f) { return std::fputs("1 1.00 0\n", f) >= 0; },
       .errnoAttendu = EIO},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d;
    d.ecrire(kCible, kAncien);
    ASSERT_EQ(chmod(kCible, 0640), 0);
    errno = 0;
    int erreur = 0;
    EXPECT_FALSE(remplacer(kCible, 0666, c.trouverReste, c.ecrire, &erreur));
    EXPECT_EQ(erreur, c.errnoAttendu) << std::strerror(erreur);
    EXPECT_EQ(d.lire(kCible), kAncien);
    EXPECT_EQ(modeDe(kCible), 0640u);
    EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
  }
}

TEST(Remplacement, TheKeptTailFollowsTheNewContentByteForByte) {
  DossierTemporaire d;
  d.ecrire(kCible, kAncien);
  EXPECT_TRUE(
      remplacer(kCible, 0666, resteApresDeuxLignes, [](std::FILE* f) { return std::fputs("9 9.00 0\n", f) >= 0; }));
  EXPECT_EQ(d.lire(kCible), "9 9.00 0\nbad record kept as it was\n");
  EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
}

// Another session's copy renamed over the file after this save read it:
// by its commit the path names another file, and the save starts again
// through the whole loop, walking to the file, locking it and reading it
// again; its second try writes over what the other left.
TEST(Remplacement, APathThatNamesAnotherFileAtTheCommitStartsTheWholeSaveAgain) {
  DossierTemporaire d;
  d.ecrire(kCible, "1 1.00 0\n");
  int essais = 0;
  std::vector<std::string> lus;
  Echec echec;
  const Ecriture e = enregistrer(kCible, 0666, {}, echec, [&](Remplacement& r) -> Reponse {
    ++essais;
    if (!r.ouvrirAncien()) return Ecriture::echouee;
    std::string lu;
    for (int c; (c = std::fgetc(r.ancien())) != EOF;) lu += static_cast<char>(c);
    lus.push_back(lu);
    if (essais == 1) {
      d.ecrire("donnee/copie.txt", "2 2.00 0\n");
      fs::rename("donnee/copie.txt", kCible);
    }
    std::fprintf(r.sortie(), "%d %d.00 0\n", essais, essais);
    return Ecriture::faite;
  });
  EXPECT_EQ(e, Ecriture::faite) << causeEchec(echec).texte;
  EXPECT_EQ(essais, 2);
  EXPECT_EQ(lus, (std::vector<std::string>{"1 1.00 0\n", "2 2.00 0\n"}));
  EXPECT_EQ(d.lire(kCible), "2 2.00 0\n");
  EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
}

// The file is opened before its lock is taken. A program that does not
// take the lock (or a save that ends at that instant) renames another file
// over it between the opening and the lock, or while the writer decides.
// Whatever the writer decides on the file it read, written or refused, is
// made on the file the name names once it holds the lock: it decides again
// on that one, which then holds its decision, and what the other left is
// not lost.
TEST(Remplacement, AFileReplacedAfterItsOpeningIsDecidedOnAgain) {
  struct Cas {
    const char* nom;
    bool pendantDecision;  // replaced while the writer decides, else before the lock
    bool refuse;           // the writer refuses the file it reads first
  };
  const Cas cas[] = {{.nom = "BeforeTheLockWritten", .pendantDecision = false, .refuse = false},
                     {.nom = "BeforeTheLockRefused", .pendantDecision = false, .refuse = true},
                     {.nom = "DuringTheDecisionRefused", .pendantDecision = true, .refuse = true}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d;
    d.ecrire(kCible, "1 1.00 0\n");
    // The lock is there already, as after any first save.
    d.ecrire("donnee/client.txt.lock", "");
    ASSERT_EQ(chmod("donnee/client.txt.lock", 0600), 0);
    ASSERT_EQ(chmod(kCible, 0644), 0);
    bool fait = false;
    const auto remplacer = [&] {
      if (fait) return;
      d.ecrire("donnee/copie.txt", "2 2.00 0\n");
      fait = rename("donnee/copie.txt", kCible) == 0;
    };
    e2e::CrochetOuverture crochet([&](int, const char* nom, int drapeaux) {
      if (!c.pendantDecision && std::string_view(nom) == "client.txt.lock" && (drapeaux & O_PATH) == 0) remplacer();
    });
    Echec echec;
    const Ecriture e = enregistrer(kCible, 0666, {}, echec, [&](Remplacement& r) -> Reponse {
      if (!r.ouvrirAncien()) return Ecriture::echouee;
      std::string lu;
      for (int k; (k = std::fgetc(r.ancien())) != EOF;) lu += static_cast<char>(k);
      if (c.pendantDecision) remplacer();
      // Refused: a line that the file does not hold yet is the writer's
      // condition, as a kitty that must still be there.
      if (c.refuse && lu.find("2 ") == std::string::npos) return Ecriture::refusee;
      std::fprintf(r.sortie(), "%s3 3.00 0\n", lu.c_str());
      return Ecriture::faite;
    });
    ASSERT_TRUE(fait);
    EXPECT_EQ(e, Ecriture::faite) << causeEchec(echec).texte;
    EXPECT_EQ(d.lire(kCible), "2 2.00 0\n3 3.00 0\n");
    EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
  }
}

// A program that does not take the lock replaces the customer file or its
// lock while a save holds the lock, at the moment the save creates its
// temporary file, on a local disk. Once, the save finds it at its commit and
// starts again: it merges into what that program left, and nothing of
// either is lost. At every try, the save gives up after a few new starts at
// once, naming that program and no cache (there is none here), with no
// stale-handle errno the system never gave; the file is what the other
// program left.
TEST(Remplacement, AFileOrLockReplacedUnderTheLockOnALocalDiskIsSaidAsItIs) {
  struct Cas {
    const char* nom;
    const char* remplace;  // the name the other program replaces
    bool toujours;         // at every try, or once
    int statut;
    std::string fichier;  // the customer file afterwards
  };
  const std::string autre = "1 10.00 0\n2 5.00 0\n";  // what the other program writes
  const Cas cas[] = {{.nom = "FileOnce",
                      .remplace = "client.txt",
                      .toujours = false,
                      .statut = SAUVEGARDE_FAITE,
                      .fichier = "1 12.50 0\n2 5.00 0\n"},
                     {.nom = "LockOnce",
                      .remplace = "client.txt.lock",
                      .toujours = false,
                      .statut = SAUVEGARDE_FAITE,
                      .fichier = "1 12.50 0\n"},
                     {.nom = "FileAtEveryTry",
                      .remplace = "client.txt",
                      .toujours = true,
                      .statut = SAUVEGARDE_ECHOUEE,
                      .fichier = autre},
                     {.nom = "LockAtEveryTry",
                      .remplace = "client.txt.lock",
                      .toujours = true,
                      .statut = SAUVEGARDE_ECHOUEE,
                      .fichier = "1 10.00 0\n"}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d;
    d.ecrire(kCible, "1 10.00 0\n");
    int num[TAILLE_MAX], etat[TAILLE_MAX];
    float cagnotte[TAILLE_MAX];
    ASSERT_EQ(charger_clients(num, cagnotte, etat, TAILLE_MAX), 1);
    cagnotte[0] = 12.5f;
    int fois = 0;
    e2e::CrochetOuverture crochet([&](int, const char* nom, int drapeaux) {
      if ((drapeaux & O_CREAT) == 0 || !std::string_view(nom).starts_with("client.txt.tmp.")) return;
      if (fois++ > 0 && !c.toujours) return;
      const fs::path cible = fs::path("donnee") / c.remplace;
      d.ecrire("donnee/autre", cible == kCible ? autre : "");
      fs::rename("donnee/autre", cible);
    });
    Echec echec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sauvegarde_clients(num, cagnotte, etat, 1, ATTENTE_VERROU, &echec), c.statut);
    const std::string erreurs = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.lire(kCible), c.fichier);
    EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
    if (c.statut == SAUVEGARDE_FAITE) {
      EXPECT_GE(fois, 2);  // the second try's, and a too open lock's replacement
      EXPECT_EQ(erreurs, "");
    } else {
      EXPECT_GT(fois, 2);
      EXPECT_EQ(echec.motif, Motif::remplaceSansVerrou);
      EXPECT_EQ(erreurs, "fopen: Device or resource busy\n");
      EXPECT_EQ(std::string(causeEchec(echec)), e2e::textes::kCauseRemplaceSansVerrou);
    }
  }
}

TEST(Remplacement, AMissingOldFileHasNoTail) {
  DossierTemporaire d;
  EXPECT_TRUE(
      remplacer(kCible, 0600, resteApresDeuxLignes, [](std::FILE* f) { return std::fputs("9 9.00 0\n", f) >= 0; }));
  EXPECT_EQ(d.lire(kCible), "9 9.00 0\n");
}

/* ==== A process killed during a save ==== */

// Runs `enfant` in a child process and returns its wait status.
int dansUnEnfant(const std::function<void()>& enfant) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    enfant();
    _exit(0);
  }
  int etat = 0;
  while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  return etat;
}

TEST(Interruption, KilledBetweenTheWriteAndTheRename) {
  for (const auto& s : sauveurs()) {
    SCOPED_TRACE(s.nom);
    DossierTemporaire d;
    const std::string& ancien = s.ancien;
    d.ecrire(s.fichier, ancien);
    ASSERT_EQ(chmod(s.fichier, 0640), 0);
    const std::string nom = fs::path(s.fichier).filename().string();
    const int etat = dansUnEnfant([&] {
      remplacer(s.fichier, 0666, nullptr, [](std::FILE* f) {
        // The whole new content is written and flushed; then the process dies.
        std::fputs("new content\n", f);
        std::fflush(f);
        fsync(fileno(f));
        std::raise(SIGKILL);
        return true;
      });
    });
    ASSERT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == SIGKILL) << etat;
    EXPECT_EQ(d.lire(s.fichier), ancien);
    // The killed save's own temporary file, "<file>.tmp.XXXXXX", stays.
    std::set<std::string> restes = entrees(d);
    ASSERT_EQ(restes.erase(nom), 1u);
    ASSERT_EQ(restes.size(), 1u);
    const std::string reste = *restes.begin();
    EXPECT_TRUE(reste.starts_with(nom + ".tmp.") && reste.size() == nom.size() + 11) << reste;
    EXPECT_EQ(d.lire("donnee/" + reste), "new content\n");

    // The next save goes through and takes the stale file away.
    std::string erreurs;
    EXPECT_EQ(sauverEnCapturant(s, erreurs), 0);
    EXPECT_EQ(erreurs, "");
    EXPECT_EQ(d.lire(s.fichier), s.attendu);
    EXPECT_EQ(modeDe(s.fichier), s.modeApres(0640));
    EXPECT_EQ(entrees(d), (std::set<std::string>{nom}));
  }
}

// A child saves two contents in turn, without end, and is killed at
// arbitrary moments: each time the file holds one of the two, whole.
TEST(Interruption, KilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  DossierTemporaire d;
  const std::string a = e2e::fois("1 1.00 0\n", 200);
  const std::string b = e2e::fois("2 2.00 1\n", 300);
  d.ecrire(kCible, a);
  unsigned graine = 12345;
  for (int essai = 0; essai < 30; ++essai) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (unsigned i = 0;; ++i) {
        const std::string& contenu = i % 2 == 0 ? b : a;
        remplacer(kCible, 0666, nullptr, [&contenu](std::FILE* f) { return std::fputs(contenu.c_str(), f) >= 0; });
      }
    }
    graine = graine * 1103515245u + 12345u;
    usleep(200 + (graine >> 8) % 3000);
    kill(pid, SIGKILL);
    int etat = 0;
    while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
    }
    const std::string vu = d.lire(kCible);
    ASSERT_TRUE(vu == a || vu == b) << "attempt " << essai << ": " << vu.size() << " bytes";
  }
  // Whatever the last kill left behind, one save puts things in order.
  EXPECT_TRUE(remplacer(kCible, 0666, nullptr, [&a](std::FILE* f) { return std::fputs(a.c_str(), f) >= 0; }));
  EXPECT_EQ(d.lire(kCible), a);
  EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
}

/* ==== The real program, end to end ==== */

const std::string kManagerQuitte = "1\ndrive\n12\n";
const std::string kClientQuitte = "2\n1\n0\n10\n10\n9\n0\n";
const std::string kManagerChangeMdp = "1\ndrive\n11\n0\nnouveau\nnouveau\n4\n";

// Runs in the child before the program starts: a private mount namespace in
// which donnee/ is bound onto itself read-only. Exit 77 if not permitted.
void donneeEnLectureSeule() {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("donnee", "donnee", nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, "donnee", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    _exit(77);
}

// No regular file can grow past 0 bytes; the signal for it is ignored, so a
// write fails with EFBIG, as a full disk makes it fail.
void fichiersDeTailleNulle() {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limite{0, 0};
  if (setrlimit(RLIMIT_FSIZE, &limite) != 0) _exit(77);
}

struct CasPanne {
  const char* nom;
  void (*preparer)();
  std::string entree;
  std::string erreurs;                // standard error, exactly
  std::vector<std::string> sorties;   // texts that must appear on standard output
  std::vector<std::string> absentes;  // texts that must not
};

// Runs each case on the same files and checks that every file is as it was;
// returns the names of the cases whose fault could not be set up here.
std::string verifierPannes(const std::vector<CasPanne>& cas) {
  // Non-canonical layouts, so that any rewrite would show.
  const auto fichiers = e2e::donnees("101 1 1.5 0.95\n102 1.5 1.6 1.29\n", "1 12.5 0\n2 3 1\n", "drive 0");
  std::string nonPrepares;
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    e2e::Options options;
    options.preparer = c.preparer;
    const auto r = e2e::lancer(fichiers, c.entree, options);
    if (r.statut == 77) {
      nonPrepares += std::string(nonPrepares.empty() ? "" : "; ") + c.nom;
      continue;
    }
    EXPECT_EQ(r.statut, 0);
    EXPECT_FALSE(r.delaiDepasse);
    EXPECT_EQ(r.erreurs, c.erreurs);
    for (const auto& t : c.sorties) EXPECT_NE(r.sortie.find(t), std::string::npos) << t;
    for (const auto& t : c.absentes) EXPECT_EQ(r.sortie.find(t), std::string::npos) << t;
    EXPECT_EQ(r.fichiers, fichiers);
    EXPECT_TRUE(r.autres.empty());
  }
  return nonPrepares;
}

// What a failed option 12 writes on standard error for each file: the
// saver's error text (the customer saver's gives the C library's words),
// then the file's line with its cause in French.
std::string echecArticlesOption12(const std::string& raison) {
  return "\n Problème ouverture ficher\n" + e2e::session_responsable::echecSauvegarde("donnee/articles.txt", raison);
}
std::string echecClientsOption12(const std::string& erreur, const std::string& raison) {
  return erreur + e2e::session_responsable::echecSauvegarde("donnee/client.txt", raison);
}
std::string echecsOption12(const std::string& perror, const std::string& raison) {
  return echecArticlesOption12(raison) + echecClientsOption12("fopen: " + perror + "\n", raison);
}

// A failed save at the end of a visit that loses nothing of it: the saver's
// error text, then the cause in French.
std::string rejetClients(const std::string& erreur, const std::string& cause) {
  return erreur + e2e::textes::echecEnregistrement("donnee/client.txt", cause);
}
std::string rejetMdp(const std::string& cause) {
  return "Erreur lors de l'ouverture du fichier.\n" + e2e::textes::echecEnregistrement("donnee/mdp.txt", cause);
}
const std::string kLectureSeule = "disque en lecture seule";
const std::string kTropGrand = "taille de fichier permise dépassée";

TEST(SauvegardeProgramme, AReadOnlyDonneeLeavesEveryFileAsItWas) {
  const std::string nonPrepares = verifierPannes({
      {.nom = "manager option 12",
       .preparer = donneeEnLectureSeule,
       .entree = kManagerQuitte,
       .erreurs = echecsOption12("Read-only file system", "disque en lecture seule"),
       .sorties = {},
       .absentes = {"Sauvegarde des articles effectuée.", "Sauvegarde des clients effectuée.", "Au revoir !\n"}},
      {.nom = "customer visit",
       .preparer = donneeEnLectureSeule,
       .entree = kClientQuitte,
       .erreurs = rejetClients("fopen: Read-only file system\n", kLectureSeule),
       .sorties = {"Payement effectué.\nAu revoir !\n"},
       .absentes = {}},
      {.nom = "password change",
       .preparer = donneeEnLectureSeule,
       .entree = kManagerChangeMdp,
       .erreurs = rejetMdp(kLectureSeule),
       .sorties = {"\t/!/ Erreur lors du changement de mot de passe. /!/\n"},
       .absentes = {"Mot de passe modifié"}},
  });
  // A private mount namespace needs privileges that a container may withhold.
  if (!nonPrepares.empty()) GTEST_SKIP() << "no read-only bind mount allowed here (" << nonPrepares << ")";
}

TEST(SauvegardeProgramme, AFullDiskLeavesEveryFileAsItWas) {
  const std::string nonPrepares = verifierPannes({
      {.nom = "manager option 12",
       .preparer = fichiersDeTailleNulle,
       .entree = kManagerQuitte,
       .erreurs = echecsOption12("File too large", kTropGrand),
       .sorties = {},
       .absentes = {"Sauvegarde des articles effectuée.", "Sauvegarde des clients effectuée.", "Au revoir !\n"}},
      {.nom = "customer visit",
       .preparer = fichiersDeTailleNulle,
       .entree = kClientQuitte,
       .erreurs = rejetClients("fopen: File too large\n", kTropGrand),
       .sorties = {"Au revoir !\n"},
       .absentes = {}},
      {.nom = "password change",
       .preparer = fichiersDeTailleNulle,
       .entree = kManagerChangeMdp,
       .erreurs = rejetMdp(kTropGrand),
       .sorties = {"\t/!/ Erreur lors du changement de mot de passe. /!/\n"},
       .absentes = {"Mot de passe modifié"}},
  });
  if (!nonPrepares.empty()) GTEST_SKIP() << "no file size limit allowed here (" << nonPrepares << ")";
}

// A visit that earned a credit and cannot save it says so in words, asks
// whether to try again, and the end of input ends it there, every file as it
// was.
TEST(SauvegardeProgramme, AVisitWhoseSaveFailsSaysItsKittyIsNotRecorded) {
  const std::string achete = "2\n1\n0\n10\n10\n3\n101\n1\n9\n0\n";
  const std::vector<std::string> question = {e2e::textes::kPaye + e2e::textes::kQuestionReessayer};
  const std::string nonPrepares = verifierPannes({
      {.nom = "read-only donnee",
       .preparer = donneeEnLectureSeule,
       .entree = achete,
       .erreurs = "fopen: Read-only file system\n" + e2e::textes::echecVisite("disque en lecture seule"),
       .sorties = question,
       .absentes = {"Au revoir !\n"}},
      {.nom = "full disk",
       .preparer = fichiersDeTailleNulle,
       .entree = achete,
       .erreurs = "fopen: File too large\n" + e2e::textes::echecVisite(kTropGrand),
       .sorties = question,
       .absentes = {"Au revoir !\n"}},
  });
  if (!nonPrepares.empty()) GTEST_SKIP() << "fault not allowed here (" << nonPrepares << ")";
}

TEST(SauvegardeProgramme, DataFilesThatAreDirectoriesStayDirectories) {
  e2e::Options options;
  options.dossiers = {"donnee/articles.txt", "donnee/client.txt"};
  const auto r = e2e::lancer({{"donnee/mdp.txt", "drive 0"}}, kManagerQuitte, options);
  EXPECT_EQ(r.statut, 0);
  // Both loads fail, then both saves refuse to touch the directories.
  using e2e::textes::kCauseRepertoire;
  using e2e::textes::refusLecture;
  EXPECT_EQ(r.erreurs, "fopen: Is a directory\n" + refusLecture("donnee/articles.txt", kCauseRepertoire) +
                           "fopen: Is a directory\n" + refusLecture("donnee/client.txt", kCauseRepertoire) +
                           echecsOption12("Is a directory", kCauseRepertoire));
  EXPECT_EQ(r.sortie.find("Sauvegarde des"), std::string::npos);
  // The session goes on after the failed saves; the input ends it.
  EXPECT_EQ(r.sortie.find("Au revoir !\n"), std::string::npos);
  EXPECT_TRUE(r.sortie.ends_with("Vous choisissez: ")) << r.sortie;
  EXPECT_EQ(r.fichiers, (e2e::Fichiers{{"donnee/mdp.txt", "drive 0"}}));
  auto autres = r.autres;
  std::sort(autres.begin(), autres.end());
  EXPECT_EQ(autres, (std::vector<std::string>{"donnee/articles.txt/", "donnee/client.txt/"}));
}

// A FIFO, or a device, where a data file should be is refused at once at
// the load (counted as a file that cannot be read) and at the save, named,
// and never opened to block on. The session goes on as when a file cannot
// be read.
void clientsFifo() {
  if (mkfifo("donnee/client.txt", 0666) != 0) _exit(77);
}
void articlesFifo() {
  if (mkfifo("donnee/articles.txt", 0666) != 0) _exit(77);
}
void mdpFifo() {
  if (mkfifo("donnee/mdp.txt", 0666) != 0) _exit(77);
}
void clientsPeripherique() {
  if (symlink("/dev/null", "donnee/client.txt") != 0) _exit(77);
}
void verrouFifo() {
  if (mkfifo("donnee/client.txt.lock", 0666) != 0) _exit(77);
}

/* ==== What is opened is what was looked at ==== */

// The customer file is looked at (a regular file), then opened: in between,
// a FIFO takes its name. Opened without blocking and checked on its
// descriptor, it is found another file than the one looked at; looked at
// again, it is refused as the load refuses a FIFO.
TEST(Course, AFifoPutInPlaceOfTheFileBeforeItsOpeningIsRefused) {
  DossierTemporaire d;
  d.ecrire(kCible, "1 1.00 0\n");
  bool fait = false;
  e2e::CrochetOuverture crochet([&](int, const char* nom, int drapeaux) {
    if (fait || std::string_view(nom) != "client.txt" || (drapeaux & O_PATH) != 0) return;
    fait = unlink(kCible) == 0 && mkfifo(kCible, 0644) == 0;
  });
  int num[TAILLE_MAX], etat[TAILLE_MAX];
  float cagnotte[TAILLE_MAX];
  testing::internal::CaptureStderr();
  const int nb = charger_clients(num, cagnotte, etat, TAILLE_MAX);
  const std::string erreurs = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(fait);
  EXPECT_EQ(nb, -1);
  EXPECT_EQ(erreurs, "fopen: Invalid argument\n" +
                         e2e::textes::refusLecture(kCible, "c'est un tube nommé, pas un fichier ordinaire"));
}

// The lock is looked at (there is none yet), then opened: in between, a
// link to a file outside donnee/ takes its name. The opening does not
// follow it: the save refuses the link by name, and the file it points to
// keeps its mode and its bytes.
TEST(Course, ALinkPutInPlaceOfTheLockBeforeItsOpeningIsRefused) {
  DossierTemporaire d;
  d.ecrire(kCible, "1 1.00 0\n");
  d.ecrire("ailleurs.txt", "le mien\n");
  ASSERT_EQ(chmod("ailleurs.txt", 0644), 0);
  bool fait = false;
  e2e::CrochetOuverture crochet([&](int, const char* nom, int drapeaux) {
    if (fait || std::string_view(nom) != "client.txt.lock" || (drapeaux & O_PATH) != 0) return;
    fait = symlink("../ailleurs.txt", "donnee/client.txt.lock") == 0;
  });
  const int num[] = {1}, etat[] = {0};
  const float cagnotte[] = {2.0f};
  Echec echec;
  testing::internal::CaptureStderr();
  const int r = sauvegarde_clients(num, cagnotte, etat, 1, ATTENTE_VERROU, &echec);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(fait);
  EXPECT_EQ(r, SAUVEGARDE_ECHOUEE);
  EXPECT_STREQ(causeEchec(echec), "le verrou donnee/client.txt.lock est un lien symbolique, pas un fichier ordinaire");
  EXPECT_EQ(d.lire("ailleurs.txt"), "le mien\n");
  EXPECT_EQ(modeDe("ailleurs.txt"), 0644u);
  EXPECT_EQ(d.lire(kCible), "1 1.00 0\n");
}

// Right after the lock's opening, before the save looks at what it opened,
// a fresh empty lock is renamed over its name, as another save does that
// replaces a lock whose rights are too wide: the file opened has no name
// left. The save opens the name again and saves under the lock it names
// now. A name replaced at every opening is given up after a few, the
// file as it was, the cause said: another program replaces the lock.
TEST(Course, ALockReplacedRightAfterItsOpeningIsOpenedAgain) {
  for (const bool toujours : {false, true}) {
    SCOPED_TRACE(toujours ? "at every opening" : "once");
    DossierTemporaire d;
    const Sauveur s = sauveurs()[1];
    d.ecrire(s.fichier, s.ancien);
    const std::string verrou = std::string(s.fichier) + ".lock";
    int remplacements = 0;
    ino_t neuf = 0;
    e2e::CrochetOuverture crochet(nullptr, [&](int, const char* nom, int drapeaux, int resultat) {
      if (resultat < 0 || (drapeaux & O_PATH) != 0 || std::string_view(nom) != "client.txt.lock") return;
      if (!toujours && remplacements > 0) return;
      const int fd = open("donnee/neuf", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      struct stat etat {};
      if (fd < 0 || fstat(fd, &etat) != 0) return;
      close(fd);
      if (rename("donnee/neuf", verrou.c_str()) != 0) return;
      neuf = etat.st_ino;
      ++remplacements;
    });
    std::string erreurs;
    const int r = sauverEnCapturant(s, erreurs);
    if (toujours) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(erreurs, texteErreur(s, EBUSY, e2e::textes::kCauseRemplaceSansVerrou));
      EXPECT_GT(remplacements, 1);
      EXPECT_EQ(d.lire(s.fichier), s.ancien);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(erreurs, "");
      EXPECT_EQ(remplacements, 1);
      EXPECT_EQ(d.lire(s.fichier), s.attendu);
      struct stat etat {};
      ASSERT_EQ(lstat(verrou.c_str(), &etat), 0);
      EXPECT_EQ(etat.st_ino, neuf);
      EXPECT_EQ(etat.st_size, 0);
    }
    EXPECT_EQ(entrees(d), (std::set<std::string>{"client.txt"}));
  }
}

TEST(SauvegardeProgramme, AFifoOrADeviceIsRefusedAtOnce) {
  using namespace e2e::textes;
  const std::string tube = "c'est un tube nommé, pas un fichier ordinaire";
  const std::string fopen = "fopen: Invalid argument\n";
  struct Cas {
    const char* nom;
    void (*preparer)();
    const char* remplace;  // the data file the FIFO or the link stands for, if any
    std::string entree;
    std::string erreurs;
  };
  const std::string peripherique = "/dev/null est un périphérique, pas un fichier ordinaire";
  const std::vector<Cas> cas = {
      {.nom = "customer file, visit",
       .preparer = clientsFifo,
       .remplace = "donnee/client.txt",
       .entree = kClientQuitte,
       .erreurs = fopen + refusLecture("donnee/client.txt", tube) + kErreurAucunClient},
      {.nom = "customer file, manager",
       .preparer = clientsFifo,
       .remplace = "donnee/client.txt",
       .entree = kManagerQuitte,
       .erreurs = fopen + refusLecture("donnee/client.txt", tube) + echecClientsOption12(fopen, tube)},
      {.nom = "article file, manager",
       .preparer = articlesFifo,
       .remplace = "donnee/articles.txt",
       .entree = kManagerQuitte,
       .erreurs = fopen + refusLecture("donnee/articles.txt", tube) + echecArticlesOption12(tube)},
      {.nom = "password file, login",
       .preparer = mdpFifo,
       .remplace = "donnee/mdp.txt",
       .entree = kManagerQuitte,
       .erreurs = refusLecture("donnee/mdp.txt", tube)},
      {.nom = "customer file a link to a device",
       .preparer = clientsPeripherique,
       .remplace = "donnee/client.txt",
       .entree = kManagerQuitte,
       .erreurs = fopen + refusLecture("donnee/client.txt", peripherique) + echecClientsOption12(fopen, peripherique)},
      {.nom = "customer file's lock, visit",
       .preparer = verrouFifo,
       .remplace = nullptr,
       .entree = kClientQuitte,
       .erreurs = rejetClients(fopen, "le verrou donnee/client.txt.lock est un tube nommé, pas un fichier ordinaire")},
  };
  // In the writer's layout: the saves that succeed write the same bytes.
  const auto fichiers = e2e::donnees("\t 101\t  1.00\t 1.50\t 0.95\n", "1 12.50 0\n", "drive 0");
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    e2e::Options options;
    options.preparer = c.preparer;
    auto avant = fichiers;
    if (c.remplace != nullptr) avant.erase(c.remplace);
    const auto r = e2e::lancer(avant, c.entree, options);
    if (r.statut == 77) GTEST_SKIP() << "cannot make a FIFO or a link here";
    EXPECT_FALSE(r.delaiDepasse);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, c.erreurs);
    const bool articles = c.remplace != nullptr && std::string(c.remplace) == "donnee/articles.txt";
    EXPECT_EQ(r.sortie.find(articles ? "Sauvegarde des articles effectuée." : "Sauvegarde des clients effectuée."),
              std::string::npos);
    EXPECT_EQ(r.fichiers, avant);
    EXPECT_EQ(r.autres.size(), 1u);
  }
}

// The words of a lock refused for the bytes it holds.
std::string causeVerrouNonVide(const std::string& verrou) {
  return "le verrou " + verrou +
         " n'est pas un verrou : il contient des données ; regardez ce qu'il contient et déplacez-le ailleurs (un "
         "verrou est un fichier vide, que drive recrée lui-même), puis réessayez";
}

// A file that holds bytes in the place of the customers' lock: the password
// file, renamed there by a member of the shop's group, its rights narrower
// than the lock's (a save would give it the lock's, and the group could
// read it), or a file whose rights are wider than the lock's (a save would
// rename a fresh lock over it, and its bytes would be gone). The save
// refuses it by name before it changes anything: it keeps its owner, mode
// and bytes, and the data files are as they were. Run as root over a data
// file of another account's, a save would have given it that account too.
TEST(SauvegardeProgramme, ALockThatHoldsBytesIsRefusedAndLeftAsItIs) {
  struct Cas {
    const char* nom;
    std::string fichier;  // renamed to the lock's name
    std::string contenu;
    mode_t mode;
  };
  const Cas cas[] = {
      {.nom = "the password file, narrower than a lock",
       .fichier = "donnee/mdp.txt",
       .contenu = "drive 0",
       .mode = 0600},
      {.nom = "a copy of the customer file, wider than a lock",
       .fichier = "donnee/copie.txt",
       .contenu = "1 99.00 0\n",
       .mode = 0666},
  };
  const std::string verrou = "donnee/client.txt.lock";
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DossierTemporaire d({.fichiers = e2e::donnees("\t 101\t  1.00\t 1.50\t 0.95\n", "1 12.50 0\n", "drive 0")});
    const fs::path clients = d.chemin() / "donnee/client.txt", lock = d.chemin() / verrou;
    d.ecrire(c.fichier, c.contenu);
    ASSERT_EQ(chmod((d.chemin() / c.fichier).c_str(), c.mode), 0);
    ASSERT_EQ(chmod(clients.c_str(), 0664), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(clients.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(rename((d.chemin() / c.fichier).c_str(), lock.c_str()), 0);
    struct stat avant {};
    ASSERT_EQ(lstat(lock.c_str(), &avant), 0);
    const e2e::Fichiers donnees = d.contenu().fichiers;

    const auto r = e2e::lancerDans(d.chemin(), kClientQuitte);
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, rejetClients("fopen: Invalid argument\n", causeVerrouNonVide(verrou)));
    EXPECT_EQ(r.fichiers, donnees);
    EXPECT_EQ(r.verrous, (e2e::Fichiers{{verrou, c.contenu}}));
    struct stat apres {};
    ASSERT_EQ(lstat(lock.c_str(), &apres), 0);
    EXPECT_EQ(apres.st_ino, avant.st_ino);
    EXPECT_EQ(apres.st_uid, avant.st_uid);
    EXPECT_EQ(apres.st_gid, avant.st_gid);
    EXPECT_EQ(apres.st_mode & 07777, c.mode);
  }
}

// Whatever the system answers a save, the user reads its cause in French:
// never the C library's English words, not even for an errno no save was
// seen to meet (a client of a shared directory creating the lock at the
// same moment as another, EEXIST, was one).
TEST(RaisonEchec, EveryCauseIsSaidInFrench) {
  for (int erreur = 1; erreur < 134; ++erreur) {
    SCOPED_TRACE(std::strerror(erreur));
    const std::string raison = raisonEchec(erreur).texte;
    EXPECT_NE(raison, std::strerror(erreur));
    EXPECT_FALSE(raison.empty());
  }
  EXPECT_STREQ(raisonEchec(EEXIST), "un autre client a créé le fichier au même moment");
  EXPECT_STREQ(raisonEchec(4000), "erreur inattendue du système (code 4000)");
}

}  // namespace
