// A fresh temporary working directory for unit tests that touch donnee/:
// created and entered on construction, left and removed on destruction.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace e2e {

class DossierTemporaire {
 public:
  DossierTemporaire() : avant_(std::filesystem::current_path()) {
    char modele[] = "/tmp/drive-unit-XXXXXX";
    if (mkdtemp(modele) == nullptr) throw std::runtime_error("mkdtemp failed");
    chemin_ = modele;
    std::filesystem::create_directories(chemin_ / "donnee");
    std::filesystem::current_path(chemin_);
  }
  ~DossierTemporaire() {
    std::error_code ec;
    std::filesystem::current_path(avant_, ec);
    std::filesystem::permissions(chemin_ / "donnee", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(chemin_, ec);
  }
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;

  const std::filesystem::path& chemin() const { return chemin_; }

  // Writes `contenu` at `relatif` (e.g. "donnee/client.txt").
  void ecrire(const std::string& relatif, const std::string& contenu) const {
    std::ofstream f(chemin_ / relatif, std::ios::binary);
    f << contenu;
  }
  // The bytes at `relatif`, or "<absent>" when there is no such file.
  std::string lire(const std::string& relatif) const {
    std::ifstream f(chemin_ / relatif, std::ios::binary);
    if (!f) return "<absent>";
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
  }

 private:
  std::filesystem::path avant_;
  std::filesystem::path chemin_;
};

}  // namespace e2e
