// A save is durable: the real program, watched by strace, syncs each
// temporary file after its last write and before the rename that puts it in
// place, then syncs the directory after the rename (the one the file is
// replaced in, a link's target's), so that a power cut at any instant leaves
// the old file or the whole new one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/dossier.hpp"
#include "support/session.hpp"

namespace {

// One system call of the trace: its name, its first argument as written
// (a descriptor, or a quoted path), its whole text, and its result.
struct Appel {
  std::string nom, premier, texte;
  long resultat = -1;
};

// A line reads "PID name(first, ...)   = result", strace -f's layout; lines
// of calls cut in two ("<unfinished ...>", "<... resumed>") are left out,
// since no save step here is ever interrupted.
std::vector<Appel> lireTrace(const std::string& chemin) {
  std::vector<Appel> appels;
  std::ifstream f(chemin);
  for (std::string l; std::getline(f, l);) {
    const std::size_t debut = l.find_first_not_of("0123456789 ");
    const std::size_t parenthese = l.find('(', debut);
    const std::size_t egal = l.rfind(" = ");
    if (debut == std::string::npos || parenthese == std::string::npos || egal == std::string::npos) continue;
    const std::size_t finPremier = l.find_first_of(",)", parenthese);
    Appel a;
    a.nom = l.substr(debut, parenthese - debut);
    a.premier = l.substr(parenthese + 1, finPremier - parenthese - 1);
    a.texte = l;
    a.resultat = std::strtol(l.c_str() + egal + 3, nullptr, 10);
    appels.push_back(a);
  }
  return appels;
}

bool contient(const std::string& texte, const std::string& morceau) { return texte.find(morceau) != std::string::npos; }

// Where, in the trace, one save of a file did each of its steps; -1 for a
// step not seen.
struct Etapes {
  int derniereEcriture = -1, syncFichier = -1, renommage = -1, syncDossier = -1;
};

// A descriptor as strace -y writes it, "7</tmp/x/donnee>", names `chemin`.
bool nomme(const std::string& descripteur, const std::string& chemin) {
  return descripteur.ends_with("<" + chemin + ">");
}

// The steps of the save of the file at the absolute path `reel`: each save
// writes a temporary file of its own, "<file>.tmp.XXXXXX", beside it.
Etapes etapesDe(const std::vector<Appel>& appels, const std::filesystem::path& reel) {
  Etapes e;
  const std::string dossier = reel.parent_path().string();
  const std::string temporaire = (dossier == "/" ? "" : dossier) + "/" + reel.filename().string() + ".tmp.";
  const std::string nomTemporaire = '"' + reel.filename().string() + ".tmp.";
  const auto estTemporaire = [&](const std::string& premier) { return contient(premier, "<" + temporaire); };
  for (int i = 0; i < static_cast<int>(appels.size()); ++i) {
    const Appel& a = appels[static_cast<std::size_t>(i)];
    const std::string& nom = a.nom;
    const bool sync = nom == "fsync" || nom == "fdatasync";
    if ((nom == "write" || nom == "pwrite64") && estTemporaire(a.premier)) {
      e.derniereEcriture = i;
    } else if (sync && estTemporaire(a.premier)) {
      e.syncFichier = i;
    } else if (nom.starts_with("rename") && contient(a.texte, nomTemporaire) && a.resultat == 0) {
      e.renommage = i;
    } else if (sync && e.renommage >= 0 && e.syncDossier < 0 && nomme(a.premier, dossier)) {
      e.syncDossier = i;
    }
  }
  return e;
}

bool straceManque() { return std::system("strace -V > /dev/null 2>&1") != 0; }

// Runs the program on `entree` in `d`, traced (strace -f -y: every
// descriptor with the path it names). Returns false, with `pourquoi`, when
// a container refuses strace its ptrace.
bool tracer(const e2e::DossierTemporaire& d, const std::string& entree, std::vector<Appel>& appels,
            std::string& pourquoi) {
  d.ecrire("entree", entree);
  // LeakSanitizer cannot run under a tracer: a sanitized program is traced
  // without it.
  const std::string commande = "cd '" + d.chemin().string() +
                               "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o trace "
                               "-e trace=open,openat,write,pwrite64,fsync,fdatasync,close,rename,renameat,renameat2 '" +
                               e2e::programme() + "' < entree > sortie 2> erreurs";
  const int statut = std::system(commande.c_str());
  if (statut != 0 && contient(d.lire("erreurs"), "PTRACE")) {
    pourquoi = d.lire("erreurs");
    return false;
  }
  EXPECT_EQ(statut, 0) << d.lire("erreurs");
  EXPECT_EQ(d.lire("erreurs"), "");
  appels = lireTrace((d.chemin() / "trace").string());
  return true;
}

// The save of the file at `reel` synced its temporary file after its last
// write, renamed it then, and synced the directory that holds it after.
void verifierSave(const std::vector<Appel>& appels, const std::filesystem::path& reel) {
  SCOPED_TRACE(reel.string());
  const Etapes e = etapesDe(appels, reel);
  ASSERT_GE(e.derniereEcriture, 0) << "no write of the temporary file";
  EXPECT_GT(e.syncFichier, e.derniereEcriture) << "the temporary file is not synced after its last write";
  EXPECT_GT(e.renommage, e.syncFichier) << "the rename does not come after the sync";
  EXPECT_GT(e.syncDossier, e.renommage) << "the directory " << reel.parent_path() << " is not synced after the rename";
}

struct CasDurable {
  const char* nom;
  std::string entree;
  std::vector<std::string> fichiers;  // the files the session saves
};
void PrintTo(const CasDurable& c, std::ostream* os) { *os << c.nom; }

class Durabilite : public testing::TestWithParam<CasDurable> {};

const std::string kVisite = "2\n1\n0\n100\n100\n3\n101\n2\n9\n0\n";

void ecrireDonnees(const e2e::DossierTemporaire& d) {
  d.ecrire("donnee/articles.txt", "\t 101\t  1.00\t 1.50\t 0.95\n");
  d.ecrire("donnee/client.txt", "1 12.50 0\n2 3.40 0\n");
  d.ecrire("donnee/mdp.txt", "drive 0");
}

TEST_P(Durabilite, EachSaveIsSyncedBeforeAndAfterItsRename) {
  const CasDurable& c = GetParam();
  if (straceManque()) GTEST_SKIP() << "strace is not installed";
  e2e::DossierTemporaire d;
  ecrireDonnees(d);
  std::vector<Appel> appels;
  std::string pourquoi;
  if (!tracer(d, c.entree, appels, pourquoi)) GTEST_SKIP() << pourquoi;
  const std::filesystem::path ici = std::filesystem::canonical(d.chemin());
  for (const std::string& fichier : c.fichiers) verifierSave(appels, ici / fichier);
}

INSTANTIATE_TEST_SUITE_P(
    Sauvegardes, Durabilite,
    testing::Values(CasDurable{.nom = "ManagerQuits",
                               .entree = "1\ndrive\n12\n",
                               .fichiers = {"donnee/articles.txt", "donnee/client.txt"}},
                    CasDurable{.nom = "CustomerVisit", .entree = kVisite, .fichiers = {"donnee/client.txt"}},
                    CasDurable{.nom = "PasswordChange",
                               .entree = "1\ndrive\n11\n0\nneuf\nneuf\n2\n",
                               .fichiers = {"donnee/mdp.txt"}}),
    [](const testing::TestParamInfo<CasDurable>& i) { return std::string(i.param.nom); });

// Through a link, the directory synced is the one the file is replaced in,
// its target's, not the link's; a file directly under / syncs /.
TEST(Durabilite, TheDirectorySyncedIsTheReplacedFilesOwn) {
  if (straceManque()) GTEST_SKIP() << "strace is not installed";
  e2e::DossierTemporaire d;
  ecrireDonnees(d);
  const std::filesystem::path ici = std::filesystem::canonical(d.chemin());
  const std::filesystem::path partage = ici / "partage" / "client.txt";
  std::filesystem::create_directory(ici / "partage");
  std::filesystem::rename(ici / "donnee/client.txt", partage);
  std::filesystem::create_symlink("../partage/client.txt", ici / "donnee/client.txt");
  std::vector<Appel> appels;
  std::string pourquoi;
  if (!tracer(d, kVisite, appels, pourquoi)) GTEST_SKIP() << pourquoi;
  verifierSave(appels, partage);
  EXPECT_EQ(d.lire("partage/client.txt"), "1 12.69 0\n2 3.40 0\n");

  if (geteuid() != 0) GTEST_SKIP() << "only root may write a file directly under /";
  const std::filesystem::path racine = "/drive-durabilite-" + std::to_string(getpid()) + ".txt";
  std::filesystem::copy_file(partage, racine);
  std::filesystem::remove(ici / "donnee/client.txt");
  std::filesystem::create_symlink(racine, ici / "donnee/client.txt");
  const bool trace = tracer(d, kVisite, appels, pourquoi);
  const std::string apres = e2e::lireFichier(racine);
  std::filesystem::remove(racine);
  for (const auto& e : std::filesystem::directory_iterator("/"))
    if (e.path().filename().string().starts_with(racine.filename().string() + "."))
      std::filesystem::remove(e.path());  // its lock
  ASSERT_TRUE(trace) << pourquoi;
  verifierSave(appels, racine);
  EXPECT_EQ(apres, "1 12.88 0\n2 3.40 0\n");
}

}  // namespace
