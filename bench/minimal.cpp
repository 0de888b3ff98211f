// The least a safe save must do, as a baseline for the program's saves:
//
//   drive_bench_minimal
//
// reads the names of files (relative to the working directory, one a line)
// from standard input up to its end, then saves each in turn: an fcntl write
// lock on "<file>.lock" beside it, the file read, a temporary file beside it
// written with what was read, fsync, rename over the file, fsync of the
// directory, unlock; every name under the lock taken in the directory,
// opened before it. It waits for the lock as the program does, trying again
// after pauses that grow to 10 ms (50 ms on a network file system), each
// drawn between half and one and a half times its length, and gives up
// after 10 seconds. A save that fails says so on standard error in the
// program's words ("Enregistrement de <file> impossible : <cause>."), and
// the exit status is then 1. Standard input is read before any work, so
// that a runner can hold it there (it sleeps in read(2)) and let many go at
// one instant.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kPausesMs[] = {1, 2, 5, 10};
constexpr int kPausesReseauMs[] = {1, 2, 5, 10, 20, 50};
constexpr std::int64_t kAttenteNs = 10'000'000'000;
constexpr long kFuse = 0x65735546;  // FUSE_SUPER_MAGIC, absent from linux/magic.h
constexpr long kCeph = 0x00c36400;

std::int64_t maintenantNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

bool surReseau(const std::string& dossier) {
  struct statfs s {};
  if (statfs(dossier.c_str(), &s) != 0) return false;
  const long type = static_cast<long>(s.f_type);
  return type == kFuse || type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kCeph ||
         type == static_cast<long>(0xFF534D42) || type == static_cast<long>(0xFE534D42);
}

// A failed save: its words, and errno for the exit.
struct Echec {
  int erreur = 0;
  const char* etape = "";
};

bool echouer(Echec& e, const char* etape) {
  e.erreur = errno;
  e.etape = etape;
  return false;
}

// Takes the write lock on `fd`, trying again after drawn pauses, for 10 s at
// most.
bool verrouiller(int fd, bool reseau, std::uint64_t& graine, Echec& e) {
  const std::int64_t limite = maintenantNs() + kAttenteNs;
  for (std::size_t essai = 0;; ++essai) {
    struct flock v {};
    v.l_type = F_WRLCK;
    v.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &v) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return echouer(e, "verrou");
    const std::int64_t reste = limite - maintenantNs();
    if (reste <= 0) {
      errno = EAGAIN;
      return echouer(e, "verrou");
    }
    const int ms = reseau ? kPausesReseauMs[std::min(essai, std::size(kPausesReseauMs) - 1)]
                          : kPausesMs[std::min(essai, std::size(kPausesMs) - 1)];
    graine = graine * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::int64_t moyenne = std::int64_t{ms} * 1'000'000;
    const std::int64_t pause = moyenne / 2 + static_cast<std::int64_t>((graine >> 33) % moyenne);
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(pause, reste)));
  }
}

bool ecrireTout(int fd, const std::string& texte) {
  for (std::size_t fait = 0; fait < texte.size();) {
    const ssize_t n = write(fd, texte.data() + fait, texte.size() - fait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    fait += static_cast<std::size_t>(n);
  }
  return true;
}

// Everything under the lock: read, temporary file written and synced,
// renamed over, directory synced; every name taken in `dossier`, the file's
// directory, opened before the lock.
bool remplacer(int dossier, const std::string& nom, Echec& e) {
  const int fd = openat(dossier, nom.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return echouer(e, "lecture");
  std::string contenu;
  char bloc[1 << 16];
  ssize_t n;
  while ((n = read(fd, bloc, sizeof bloc)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      echouer(e, "lecture");
      close(fd);
      return false;
    }
    contenu.append(bloc, static_cast<std::size_t>(n));
  }
  close(fd);
  const std::string temporaire = nom + "." + std::to_string(getpid()) + ".tmp";
  const int t = openat(dossier, temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (t < 0) return echouer(e, "fichier temporaire");
  const bool ecrit = ecrireTout(t, contenu) && fsync(t) == 0;
  if (!ecrit) echouer(e, "écriture");
  if (close(t) != 0 && ecrit) echouer(e, "écriture");
  if (e.erreur == 0 && renameat(dossier, temporaire.c_str(), dossier, nom.c_str()) != 0) echouer(e, "remplacement");
  if (e.erreur != 0) {
    unlinkat(dossier, temporaire.c_str(), 0);
    return false;
  }
  if (fsync(dossier) != 0) return echouer(e, "répertoire");
  return true;
}

bool enregistrer(const std::string& chemin, std::uint64_t& graine, Echec& e) {
  const std::size_t barre = chemin.rfind('/');
  const std::string dossier = barre == std::string::npos ? "." : chemin.substr(0, barre + 1);
  const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
  const int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return echouer(e, "répertoire");
  // Over a network file system, clients that create the lock file at one
  // instant can be told that it exists: it is there to open, then.
  int verrou = -1;
  for (int essai = 0; verrou < 0 && essai < 10; ++essai) {
    verrou = openat(d, (nom + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (verrou < 0 && errno != EEXIST) break;
  }
  bool fait = false;
  if (verrou < 0)
    echouer(e, "verrou");
  else if (verrouiller(verrou, surReseau(dossier), graine, e))
    fait = remplacer(d, nom, e);
  if (verrou >= 0) close(verrou);  // closing the lock file releases the lock
  close(d);
  return fait;
}

}  // namespace

int main() {
  std::string entree;
  char bloc[4096];
  ssize_t n;
  while ((n = read(0, bloc, sizeof bloc)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    entree.append(bloc, static_cast<std::size_t>(n));
  }
  std::uint64_t graine =
      static_cast<std::uint64_t>(maintenantNs()) ^ (std::uint64_t{static_cast<unsigned>(getpid())} << 32);
  int statut = 0;
  for (std::size_t p = 0; p < entree.size();) {
    const std::size_t q = std::min(entree.find('\n', p), entree.size());
    const std::string chemin = entree.substr(p, q - p);
    p = q + 1;
    if (chemin.empty()) continue;
    Echec e;
    if (enregistrer(chemin, graine, e)) continue;
    const char* cause = e.erreur == EAGAIN ? "une autre session l'enregistre" : std::strerror(e.erreur);
    std::fprintf(stderr, "Enregistrement de %s impossible : %s (%s).\n", chemin.c_str(), cause, e.etape);
    statut = 1;
  }
  std::puts("Au revoir !");
  return statut;
}
