#include "avis.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace fuzz {

namespace {

/* ==== Forms ==== */

// A notice's form: its literal pieces, with holes (empty pieces) between
// them. A hole takes one or more bytes, no line feed, up to the first place
// where the next piece follows.
using Forme = std::vector<std::string>;
const std::string kTrou;

// Reads the form `f` at `p` of `s`: on a match, moves `p` past it and puts
// what each hole took in `trous`.
bool lireForme(const std::string& s, std::size_t& p, const Forme& f, std::vector<std::string>& trous) {
  std::vector<std::string> pris;
  std::size_t q = p;
  for (std::size_t k = 0; k < f.size(); ++k) {
    if (!f[k].empty()) {
      if (s.compare(q, f[k].size(), f[k]) != 0) return false;
      q += f[k].size();
      continue;
    }
    const std::size_t fin = q < s.size() ? s.find(f[k + 1], q + 1) : std::string::npos;
    if (fin == std::string::npos || s.find('\n', q) < fin) return false;
    pris.push_back(s.substr(q, fin - q));
    q = fin;
  }
  p = q;
  trous = std::move(pris);
  return true;
}

// `texte` as a number of one or more digits; -1 when it is not one.
int nombre(const std::string& texte) {
  if (texte.empty() || texte.size() > 9) return -1;
  int n = 0;
  for (const char c : texte) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

/* ==== The notices ==== */

// A notice whose holes are, in order: a file name (`fichier`), a number
// (`cle`), a file name then a cause (`cause`).
enum class Trous { aucun, fichier, cle, cause };

struct Modele {
  Genre genre;
  Forme forme;
  Trous trous;
  bool article = false;
};

const std::string kRouge = "\033[31mERREUR : ";
const std::string kFinRouge = "\033[0m\n";
const std::string kImpossibleDeduire = " Impossible de déduire la cagnotte." + kFinRouge + " ";
const std::string kSupprime = " a été supprimé par une autre session ; votre modification n'est pas enregistrée.\n";
const std::string kAussi = " a aussi été modifié par une autre session ; vos valeurs le remplacent.\n";

const std::vector<Modele>& modeles() {
  static const std::vector<Modele> m = {
      {Genre::attente,
       {"Enregistrement de ", kTrou, " en attente : une autre session l'enregistre...\n"},
       Trous::fichier},
      {Genre::disparu,
       {"Attention : ", kTrou, " avait disparu ; il est recréé à partir de cette session.\n"},
       Trous::fichier},
      {Genre::refusInsuffisant, {kRouge + "Cagnotte insuffisante." + kImpossibleDeduire}, Trous::aucun},
      {Genre::refusClientAbsent, {kRouge + "Client non trouvé." + kImpossibleDeduire}, Trous::aucun},
      {Genre::refusSuspendue, {kRouge + "Carte suspendue." + kImpossibleDeduire}, Trous::aucun},
      {Genre::clientParti,
       {"Attention : le client ", kTrou, " n'existe plus ; sa cagnotte n'est pas enregistrée.\n"},
       Trous::cle},
      {Genre::supprimeAilleurs, {"Attention : l'article ", kTrou, kSupprime}, Trous::cle, true},
      {Genre::supprimeAilleurs, {"Attention : le client ", kTrou, kSupprime}, Trous::cle},
      {Genre::aussiModifie, {"Attention : l'article ", kTrou, kAussi}, Trous::cle, true},
      {Genre::aussiModifie, {"Attention : le client ", kTrou, kAussi}, Trous::cle},
      {Genre::cagnotteRefusee,
       {"Attention : la cagnotte du client ", kTrou, " serait devenue négative ; elle n'est pas modifiée.\n"},
       Trous::cle},
      {Genre::refusOuiNon, {kRouge + "Veuillez entrer 1 pour Oui ou 0 pour Non :\033[0m "}, Trous::aucun},
  };
  return m;
}

// Those of a failed save, which may follow the saver's own line.
const std::vector<Modele>& modelesEchec() {
  static const std::vector<Modele> m = {
      {Genre::echecVisite,
       {kRouge + "Enregistrement de ", kTrou, " impossible (", kTrou,
        ") : la cagnotte de cette visite n'est pas enregistrée." + kFinRouge},
       Trous::cause},
      {Genre::echecDeduction,
       {kRouge + "Enregistrement de ", kTrou, " impossible (", kTrou, ")." + kImpossibleDeduire},
       Trous::cause},
      {Genre::echecSansPerte, {"Enregistrement de ", kTrou, " impossible : ", kTrou, ".\n"}, Trous::cause},
      {Genre::echecGestion,
       {"\t Enregistrement de ", kTrou, " impossible (", kTrou,
        ") : vos modifications sont conservées, choisissez 12 pour réessayer.\n"},
       Trous::cause},
  };
  return m;
}

// The first of `liste` that `s` holds at `p`, read into `a`.
bool lireModele(const std::string& s, std::size_t& p, const std::vector<Modele>& liste, Avis& a) {
  for (const Modele& m : liste) {
    std::size_t q = p;
    std::vector<std::string> trous;
    if (!lireForme(s, q, m.forme, trous)) continue;
    Avis lu;
    lu.genre = m.genre;
    lu.article = m.article;
    if (m.trous == Trous::cle && (lu.cle = nombre(trous[0])) < 0) continue;
    if (m.trous == Trous::fichier || m.trous == Trous::cause) lu.fichier = trous[0];
    if (m.trous == Trous::cause) lu.cause = trous[1];
    a = std::move(lu);
    p = q;
    return true;
  }
  return false;
}

// The notice at `p`, which it moves past; an unknown text is one line.
Avis lireUn(const std::string& s, std::size_t& p) {
  const std::size_t debut = p;
  Avis a;
  std::size_t q = p;
  std::vector<std::string> trous;
  const bool saveur =
      lireForme(s, q, {"fopen: ", kTrou, "\n"}, trous) || lireForme(s, q, {"\n Problème ouverture ficher\n"}, trous);
  if (saveur && lireModele(s, q, modelesEchec(), a)) {
    p = q;
  } else if (!lireModele(s, p, modeles(), a) && !lireModele(s, p, modelesEchec(), a)) {
    p = std::min(s.find('\n', p), s.size() - 1) + 1;
  }
  a.texte = s.substr(debut, p - debut);
  return a;
}

}  // namespace

bool estEchec(Genre g) {
  return g == Genre::echecVisite || g == Genre::echecDeduction || g == Genre::echecSansPerte ||
         g == Genre::echecGestion;
}

std::vector<Avis> lireAvis(const std::string& erreurs) {
  std::vector<Avis> avis;
  for (std::size_t p = 0; p < erreurs.size();) {
    Avis a = lireUn(erreurs, p);
    if (a.genre == Genre::inconnu && !avis.empty() && avis.back().genre == Genre::inconnu)
      avis.back().texte += a.texte;
    else
      avis.push_back(std::move(a));
  }
  return avis;
}

}  // namespace fuzz
