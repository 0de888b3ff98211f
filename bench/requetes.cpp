#include "requetes.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace banc {

namespace {

// The output of a command (its standard error discarded), or nothing when
// it cannot run or fails.
bool commande(const std::string& ligne, std::string& sortie) {
  sortie.clear();
  std::FILE* f = popen((ligne + " 2>/dev/null").c_str(), "r");
  if (f == nullptr) return false;
  char bloc[4096];
  std::size_t n;
  while ((n = std::fread(bloc, 1, sizeof bloc, f)) > 0) sortie.append(bloc, n);
  return pclose(f) == 0;
}

std::string gluster(const std::string& volume, const std::string& action) {
  return "gluster --mode=script volume profile '" + volume + "' " + action;
}

// The calls of each operation in the interval that `gluster volume profile
// VOLUME info incremental` reports, summed over the bricks: its table rows
// end with the number of calls and the operation's name in capitals.
std::map<std::string, long> intervalle(const std::string& volume, bool& lu) {
  std::map<std::string, long> appels;
  std::string sortie;
  lu = commande(gluster(volume, "info incremental"), sortie);
  std::istringstream lignes(sortie);
  bool dansIntervalle = false;
  for (std::string ligne; std::getline(lignes, ligne);) {
    if (ligne.find("Cumulative Stats") != std::string::npos) dansIntervalle = false;
    if (ligne.find("Interval") != std::string::npos && ligne.find("Stats") != std::string::npos) dansIntervalle = true;
    if (!dansIntervalle) continue;
    std::istringstream mots(ligne);
    std::vector<std::string> m;
    for (std::string mot; mots >> mot;) m.push_back(mot);
    if (m.size() < 5) continue;
    const std::string& op = m.back();
    const std::string& n = m[m.size() - 2];
    bool capitales = !op.empty(), chiffres = !n.empty();
    for (const char c : op) capitales = capitales && c >= 'A' && c <= 'Z';
    for (const char c : n) chiffres = chiffres && c >= '0' && c <= '9';
    if (capitales && chiffres) appels[op] += std::stol(n);
  }
  return appels;
}

std::string cheminFd(pid_t pid, std::uint64_t fd) {
  char lien[4096];
  const std::string proc = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(proc.c_str(), lien, sizeof lien - 1);
  return n < 0 ? std::string() : std::string(lien, static_cast<std::size_t>(n));
}

bool estVerrou(pid_t pid, std::uint64_t fd) { return cheminFd(pid, fd).ends_with(".lock"); }

// The l_type of the struct flock at `adresse` in the traced process.
int typeVerrou(pid_t pid, std::uint64_t adresse) {
  struct flock v {};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the traced process, only handed to the kernel
  iovec local{&v, sizeof v}, distant{reinterpret_cast<void*>(adresse), sizeof v};
  if (process_vm_readv(pid, &local, 1, &distant, 1, 0) != static_cast<ssize_t>(sizeof v)) return -1;
  return v.l_type;
}

bool poseVerrou(std::uint64_t commande) {
  return commande == F_SETLK || commande == F_SETLKW || commande == F_OFD_SETLK || commande == F_OFD_SETLKW;
}

// The traced child: `entree` on a pipe as standard input, its outputs
// discarded, stopped at its exec for the tracer.
pid_t lancer(const std::string& programme, const std::filesystem::path& dossier, const std::string& entree,
             std::string& incident) {
  int p[2];
  if (pipe(p) != 0) {
    incident = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  if (entree.size() > 60000 || write(p[1], entree.data(), entree.size()) != static_cast<ssize_t>(entree.size())) {
    incident = "the session's input does not fit in a pipe";
    close(p[0]);
    close(p[1]);
    return -1;
  }
  close(p[1]);
  const pid_t pid = fork();
  if (pid < 0) {
    incident = std::string("fork: ") + std::strerror(errno);
    close(p[0]);
    return -1;
  }
  if (pid == 0) {
    const int nul = open("/dev/null", O_WRONLY);
    if (nul < 0 || chdir(dossier.c_str()) != 0 || dup2(p[0], 0) < 0 || dup2(nul, 1) < 0 || dup2(nul, 2) < 0) _exit(126);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    // A sanitized build's leak check does not run under a tracer: it would
    // fail the session at its end.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execl(programme.c_str(), programme.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(p[0]);
  return pid;
}

}  // namespace

SousVerrou mesurerSousVerrou(const std::string& programme, const std::filesystem::path& dossier,
                             const std::string& entree, const std::string& volume) {
  SousVerrou r;
  std::string sortie;
  if (!volume.empty()) {
    commande(gluster(volume, "start"), sortie);  // fails when already started: the counts are intervals anyway
    r.requetes = 0;
  }
  const pid_t pid = lancer(programme, dossier, entree, r.incident);
  if (pid < 0) return r;
  int statut = 0;
  if (waitpid(pid, &statut, 0) != pid || !WIFSTOPPED(statut)) {
    r.indisponible = WIFEXITED(statut) && WEXITSTATUS(statut) == 125;
    r.incident = r.indisponible ? "ptrace is not allowed here" : "the traced program did not start";
    return r;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);

  std::set<std::uint64_t> tenus;  // the lock files held, by descriptor
  std::uint64_t entreeNr = 0, entreeFd = 0;
  bool prise = false, lacher = false;  // what the call being made would do to the lock
  int signal = 0;
  auto debut = [&] {
    bool lu = false;
    intervalle(volume, lu);
    if (!lu) r.incident = "gluster volume profile " + volume + " cannot be read";
  };
  auto fin = [&] {
    bool lu = false;
    for (const auto& [op, n] : intervalle(volume, lu)) {
      r.parType[op] += n;
      r.requetes += n;
    }
    if (!lu) r.incident = "gluster volume profile " + volume + " cannot be read";
  };
  for (;;) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes the signal to deliver in its pointer argument
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) break;
    signal = 0;
    if (waitpid(pid, &statut, 0) != pid || WIFEXITED(statut) || WIFSIGNALED(statut)) break;
    if (WSTOPSIG(statut) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(statut) == SIGTRAP ? 0 : WSTOPSIG(statut);
      continue;
    }
    __ptrace_syscall_info info{};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes the buffer's size in its pointer argument
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
      r.indisponible = true;
      r.incident = "PTRACE_GET_SYSCALL_INFO is not available";
      break;
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      entreeNr = info.entry.nr;
      entreeFd = info.entry.args[0];
      prise = lacher = false;
      if (!tenus.empty()) ++r.appels;
      if (entreeNr == SYS_fcntl && poseVerrou(info.entry.args[1])) {
        const int type = typeVerrou(pid, info.entry.args[2]);
        prise = type == F_WRLCK && estVerrou(pid, entreeFd);
        lacher = type == F_UNLCK && tenus.count(entreeFd) != 0;
      } else if (entreeNr == SYS_close) {
        lacher = tenus.count(entreeFd) != 0;
      }
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      if (prise && info.exit.rval == 0) {
        if (tenus.empty()) {
          ++r.prises;
          if (!volume.empty()) debut();
        }
        tenus.insert(entreeFd);
      } else if (lacher) {
        tenus.erase(entreeFd);
        if (tenus.empty() && !volume.empty()) fin();
      }
      prise = lacher = false;
    }
  }
  if (!WIFEXITED(statut) && !WIFSIGNALED(statut)) {
    kill(pid, SIGKILL);
    waitpid(pid, &statut, 0);
  }
  if (!tenus.empty() && !volume.empty()) fin();  // let go as the process ended
  if (!volume.empty()) commande(gluster(volume, "stop"), sortie);
  if (r.incident.empty() && (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0))
    r.incident = "the traced session ended with " + (WIFEXITED(statut) ? "status " + std::to_string(WEXITSTATUS(statut))
                                                                       : "signal " + std::to_string(WTERMSIG(statut)));
  if (r.incident.empty() && r.prises == 0) r.incident = "no lock was taken";
  return r;
}

}  // namespace banc
