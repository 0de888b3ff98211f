// The template bodies of the table module (table.hpp), for the files that
// describe a table: the shop's two record formats.
#pragma once

#include <algorithm>
#include <cerrno>
#include <utility>

#include "../balayage.hpp"
#include "patience.hpp"
#include "table.hpp"

template <class LireEnregistrement>
Parcours lireEnregistrements(std::FILE* flux, int capacite, LireEnregistrement lire) {
  Parcours p;
  for (;;) {
    if (finDeFlux(flux)) break;
    const long debut = std::ftell(flux);
    const bool place = p.nbLignes < capacite;
    if (!lire(flux, place ? p.nbLignes : -1)) {
      p.illisible = true;
    } else if (!place) {
      p.plein = true;
    } else {
      ++p.nbLignes;
      continue;
    }
    p.reste = debut;
    break;
  }
  p.erreur = std::ferror(flux) != 0;
  return p;
}

namespace table_fichier {

template <class D>
using Lignes = LignesTable<typename D::Enregistrement>;

// What this session keeps of the file of D: the one object of that table.
template <class D>
MemoireTable<Lignes<D>>& memoire() {
  static MemoireTable<Lignes<D>> m;
  return m;
}

template <class D>
void poser(Lignes<D>& l, int i, const typename D::Enregistrement& e) {
  l.ligne[i] = e;
  l.cle[i] = D::cle(e);
}

// Walks the file of D, handing each record that has a row to `garder`, then
// reads the numbers of its unread part into `nonLus`.
template <class D, class Garder>
Parcours lire(std::FILE* flux, int capacite, NumerosNonLus& nonLus, Garder garder) {
  const Parcours p = lireEnregistrements(flux, capacite, [&](std::FILE* f, int ligne) {
    typename D::Enregistrement e{};
    if (!D::lire(f, e)) return false;
    if (ligne >= 0) garder(ligne, e);
    return true;
  });
  if (!p.erreur) releverNumeros(flux, p.reste, nonLus);
  return p;
}

// Reads the whole file of D from `flux` into `actuel`; where its unread part
// begins (-1: none) into `reste`. False when it cannot be read.
template <class D>
bool lireTout(std::FILE* flux, Lignes<D>& actuel, long& reste) {
  const Parcours p = lire<D>(flux, CAPACITE_TABLE, actuel.nonLus,
                             [&](int i, const typename D::Enregistrement& e) { poser<D>(actuel, i, e); });
  actuel.nb = p.nbLignes;
  reste = p.reste;
  return !p.erreur;
}

// One row of the merged table: the file's, the session's, or the file's
// with the session's changes.
template <class D, class Ligne>
typename D::Enregistrement fusionnee(const Provenance& p, const Lignes<D>& fichier, const Lignes<D>& base,
                                     const Ligne& ligne) {
  if (p.session < 0) return fichier.ligne[p.fichier];
  if (p.base < 0) return ligne(p.session);
  return D::fusionner(fichier.ligne[p.fichier], base.ligne[p.base], ligne(p.session));
}

// Writes the merged table, then the file's unread part.
template <class D, class Ligne>
Reponse ecrireFusion(Remplacement& r, const Fusion& fusion, const Lignes<D>& actuel, const Lignes<D>& base,
                     const Ligne& ligne, long reste) {
  for (int k = 0; k < fusion.nbLignes; ++k)
    if (!D::ecrire(r.sortie(), fusionnee<D>(fusion.lignes[k], actuel, base, ligne))) return Reponse::echec(errno);
  // A new file never starts with a byte-order mark, not even when the kept
  // part does (a mark in the middle of the old file): a reader skips it.
  if (fusion.nbLignes == 0 && reste >= 0 && std::fseek(r.ancien(), reste, SEEK_SET) == 0) {
    passerMarqueOrdre(r.ancien());
    reste = std::ftell(r.ancien());
  }
  return reste < 0 || r.recopierAncien(reste) ? Ecriture::faite : Ecriture::echouee;
}

// The file as it is now, read under the lock into `actuel`, and where its
// unread part begins (-1: none): faite, or the failure to answer.
template <class D>
Reponse relire(Remplacement& r, Lignes<D>& actuel, long& reste) {
  actuel = {};
  reste = -1;
  if (!r.ouvrirAncien()) return Ecriture::echouee;
  if (r.ancien() == nullptr) return Ecriture::faite;
  passerMarqueOrdre(r.ancien());
  if (!lireTout<D>(r.ancien(), actuel, reste)) return Reponse::lecture(errno);
  return Ecriture::faite;
}

// After a save, what it wrote is what the session holds of the file: its
// next save counts only the changes made after this one.
template <class D, class Ligne>
// NOLINTNEXTLINE(performance-unnecessary-value-param): moved into `ecrit` below, which the check misses in a template
void retenirEcrit(int nb, const Ligne& ligne, NumerosNonLus nonLus, std::optional<IdentiteDossier> dossier) {
  Lignes<D> ecrit{};
  ecrit.nb = std::clamp(nb, 0, CAPACITE_TABLE);
  for (int i = 0; i < ecrit.nb; ++i) poser<D>(ecrit, i, ligne(i));
  ecrit.nonLus = std::move(nonLus);
  memoire<D>().prendre(std::move(ecrit), dossier);
}

// Notes, and hands `rapport`, each record of the merged table where this
// session's changes met another session's: a field replaced or a change
// refused (as D::conflit tells), a new record that takes the place of
// another session's of the same key and values that differ, and a record
// this session changed that another session deleted.
template <class D, class Ligne, class Rapport>
void rapporter(const Fusion& fusion, const Lignes<D>& actuel, const Lignes<D>& base, const Ligne& ligne,
               Rapport& rapport, Signalements& notes) {
  const auto noter = [&](Conflit quoi, const typename D::Enregistrement* charge, int i) {
    notes.noter(quoi, D::cle(ligne(i)));
    rapport(quoi, charge, i, notes);
  };
  for (int k = 0; k < fusion.nbLignes; ++k) {
    const Provenance& p = fusion.lignes[k];
    if (p.session < 0 || p.fichier < 0) continue;
    const auto session = ligne(p.session);
    if (p.base < 0) {
      if (!(actuel.ligne[p.fichier] == session)) noter(Conflit::remplacee, nullptr, p.session);
    } else if (const Conflit r = D::conflit(actuel.ligne[p.fichier], base.ligne[p.base], session);
               r != Conflit::aucun) {
      noter(r, &base.ligne[p.base], p.session);
    }
  }
  for (int k = 0; k < fusion.nbAbandons; ++k) {
    const Provenance& p = fusion.abandons[k];
    if (!(ligne(p.session) == base.ligne[p.base])) noter(Conflit::supprimee, &base.ligne[p.base], p.session);
  }
}

// The snapshot `instantane` of the file of D, or an empty one when there is
// none: a session with no snapshot of this file loaded nothing of it.
template <class D>
const Lignes<D>& baseDe(const Lignes<D>* instantane) {
  static const Lignes<D> rien{};
  return instantane != nullptr ? *instantane : rien;
}

// One save of the file of D under its lock, through the save loop: the file
// as it is now is re-read into `actuel`, then `ecrire(r, reste, dossier)`
// writes the new content (`reste`: where the file's unread part begins, -1
// for none; `dossier`: the directory the path's directory part reaches, as
// the save's walk found it) and answers as the save loop's writer does.
template <class D, class Ecrire>
Ecriture ecrireSousVerrou(const Attente& attente, Lignes<D>& actuel, Ecrire ecrire, Echec& echec) {
  return enregistrer(D::chemin, 0666, {.attente = attente}, echec, [&](Remplacement& r) -> Reponse {
    long reste = -1;
    if (const Reponse lu = relire<D>(r, actuel, reste); lu.fin != Ecriture::faite) return lu;
    return ecrire(r, reste, r.dossierDuChemin());
  });
}

// Where the record at row `i` of the session's table is in the file now and
// in the snapshot.
template <class D>
Provenance provenanceDansFichier(const Lignes<D>& actuel, const Lignes<D>& base, int nb, const int cles[], int i) {
  Fusion fusion;
  fusionner({base.cle, base.nb}, {cles, nb}, {actuel.cle, actuel.nb}, fusion);
  return provenanceDe(fusion, i);
}

template <class D>
Versions<typename D::Enregistrement> versionsDe(const Provenance& p, const Lignes<D>& actuel, const Lignes<D>& base) {
  return {p.fichier >= 0 ? &actuel.ligne[p.fichier] : nullptr, p.base >= 0 ? &base.ligne[p.base] : nullptr};
}

// Writes the file's rows as they are, row `remplacee` replaced by `e` (or
// `e` appended when it is -1), then the file's unread part.
template <class D>
Reponse ecrireAvec(Remplacement& r, const Lignes<D>& actuel, int remplacee, const typename D::Enregistrement& e,
                   long reste) {
  Fusion telle;
  for (int t = 0; t < actuel.nb; ++t) telle.lignes[telle.nbLignes++] = {t, -1, t == remplacee ? 0 : -1};
  if (remplacee < 0) telle.lignes[telle.nbLignes++] = {-1, -1, 0};
  const auto seule = [&](int) { return e; };  // the one row that is not the file's
  return ecrireFusion<D>(r, telle, actuel, actuel, seule, reste);
}

// The directory that the path's own directory part reaches now, through
// the walk.
inline std::optional<IdentiteDossier> dossierActuel(const char* chemin) {
  Cible c;
  Echec ignore;
  atteindre(chemin, c, ignore);
  return c.dossierDuChemin;
}

}  // namespace table_fichier

template <class Lire>
bool lireDonnee(const char* chemin, std::optional<IdentiteDossier>& dossier, Echec& echec, Lire lire) {
  Patience cache;
  for (;;) {
    std::FILE* flux = ouvrirTable(chemin, dossier, echec);
    if (flux == nullptr) return false;
    lire(flux);
    const bool enCache = std::ferror(flux) != 0 && lectureEnCache(errno);  // the read's own
    std::fclose(flux);
    if (!enCache || !patienter(cache)) return true;
  }
}

template <DescriptionTable D, class Poser>
int chargerTable(int capacite, Poser poser, Chargement& bilan) {
  using namespace table_fichier;
  auto& m = memoire<D>();
  Lignes<D> lu{};
  std::optional<IdentiteDossier> dossier;
  bilan = {};
  Parcours p;
  const auto lireLu = [&](std::FILE* flux) {
    lu = {};
    p = lire<D>(flux, capacite, lu.nonLus, [&](int ligne, const typename D::Enregistrement& e) {
      poser(ligne, e);
      if (ligne < CAPACITE_TABLE) table_fichier::poser<D>(lu, ligne, e);
    });
    bilan.erreurLecture = p.erreur ? errno : 0;  // the read's own, right after it
  };
  if (!lireDonnee(D::chemin, dossier, bilan.echec, lireLu)) {
    m.prendre(std::move(lu), dossier);  // nothing loaded: every record of the file is another session's
    m.trouve = false;
    return -1;
  }
  bilan.ouvert = true;
  bilan.parcours = p;
  lu.nb = p.erreur ? 0 : std::min(p.nbLignes, CAPACITE_TABLE);
  m.prendre(std::move(lu), dossier);
  m.trouve = !p.erreur;
  return p.erreur ? -1 : p.nbLignes;
}

template <DescriptionTable D, class Ligne, class Rapport>
bool sauverTable(int nb, const int cles[], Ligne ligne, const Attente& attente, Rapport rapport,
                 BilanSauvegarde& bilan) {
  using namespace table_fichier;
  auto& m = memoire<D>();
  m.signalements.nb = 0;
  bilan = {};
  Lignes<D> actuel{};
  const Lignes<D>* base = nullptr;
  Fusion fusion;
  std::optional<IdentiteDossier> dossier;
  const auto ecrire = [&](Remplacement& r, long reste, const std::optional<IdentiteDossier>& ici) {
    // What the save merges from: the snapshot of the file in `ici`, or
    // nothing when the session has none there, or when the file it loaded
    // has vanished since: then the session's whole table is written anew.
    dossier = ici;
    const Lignes<D>* pris = m.de(dossier);
    bilan.disparu = pris != nullptr && r.ancien() == nullptr && m.trouve;
    base = &baseDe<D>(bilan.disparu ? nullptr : pris);
    fusionner({base->cle, base->nb}, {cles, nb}, {actuel.cle, actuel.nb}, fusion);
    return ecrireFusion<D>(r, fusion, actuel, *base, ligne, reste);
  };
  if (ecrireSousVerrou<D>(attente, actuel, ecrire, bilan.echec) != Ecriture::faite) {
    bilan.disparu = false;
    return false;
  }
  rapporter<D>(fusion, actuel, *base, ligne, rapport, m.signalements);
  retenirEcrit<D>(nb, ligne, std::move(actuel.nonLus), dossier);
  m.trouve = true;
  return true;
}

template <DescriptionTable D>
const Signalements& signalementsDe() {
  return table_fichier::memoire<D>().signalements;
}

template <DescriptionTable D>
bool cleNonLue(int cle) {
  // The directory is asked for only when the number is there: most files
  // have no unread part, and a look-up runs at every addition.
  const auto& m = table_fichier::memoire<D>();
  return m.instantane.nonLus.contient(cle) && m.de(table_fichier::dossierActuel(D::chemin)) != nullptr;
}

template <DescriptionTable D, class Ligne>
bool tableModifiee(int nb, Ligne ligne) {
  const auto& pris = table_fichier::memoire<D>().instantane;
  if (std::clamp(nb, 0, CAPACITE_TABLE) != pris.nb) return true;
  for (int i = 0; i < pris.nb; ++i)
    if (!(ligne(i) == pris.ligne[i])) return true;
  return false;
}

template <DescriptionTable D, class Voir>
bool consulterEnregistrement(int nb, const int cles[], int i, Voir voir, Echec& echec) {
  using namespace table_fichier;
  std::optional<IdentiteDossier> dossier;
  Lignes<D> actuel{};
  bool lu = false;
  const auto lireActuel = [&](std::FILE* flux) {
    long reste = -1;
    lu = lireTout<D>(flux, actuel, reste);
  };
  if (!lireDonnee(D::chemin, dossier, echec, lireActuel)) return false;
  if (!lu) return noterEchec(echec, EIO);
  const Lignes<D>& base = baseDe<D>(memoire<D>().de(dossier));
  voir(versionsDe<D>(provenanceDansFichier<D>(actuel, base, nb, cles, i), actuel, base));
  return true;
}

template <DescriptionTable D, class Decider>
Ecriture remplacerEnregistrement(int nb, const int cles[], int i, const Attente& attente, Decider decider,
                                 Echec& echec) {
  using namespace table_fichier;
  Lignes<D> actuel{};
  typename D::Enregistrement* dansInstantane = nullptr;  // the record's row in the snapshot, if any
  typename D::Enregistrement retenu{};
  const auto ecrire = [&](Remplacement& r, long reste, const std::optional<IdentiteDossier>& dossier) -> Reponse {
    Lignes<D>* instantane = memoire<D>().de(dossier);
    const Lignes<D>& base = baseDe<D>(instantane);
    const Provenance p = provenanceDansFichier<D>(actuel, base, nb, cles, i);
    const auto decision = decider(versionsDe<D>(p, actuel, base));
    if (!decision) return Ecriture::refusee;
    dansInstantane = instantane != nullptr && p.base >= 0 ? &instantane->ligne[p.base] : nullptr;
    retenu = decision->retenu;
    return ecrireAvec<D>(r, actuel, p.fichier, decision->ecrit, reste);
  };
  const Ecriture e = ecrireSousVerrou<D>(attente, actuel, ecrire, echec);
  if (e == Ecriture::faite && dansInstantane != nullptr) *dansInstantane = retenu;
  return e;
}
