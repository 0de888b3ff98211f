// A save is durable: the real program, watched by strace, syncs each
// temporary file after its last write and before the rename that puts it in
// place, then syncs the directory after the rename, so that a power cut at
// any instant leaves the old file or the whole new one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Where, in the trace, one save of `fichier` ("donnee/client.txt") did
// each of its steps; -1 for a step not seen.
struct Etapes {
  int derniereEcriture = -1, syncFichier = -1, renommage = -1, syncDossier = -1;
};

// A path as strace writes it, between double quotes.
std::string citation(const std::string& chemin) { return std::string(1, '"').append(chemin).append(1, '"'); }

Etapes etapesDe(const std::vector<Appel>& appels, const std::string& fichier) {
  Etapes e;
  const std::string temporaire = citation(fichier + ".tmp");
  const std::string dossier = citation(std::filesystem::path(fichier).parent_path().string());
  long fd = -1, fdDossier = -1;
  for (int i = 0; i < static_cast<int>(appels.size()); ++i) {
    const Appel& a = appels[static_cast<std::size_t>(i)];
    const std::string& nom = a.nom;
    if ((nom == "openat" || nom == "open") && contient(a.texte, temporaire) && a.resultat >= 0) {
      fd = a.resultat;
    } else if (fd >= 0 && a.premier == std::to_string(fd) && (nom == "write" || nom == "pwrite64")) {
      e.derniereEcriture = i;
    } else if (fd >= 0 && a.premier == std::to_string(fd) && (nom == "fsync" || nom == "fdatasync")) {
      e.syncFichier = i;
    } else if (fd >= 0 && a.premier == std::to_string(fd) && nom == "close") {
      fd = -1;
    } else if (nom.starts_with("rename") && contient(a.texte, temporaire) && a.resultat == 0) {
      e.renommage = i;
    } else if (e.renommage >= 0 && (nom == "openat" || nom == "open") && contient(a.texte, dossier) &&
               contient(a.texte, "O_DIRECTORY") && a.resultat >= 0) {
      fdDossier = a.resultat;
    } else if (fdDossier >= 0 && a.premier == std::to_string(fdDossier) && (nom == "fsync" || nom == "fdatasync")) {
      e.syncDossier = i;
      fdDossier = -1;
    }
  }
  return e;
}

struct CasDurable {
  const char* nom;
  std::string entree;
  std::vector<std::string> fichiers;  // the files the session saves
};
void PrintTo(const CasDurable& c, std::ostream* os) { *os << c.nom; }

class Durabilite : public testing::TestWithParam<CasDurable> {};

TEST_P(Durabilite, EachSaveIsSyncedBeforeAndAfterItsRename) {
  const CasDurable& c = GetParam();
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  e2e::DossierTemporaire d;
  d.ecrire("donnee/articles.txt", "\t 101\t  1.00\t 1.50\t 0.95\n");
  d.ecrire("donnee/client.txt", "1 12.50 0\n2 3.40 0\n");
  d.ecrire("donnee/mdp.txt", "drive 0");
  d.ecrire("entree", c.entree);
  // LeakSanitizer cannot run under a tracer: a sanitized program is traced
  // without it.
  const std::string commande =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace "
      "-e trace=open,openat,write,pwrite64,fsync,fdatasync,close,rename,renameat,renameat2 '" +
      e2e::programme() + "' < entree > sortie 2> erreurs";
  const int statut = std::system(commande.c_str());
  // A container may refuse strace its ptrace.
  if (statut != 0 && contient(d.lire("erreurs"), "PTRACE")) GTEST_SKIP() << d.lire("erreurs");
  ASSERT_EQ(statut, 0) << d.lire("erreurs");
  ASSERT_EQ(d.lire("erreurs"), "");
  const std::vector<Appel> appels = lireTrace((d.chemin() / "trace").string());
  for (const std::string& fichier : c.fichiers) {
    SCOPED_TRACE(fichier);
    const Etapes e = etapesDe(appels, fichier);
    ASSERT_GE(e.derniereEcriture, 0) << "no write of the temporary file";
    EXPECT_GT(e.syncFichier, e.derniereEcriture) << "the temporary file is not synced after its last write";
    EXPECT_GT(e.renommage, e.syncFichier) << "the rename does not come after the sync";
    EXPECT_GT(e.syncDossier, e.renommage) << "the directory is not synced after the rename";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sauvegardes, Durabilite,
    testing::Values(CasDurable{"ManagerQuits", "1\ndrive\n12\n", {"donnee/articles.txt", "donnee/client.txt"}},
                    CasDurable{"CustomerVisit", "2\n1\n0\n100\n100\n3\n101\n2\n9\n0\n", {"donnee/client.txt"}},
                    CasDurable{"PasswordChange", "1\ndrive\n11\n0\nneuf\nneuf\n2\n", {"donnee/mdp.txt"}}),
    [](const testing::TestParamInfo<CasDurable>& i) { return std::string(i.param.nom); });

}  // namespace
