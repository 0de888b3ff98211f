/*
 * Runs the program once as a child process with its standard streams on pipes, and gathers its
 * outputs, how it ended and what its directory then holds. lancer prepares a temporary directory
 * and passes it to lancerDans, which forks, has echanger move the data under a deadline, reaps the
 * child and lists the directory last.
 */
#include "support/session.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// An inherited variable named in `changes` is dropped before the new entries are appended, so the
// old value cannot shadow the new one: with A=1 inherited and A=2 given, just A=2 remains.
std::vector<std::string> environnement(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    const std::string nom = v.substr(0, v.find('='));
    bool remplace = nom == "NO_COLOR";
    for (const auto& [n, valeur] : changes) remplace = remplace || n == nom;
    if (!remplace) env.push_back(v);
  }
  for (const auto& [n, valeur] : changes) env.push_back(n + "=" + valeur);
  return env;
}

namespace {

void fermer(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Feeds `entree` and collects both outputs until the child closes them or
// the deadline passes; returns false on timeout.
bool echanger(int in, int out, int err, const std::string& entree, Resultat& r, double delai) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(delai);
  std::size_t envoye = 0;
  if (entree.empty()) fermer(in);
  char bloc[65536];
  // The outputs alone decide the end, since a child may finish without reading all its input.
  while (out >= 0 || err >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) return false;
    if (poll(fds, n, static_cast<int>(reste.count())) < 0) {
      // The time left is computed again from the fixed limit, so interruptions do not extend the
      // wait.
      if (errno == EINTR) continue;
      return false;
    }
    for (int i = 0; i < n; ++i) {
      // A hang-up also sets revents, and the read below then returns 0 and closes that output.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        // A pipe may take just a part: if 65536 of 100000 bytes go through, the next write offers
        // the other 34464.
        const ssize_t w = write(in, entree.data() + envoye, entree.size() - envoye);
        if (w > 0) envoye += static_cast<std::size_t>(w);
        if (w < 0 || envoye == entree.size()) fermer(in);
      } else {
        const ssize_t lu = read(fds[i].fd, bloc, sizeof bloc);
        std::string& cible = fds[i].fd == out ? r.sortie : r.erreurs;
        if (lu > 0)
          cible.append(bloc, static_cast<std::size_t>(lu));
        else if (fds[i].fd == out)
          fermer(out);
        else
          fermer(err);
      }
    }
  }
  fermer(in);
  return true;
}

}  // namespace

std::string programme() {
  const char* p = std::getenv("DRIVE_PROGRAM");
  // An empty variable counts as unset and falls back to the path compiled in.
  return p != nullptr && p[0] != '\0' ? p : DRIVE_PROGRAM;
}

Resultat lancer(const Fichiers& fichiers, const std::string& entree, const Options& options) {
  const DossierTemporaire temporaire(
      {.fichiers = fichiers, .dossiers = options.dossiers, .donnee = !options.sansDossierDonnee});
  return lancerDans(temporaire.chemin(), entree, options);
}

Resultat lancerDans(const fs::path& dossier, const std::string& entree, const Options& options) {
  // With SIGPIPE ignored, writing to a child that has ended fails with an error instead of killing
  // the caller.
  static const bool sigpipeIgnore = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipeIgnore;

  const std::string prog = programme();
  std::vector<std::string> env = environnement(options.environnement);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(prog.c_str())};
  for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pin[2], pout[2], perr[2];
  // The child's original descriptors close at execve, while the copies made by dup2 stay open.
  if (pipe2(pin, O_CLOEXEC) != 0 || pipe2(pout, O_CLOEXEC) != 0 || pipe2(perr, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(dossier.c_str()) != 0) _exit(126);
    // Runs in the child, already in its directory but still with the caller's standard streams.
    if (options.preparer != nullptr) options.preparer();
    dup2(pin[0], 0);
    dup2(pout[1], 1);
    dup2(options.erreursDansSortie ? pout[1] : perr[1], 2);
    // Must follow the dup2 calls, which would open these descriptors again.
    for (const int fd : options.fermes) close(fd);
    execve(prog.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent kept a write end open, the outputs would never reach their end and echanger
  // would wait until its deadline.
  close(pin[0]);
  close(pout[1]);
  close(perr[1]);
  // A blocking write of a long input could stall against a child that is itself stuck on a full
  // output pipe.
  fcntl(pin[1], F_SETFL, O_NONBLOCK);

  Resultat r;
  if (!echanger(pin[1], pout[0], perr[0], entree, r, options.delaiSecondes)) {
    r.delaiDepasse = true;
    kill(pid, SIGKILL);
  }
  close(pin[1]);
  close(pout[0]);
  close(perr[0]);
  int etat = 0;
  while (waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(etat)) r.statut = WEXITSTATUS(etat);
  if (WIFSIGNALED(etat)) r.signal = WTERMSIG(etat);

  // Listed after the reaping, so the child can no longer change a file; the assignment replaces
  // just the Contenu part of the result.
  static_cast<Contenu&>(r) = lister(dossier);
  return r;
}

Fichiers donnees(std::optional<std::string> articles, std::optional<std::string> clients,
                 std::optional<std::string> mdp) {
  Fichiers f;
  // An absent value leaves the file out, whereas an empty string still makes an entry.
  if (articles) f["donnee/articles.txt"] = *articles;
  if (clients) f["donnee/client.txt"] = *clients;
  if (mdp) f["donnee/mdp.txt"] = *mdp;
  return f;
}

std::string fois(const std::string& texte, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += texte;
  return r;
}

}  // namespace e2e
