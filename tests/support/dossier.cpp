/*
 * Builds throwaway directory trees and reads them back as maps from relative path to bytes.
 * DossierTemporaire creates the tree, optionally enters it, and hands its reads, writes and
 * listings to the free functions after prefixing chemin_. A listing calls estVerrou to sort
 * regular files and lireFichier to load their bytes. Teardown must leave the directory, then
 * restore permissions, then delete.
 */
#include "support/dossier.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace e2e {

namespace fs = std::filesystem;

std::string lireFichier(const fs::path& chemin) {
  std::error_code ec;
  // Opening a directory for reading can succeed on Linux, so without this test it would read as an
  // empty file.
  if (fs::is_directory(chemin, ec)) return kAbsent;
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return kAbsent;
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

void ecrireFichier(const fs::path& chemin, const std::string& contenu) {
  fs::create_directories(chemin.parent_path());
  std::ofstream f(chemin, std::ios::binary);
  f << contenu;
  // Closing flushes the buffer, so a write that fails only at that point still shows in the test
  // below.
  f.close();
  if (!f) throw std::runtime_error("cannot write fixture " + chemin.string());
}

bool estVerrou(const std::string& chemin) {
  constexpr std::string_view suffixe = ".lock";
  return chemin.size() > suffixe.size() && chemin.ends_with(suffixe);
}

std::string Contenu::lire(const std::string& relatif) const {
  const auto it = fichiers.find(relatif);
  return it == fichiers.end() ? kAbsent : it->second;
}

Contenu lister(const fs::path& dossier) {
  Contenu c;
  std::error_code ec;
  // With ec, a missing directory yields the end iterator and so an empty listing, not an
  // exception.
  for (auto it = fs::recursive_directory_iterator(dossier, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relatif = it->path().lexically_relative(dossier).string();
    // Links come first because is_directory and is_regular_file follow them to their target.
    if (it->is_symlink(ec))
      c.autres.push_back(relatif + "@");
    else if (it->is_directory(ec)) {
      if (relatif != "donnee") c.autres.push_back(relatif + "/");
    } else if (it->is_regular_file(ec))
      (estVerrou(relatif) ? c.verrous : c.fichiers)[relatif] = lireFichier(it->path());
    else
      c.autres.push_back(relatif);
  }
  return c;
}

namespace {

// Gives the owner every permission on `dossier` and on each directory below
// it, each before it is walked, so that all of it can be removed.
void rendreDroits(const fs::path& dossier) {
  std::error_code ec;
  fs::permissions(dossier, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const auto& e : fs::directory_iterator(dossier, ec))
    if (e.is_directory(ec) && !e.is_symlink(ec)) rendreDroits(e.path());
}

}  // namespace

DossierTemporaire::DossierTemporaire() : DossierTemporaire(Disposition{.entrer = true}) {}

DossierTemporaire::DossierTemporaire(const Disposition& disposition) {
  char modele[] = "/tmp/drive-test-XXXXXX";
  // mkdtemp replaces the X's in place, hence a writable array.
  if (mkdtemp(modele) == nullptr) throw std::runtime_error("mkdtemp failed");
  chemin_ = modele;
  // The destructor does not run when this constructor throws, so the half-made tree is removed
  // here.
  try {
    if (disposition.donnee) fs::create_directories(chemin_ / "donnee");
    for (const auto& d : disposition.dossiers) fs::create_directories(chemin_ / d);
    for (const auto& [relatif, contenu] : disposition.fichiers) ecrire(relatif, contenu);
    if (disposition.entrer) {
      // A non-empty avant_ is what tells the destructor to go back.
      avant_ = fs::current_path();
      fs::current_path(chemin_);
    }
  } catch (...) {
    std::error_code ec;
    fs::remove_all(chemin_, ec);
    throw;
  }
}

DossierTemporaire::~DossierTemporaire() {
  std::error_code ec;
  if (!avant_.empty()) fs::current_path(avant_, ec);
  // Deleting an entry needs write and search permission on its parent directory.
  rendreDroits(chemin_);
  fs::remove_all(chemin_, ec);
}

void DossierTemporaire::ecrire(const std::string& relatif, const std::string& contenu) const {
  ecrireFichier(chemin_ / relatif, contenu);
}

std::string DossierTemporaire::lire(const std::string& relatif) const { return lireFichier(chemin_ / relatif); }

Contenu DossierTemporaire::contenu() const { return lister(chemin_); }

}  // namespace e2e
