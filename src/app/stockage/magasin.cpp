#include "magasin.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>

namespace {

// What the session holds of its shop.
struct Magasin {
  bool tenu = false;                       // a shop is held at all
  char chemin[PATH_MAX] = {};              // its path, as the program names it ("donnee")
  std::optional<IdentiteDossier> dossier;  // the directory it led to; nullopt: none then
};

Magasin& magasin() {
  static Magasin m;
  return m;
}

void tenir(const char* dossier, std::optional<IdentiteDossier> identite) {
  Magasin& m = magasin();
  m.tenu = std::snprintf(m.chemin, sizeof m.chemin, "%s", dossier) < static_cast<int>(sizeof m.chemin);
  m.dossier = identite;
}

// `dossier` without the slashes that may end it.
std::string_view sansBarres(std::string_view dossier) {
  while (dossier.size() > 1 && dossier.back() == '/') dossier.remove_suffix(1);
  return dossier;
}

}  // namespace

void tenirMagasin(const char* dossier) {
  // The walk to a name inside the directory reaches the directory itself
  // as any walk to a data file does, trusted links followed.
  char chemin[PATH_MAX];
  std::optional<IdentiteDossier> identite;
  if (std::snprintf(chemin, sizeof chemin, "%s/.", dossier) < static_cast<int>(sizeof chemin)) {
    lacherMagasin();
    Cible c;
    Echec ignore;
    atteindre(chemin, c, ignore);
    identite = c.dossierDuChemin;
  }
  tenir(dossier, identite);
}

bool tenirMagasin(const char* dossier, int fd) {
  const std::optional<IdentiteDossier> identite = identiteDe(fd);
  if (!identite) return false;
  tenir(dossier, identite);
  return true;
}

void lacherMagasin() { magasin() = {}; }

bool verifierMagasin(std::string_view dossier, const IdentiteDossier& atteint, Echec& e) {
  const Magasin& m = magasin();
  if (!m.tenu || sansBarres(dossier) != sansBarres(m.chemin)) return true;
  if (m.dossier == atteint) return true;
  return motiver(e, ENOENT, m.dossier ? Motif::dossierRemplace : Motif::dossierApparu, "%s/", m.chemin);
}
