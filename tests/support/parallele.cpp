#include "support/parallele.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

namespace {

void fermer(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Where a process sleeps: the number of the system call and its first
// argument, from /proc/PID/syscall ("0 0x0 ..." for read(2) on descriptor
// 0). False when it is on a processor ("running"), gone, or unreadable.
bool appelEnCours(pid_t pid, long& numero, unsigned long long& premier) {
  char chemin[64];
  std::snprintf(chemin, sizeof chemin, "/proc/%d/syscall", static_cast<int>(pid));
  const int fd = open(chemin, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char texte[256];
  const ssize_t n = read(fd, texte, sizeof texte - 1);
  close(fd);
  if (n <= 0) return false;
  texte[n] = '\0';
  char* fin = nullptr;
  numero = std::strtol(texte, &fin, 10);
  if (fin == texte || *fin != ' ') return false;  // "running", or a task in no system call
  premier = std::strtoull(fin + 1, nullptr, 16);
  return true;
}

Horloge::time_point dans(double secondes) {
  return Horloge::now() + std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(secondes));
}

std::string texteIssue(const Issue& s) {
  if (s.delaiDepasse) return "killed after its time ran out";
  if (s.signal != 0) return "killed by signal " + std::to_string(s.signal);
  return "exited with status " + std::to_string(s.statut);
}

}  // namespace

/* ==== A group of sessions ==== */

struct Groupe::Session {
  pid_t pid = -1;
  int entree = -1, sortie = -1, erreurs = -1;  // the parent's ends of the pipes
  std::string aEcrire;                         // everything given so far
  std::size_t ecrit = 0;                       // how much of it the pipe has taken
  bool fermerApres = false;                    // close standard input once all is written
  Issue issue;

  bool toutEcrit() const { return ecrit == aEcrire.size(); }

  // Writes what the pipe takes now; closes it when asked and done.
  void ecrire() {
    if (entree < 0) return;
    if (!toutEcrit()) {
      const ssize_t w = write(entree, aEcrire.data() + ecrit, aEcrire.size() - ecrit);
      if (w > 0)
        ecrit += static_cast<std::size_t>(w);
      else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        ecrit = aEcrire.size();  // the reader is gone: nothing more can be given
        fermer(entree);
        return;
      }
    }
    if (toutEcrit() && fermerApres) fermer(entree);
  }

  // Reads what one output pipe holds now; true when it reached its end.
  static bool lire(int& fd, std::string& cible) {
    char bloc[65536];
    for (;;) {
      const ssize_t n = read(fd, bloc, sizeof bloc);
      if (n > 0) {
        cible.append(bloc, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof bloc) return false;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
      fermer(fd);
      return true;
    }
  }

  void lireSorties() {
    if (sortie >= 0) lire(sortie, issue.sortie);
    if (erreurs >= 0) lire(erreurs, issue.erreurs);
  }

  // Records a reaped process's end and takes the rest of its outputs.
  void terminer(int etat) {
    issue.finie = true;
    issue.fin = Horloge::now();
    if (WIFEXITED(etat)) issue.statut = WEXITSTATUS(etat);
    if (WIFSIGNALED(etat)) issue.signal = WTERMSIG(etat);
    // Whatever it wrote is in the pipes by now; a copy of a write end held
    // elsewhere must not make this wait, hence non-blocking reads.
    lireSorties();
    fermer(entree);
    fermer(sortie);
    fermer(erreurs);
  }

  // Reaps the process if it has ended.
  bool reaper() {
    if (issue.finie) return true;
    int etat = 0;
    const pid_t r = waitpid(pid, &etat, WNOHANG);
    if (r == pid) terminer(etat);
    return issue.finie;
  }

  void tuer(bool delai) {
    if (issue.finie) return;
    kill(pid, SIGKILL);
    int etat = 0;
    while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
    }
    terminer(etat);
    issue.delaiDepasse = delai;
  }
};

Groupe::Groupe(OptionsGroupe options) : options_(std::move(options)) {
  // A write to a session that has ended must fail, not end the caller.
  std::signal(SIGPIPE, SIG_IGN);
  if (options_.programme.empty()) options_.programme = programme();
  environnement_ = environnement(options_.environnement);
}

Groupe::~Groupe() {
  for (const auto& s : sessions_) s->tuer(false);
}

std::size_t Groupe::lancer(const fs::path& dossier, const std::string& debut, const std::vector<int>& fermes) {
  std::vector<char*> envp;
  for (auto& v : environnement_) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string& prog = options_.programme;
  std::vector<char*> argv{const_cast<char*>(prog.c_str())};
  for (const auto& a : options_.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pin[2], pout[2], perr[2];
  if (pipe2(pin, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(pout, O_CLOEXEC) != 0 || pipe2(perr, O_CLOEXEC) != 0) {
    close(pin[0]);
    close(pin[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    for (const int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    if (const auto& c = options_.compte;
        c && (setgroups(c->groupes.size(), c->groupes.data()) != 0 || setgid(c->gid) != 0 || setuid(c->uid) != 0))
      _exit(125);
    if (chdir(dossier.c_str()) != 0) _exit(126);
    dup2(pin[0], 0);
    dup2(pout[1], 1);
    dup2(perr[1], 2);
    for (const int fd : fermes) close(fd);
    execve(prog.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(pin[0]);
  close(pout[1]);
  close(perr[1]);
  auto s = std::make_unique<Session>();
  s->pid = pid;
  s->entree = pin[1];
  s->sortie = pout[0];
  s->erreurs = perr[0];
  for (const int fd : {s->entree, s->sortie, s->erreurs}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  s->aEcrire = debut;
  sessions_.push_back(std::move(s));
  return sessions_.size() - 1;
}

const Issue& Groupe::issue(std::size_t i) const { return sessions_.at(i)->issue; }
pid_t Groupe::pid(std::size_t i) const { return sessions_.at(i)->pid; }

std::vector<std::size_t> Groupe::toutes(const std::vector<std::size_t>& quelles) const {
  if (!quelles.empty()) return quelles;
  std::vector<std::size_t> v;
  for (std::size_t i = 0; i < sessions_.size(); ++i) v.push_back(i);
  return v;
}

// Everything given has left the pipe, and the process sleeps in a read(2)
// on descriptor 0. A reader that a write has just woken still shows its old
// read until it runs, but the bytes are then still in the pipe; once the
// pipe is empty, the program reads again only with its own input buffer
// empty too: it has consumed it all.
bool Groupe::estEnLecture(std::size_t i) {
  Session& s = *sessions_[i];
  long numero = -1;
  unsigned long long fd = 1;
  int enAttente = 1;
  return !s.issue.finie && s.toutEcrit() &&
         (s.entree < 0 || (ioctl(s.entree, FIONREAD, &enAttente) == 0 && enAttente == 0)) &&
         appelEnCours(s.pid, numero, fd) && numero == SYS_read && fd == 0;
}

bool Groupe::estFinie(std::size_t i) { return sessions_[i]->issue.finie; }

bool Groupe::pomper(const std::vector<std::size_t>& quelles, Horloge::time_point limite,
                    bool (Groupe::*atteint)(std::size_t), const char* attente) {
  incident_.clear();
  const bool parLeNoyau = atteint != &Groupe::estFinie;
  std::vector<pollfd> fds;
  for (;;) {
    for (const auto& s : sessions_) {
      if (s->issue.finie) continue;
      s->ecrire();
      s->reaper();
    }
    std::string enRetard;  // the sessions not there yet
    for (const std::size_t i : quelles) {
      if ((this->*atteint)(i)) continue;
      enRetard += (enRetard.empty() ? "" : ", ") + std::to_string(i);
      if (parLeNoyau && sessions_[i]->issue.finie) {
        incident_ = "session " + std::to_string(i) + " " + texteIssue(sessions_[i]->issue) + " before it " + attente;
        return false;
      }
    }
    if (enRetard.empty()) return true;
    const auto maintenant = Horloge::now();
    if (maintenant >= limite) {
      incident_ = "time ran out before sessions " + enRetard + " " + attente;
      return false;
    }

    // Sleep until an output arrives or a pipe has room, for a millisecond at
    // most when the kernel's view must be read again or an ended process
    // awaits its reaping, longer otherwise (an end closes the pipes).
    fds.clear();
    bool aReaper = false;
    for (const auto& s : sessions_) {
      if (s->issue.finie) continue;
      if (s->entree >= 0 && !s->toutEcrit()) fds.push_back({s->entree, POLLOUT, 0});
      if (s->sortie >= 0) fds.push_back({s->sortie, POLLIN, 0});
      if (s->erreurs >= 0) fds.push_back({s->erreurs, POLLIN, 0});
      aReaper = aReaper || (s->sortie < 0 && s->erreurs < 0);
    }
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - maintenant).count() + 1;
    const long pause = parLeNoyau || aReaper ? 1 : 20;
    poll(fds.data(), fds.size(), static_cast<int>(std::min(reste, pause)));
    for (const auto& s : sessions_) {
      if (s->issue.finie) continue;
      if (s->sortie >= 0) Session::lire(s->sortie, s->issue.sortie);
      if (s->erreurs >= 0) Session::lire(s->erreurs, s->issue.erreurs);
    }
  }
}

bool Groupe::attendreLecture(double delai, const std::vector<std::size_t>& quelles) {
  const auto limite = dans(delai);
  return pomper(toutes(quelles), limite, &Groupe::estEnLecture, "waited for input with all it was given consumed");
}

Horloge::time_point Groupe::liberer(const std::vector<std::pair<std::size_t, std::string>>& suites) {
  for (const auto& [i, suite] : suites) {
    Session& s = *sessions_.at(i);
    s.aEcrire += suite;
    s.fermerApres = true;
  }
  const auto debut = Horloge::now();
  for (const auto& [i, suite] : suites) sessions_[i]->ecrire();
  return debut;
}

void Groupe::donner(std::size_t i, const std::string& texte) {
  Session& s = *sessions_.at(i);
  s.aEcrire += texte;
  s.ecrire();
}

bool Groupe::attendreFin(double delai, const std::vector<std::size_t>& quelles) {
  const auto limite = dans(delai);
  const std::vector<std::size_t> cibles = toutes(quelles);
  if (pomper(cibles, limite, &Groupe::estFinie, "ended")) return true;
  for (const std::size_t i : cibles) sessions_[i]->tuer(true);
  return false;
}

std::vector<Issue> lancerEnsemble(const fs::path& dossier, const std::vector<Script>& scripts, double delai,
                                  const OptionsGroupe& options, std::string* incident) {
  Groupe g(options);
  for (const auto& s : scripts) g.lancer(dossier, s.debut);
  std::string incidents;
  if (!g.attendreLecture(delai)) incidents = g.incident();
  std::vector<std::pair<std::size_t, std::string>> suites;
  for (std::size_t i = 0; i < scripts.size(); ++i) suites.emplace_back(i, scripts[i].suite);
  g.liberer(suites);
  if (!g.attendreFin(delai)) incidents += (incidents.empty() ? "" : "; ") + g.incident();
  if (incident != nullptr) *incident = incidents;
  std::vector<Issue> issues;
  for (std::size_t i = 0; i < g.taille(); ++i) issues.push_back(g.issue(i));
  return issues;
}

/* ==== A lock held by another process ==== */

DetenteurVerrou::DetenteurVerrou(const fs::path& chemin) {
  int signal[2];
  if (pipe2(signal, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string nom = chemin.string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Keeps no copy of the caller's descriptors (the pipes of its sessions)
    // but the one that says the lock is held.
    if (signal[1] != 3 && dup2(signal[1], 3) != 3) _exit(1);
    close_range(4, ~0U, 0);
    const int fd = open(nom.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock verrou {};
    verrou.l_type = F_WRLCK;
    verrou.l_whence = SEEK_SET;
    verrou.l_start = 0;
    verrou.l_len = 0;
    if (fd < 0 || fcntl(fd, F_SETLKW, &verrou) != 0) _exit(1);
    if (write(3, "v", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(signal[1]);
  pollfd p{signal[0], POLLIN, 0};
  char octet = 0;
  const bool tenu = poll(&p, 1, 30000) == 1 && read(signal[0], &octet, 1) == 1;
  close(signal[0]);
  if (!tenu) {
    tuer();
    throw std::runtime_error("the lock on " + nom + " could not be taken");
  }
}

DetenteurVerrou::~DetenteurVerrou() { tuer(); }

void DetenteurVerrou::tuer() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace e2e
