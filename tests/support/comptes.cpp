#include "support/comptes.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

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
  for (int essai = 0; essai < 100; ++essai) {
    if (std::system((texte + " > /dev/null 2>&1").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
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
