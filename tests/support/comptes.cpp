#include "support/comptes.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/session.hpp"

namespace e2e {

namespace {

// The pid in a name a test gives its accounts and groups ("drv1234a"), or 0.
pid_t pidDuNom(const std::string& nom) {
  if (!nom.starts_with("drv") || nom.size() < 5) return 0;
  const std::string chiffres = nom.substr(3, nom.size() - 4);
  if (chiffres.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(chiffres));
}

}  // namespace

bool commande(const std::string& texte) {
  // The account tools lock /etc/passwd and fail at once when another holds
  // it: the tests that run at once take turns on a lock of their own,
  // waited for in the kernel, one command at a time.
  const int tour = open("/tmp/drive-tests-comptes.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  while (tour >= 0 && fcntl(tour, F_SETLKW, &f) != 0 && errno == EINTR) {
  }
  const bool fait = std::system((texte + " > /dev/null 2>&1").c_str()) == 0;
  if (tour >= 0) close(tour);
  return fait;
}

void enleverLesRestes() {
  std::vector<std::string> comptes, groupes;
  setpwent();
  while (const passwd* p = getpwent()) comptes.push_back(p->pw_name);
  endpwent();
  setgrent();
  while (const group* g = getgrent()) groupes.push_back(g->gr_name);
  endgrent();
  const auto mort = [](const std::string& nom) {
    const pid_t pid = pidDuNom(nom);
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
  };
  for (const auto& nom : comptes)
    if (mort(nom)) commande("userdel " + nom);
  for (const auto& nom : groupes)
    if (mort(nom)) commande("groupdel " + nom);
}

std::string raisonSansComptes() {
  if (geteuid() != 0) return "only root can make the accounts the test runs the program as";
  enleverLesRestes();
  if (!programmeAccessible()) return "the program under test cannot be run by other accounts: " + programme();
  return "";
}

bool programmeAccessible() {
  std::filesystem::path p = std::filesystem::absolute(programme());
  for (; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    struct stat etat {};
    if (stat(p.c_str(), &etat) != 0 || (etat.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

std::optional<Compte> creerCompte(const std::string& nom, const std::string& son, const std::string& autre) {
  const std::string supplementaire = autre.empty() ? "" : " -G " + autre;
  if (!commande("useradd -M -N -s /usr/sbin/nologin -g " + son + supplementaire + " " + nom)) return std::nullopt;
  const passwd* p = getpwnam(nom.c_str());
  if (p == nullptr) return std::nullopt;
  Compte c{p->pw_uid, p->pw_gid, {p->pw_gid}};
  if (!autre.empty()) c.groupes.push_back(getgrnam(autre.c_str())->gr_gid);
  return c;
}

}  // namespace e2e
