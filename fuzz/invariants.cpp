#include "invariants.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "avis.hpp"
#include "format.hpp"
#include "rapport.hpp"

namespace fuzz {

namespace {

/* ==== Shared by both kinds of run ==== */

// The sanitizer report that `erreurs` holds, or nullptr.
const char* rapportSanitizer(const std::string& erreurs) {
  for (const char* rapport : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
    if (erreurs.find(rapport) != std::string::npos) return rapport;
  return nullptr;
}

// How a run ended: by itself, with status 0, and no sanitizer report; a
// sentence about `qui` for each fault. Takes an e2e::Resultat or an
// e2e::Issue. True when it ended so.
template <class Fin>
bool verifierFin(const Fin& r, const std::string& qui, std::vector<std::string>& fautes) {
  const std::size_t avant = fautes.size();
  if (r.delaiDepasse)
    fautes.push_back(qui + " did not end by itself within the time limit, and was killed");
  else if (r.signal != 0)
    fautes.push_back(qui + " was killed by signal " + std::to_string(r.signal));
  else if (r.statut != 0)
    fautes.push_back(qui + " ended with exit status " + std::to_string(r.statut));
  if (const char* rapport = rapportSanitizer(r.erreurs))
    fautes.push_back(qui + " wrote a sanitizer report on standard error (" + rapport + ")");
  return fautes.size() == avant;
}

bool estDonnee(const std::string& chemin) { return chemin == kArticles || chemin == kClients || chemin == kMdp; }

// Nothing in the directory but the data files, their save locks (empty,
// beside their files) and the directories in `prevus`.
void verifierEntrees(const e2e::Contenu& c, const std::vector<std::string>& prevus, std::vector<std::string>& fautes) {
  for (const auto& [chemin, contenu] : c.fichiers)
    if (!estDonnee(chemin)) fautes.push_back("file left behind: " + chemin);
  for (const auto& [chemin, contenu] : c.verrous) {
    if (!estDonnee(chemin.substr(0, chemin.size() - 5)))
      fautes.push_back("file left behind: " + chemin);
    else if (!contenu.empty())
      fautes.push_back(chemin + " is not empty");
  }
  for (const auto& autre : c.autres)
    if (std::find(prevus.begin(), prevus.end(), autre) == prevus.end()) fautes.push_back("entry left behind: " + autre);
}

/* ==== One session alone ==== */

// What the run's output says it did.
struct Deroulement {
  bool visite = false;    // the customer interface was chosen
  bool auRevoir = false;  // the session ended through its quit option
  std::string sortie;

  // Whether the session said it saved the table file `chemin`: a manager's
  // save that succeeded says so, even when the other one failed and the
  // session went on.
  bool aSauve(const std::string& chemin) const {
    const char* ligne =
        chemin == kArticles ? "Sauvegarde des articles effectuée.\n" : "Sauvegarde des clients effectuée.\n";
    return auRevoir || (!visite && sortie.find(ligne) != std::string::npos);
  }
};

std::string verifierFichier(const Deroulement& d, const std::string& chemin, const std::string& nouveau,
                            const std::string* ancien) {
  if (chemin == kMdp) return verifierMdp(nouveau);
  if (!d.aSauve(chemin)) return "changed by a session that did not save it through its quit option";
  if (d.visite && chemin == kArticles) return "changed by a customer visit";
  return verifierTable(chemin == kArticles ? Table::articles : Table::clients, nouveau, ancien, d.visite);
}

/* ==== A round: what each session said ==== */

const std::string kPaye = "Payement effectué.\n";
const std::string kNonPaye = "Payement non effectué.\n";
const std::string kAuRevoir = "Au revoir !\n";
const std::string kReessayer = "Voulez-vous réessayer l'enregistrement ? (1 pour Oui, 0 pour Non) : ";
const std::string kDeduit = "Montant déduit de la cagnotte avec succès.";
const std::string kFinGestion = "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\n" + kAuRevoir;

// What a session of the round said, read.
struct Dit {
  std::vector<Avis> avis;  // its standard error
  std::string verdict;     // a visit's last verdict (kPaye, kNonPaye), or empty
  bool salue = false;      // it ended with its goodbye (after its verdict, and a visit's questions to try again)
  bool deduit = false;     // a visit said its deduction was made

  // Its first notice of `g`, or nullptr.
  const Avis* premier(Genre g) const {
    for (const Avis& a : avis)
      if (a.genre == g) return &a;
    return nullptr;
  }
  bool paye() const { return verdict == kPaye; }
};

Dit lireDit(const Session& s, const e2e::Issue& r) {
  Dit d{.avis = lireAvis(r.erreurs), .verdict = "", .salue = false, .deduit = false};
  if (!s.visite) {
    d.salue = r.sortie.ends_with(kFinGestion);
    return d;
  }
  std::string_view sortie = r.sortie;
  d.salue = sortie.ends_with(kAuRevoir);
  if (d.salue) sortie.remove_suffix(kAuRevoir.size());
  while (sortie.ends_with(kReessayer)) sortie.remove_suffix(kReessayer.size());
  for (const std::string& v : {kPaye, kNonPaye})
    if (sortie.ends_with(v)) d.verdict = v;
  d.deduit = r.sortie.find(kDeduit) != std::string::npos;
  return d;
}

// The amount a visit's deduction took, or asked for: the one typed again
// once the first was refused for want of a kitty.
long deduite(const Session& s, const Dit& d) {
  return s.repli >= 0 && d.premier(Genre::refusInsuffisant) != nullptr ? s.repli : s.deduction;
}

std::string nomSession(const Tour& t, std::size_t i) {
  return "session " + std::to_string(i) + (t.sessions[i].visite ? " (visit)" : " (manager)");
}

// The notices of one session seen so far.
struct Vus {
  std::map<std::string, int> attentes;  // per file
  int refus = 0;                        // deductions refused
  bool echecFin = false;                // a visit's end save failed
};

// A wait for the lock of `a.fichier`, which the session saves `fois` times
// at most: no fault, once per save.
std::string attenteAdmise(const Avis& a, int fois, Vus& vus) {
  if (fois == 0) return "said it waited for the lock of " + a.fichier + ", a file it never saves: " + cite(a.texte);
  if (++vus.attentes[a.fichier] <= fois) return "";
  return "said " + std::to_string(vus.attentes[a.fichier]) + " times that it waited for the lock of " + a.fichier +
         ", which it saves at most " + std::to_string(fois) + " time" + (fois > 1 ? "s" : "") + ": " + cite(a.texte);
}

// What makes a notice a fault whichever session says it, as the end of a
// sentence about that session. A failed save is judged by what it lost,
// not here.
std::string fauteCommune(const Avis& a) {
  const std::string cle = std::to_string(a.cle);
  switch (a.genre) {
    case Genre::disparu:
      return "said " + a.fichier + " had vanished and wrote it anew, though no session of a round removes a file";
    case Genre::aussiModifie:
      return "said its values replaced another session's on " + std::string(a.article ? "article " : "customer ") +
             cle + ", though no two sessions of a round change one field of a record";
    case Genre::cagnotteRefusee:
      return "said customer " + cle +
             "'s kitty would have gone below 0.00 and left it as it was, though no session of a round asks that";
    default: return "said on standard error something no rule allows: " + cite(a.texte);
  }
}

// Why a visit's notice is a fault; empty when the round allows it. A visit
// saves the customer file at its end, and once more for a deduction; its
// deduction may be refused for want of a kitty (another visit of its
// customer may have spent it), of a customer a manager deleted, of a card a
// manager turned over, or because its save failed; its kitty is dropped when
// a manager deleted its customer. Its end save may fail, and be tried again
// (the file says whether its credit was lost), or fail with nothing of it
// lost.
std::string fauteDeVisite(const Tour& t, const Session& s, const Dit& d, const Avis& a, Vus& vus) {
  const bool supprime = t.clientsSupprimes.count(s.client) != 0;
  const bool basculee = t.cartesBasculees.count(s.client) != 0;
  const std::string client = "customer " + std::to_string(s.client);
  switch (a.genre) {
    case Genre::attente: {
      // Its end save, each time it was tried again, and its deduction's.
      const auto essais =
          std::count_if(d.avis.begin(), d.avis.end(), [](const Avis& x) { return x.genre == Genre::echecVisite; });
      const int saves = 1 + static_cast<int>(essais) + (s.deduction >= 0 ? 1 : 0) + (s.repli >= 0 ? 1 : 0);
      return attenteAdmise(a, a.fichier == kClients ? saves : 0, vus);
    }
    case Genre::refusInsuffisant:
    case Genre::refusClientAbsent:
    case Genre::refusSuspendue:
    case Genre::echecDeduction:
      if (s.deduction < 0) return "said a deduction was refused, though it asked none: " + cite(a.texte);
      if (++vus.refus > (s.repli >= 0 ? 2 : 1))
        return "said its deduction was refused more times than it asked: " + cite(a.texte);
      if (a.genre == Genre::refusClientAbsent && !supprime)
        return "said its deduction was refused for want of " + client + ", though no manager deleted it";
      if (a.genre == Genre::refusSuspendue && !basculee)
        return "said its deduction was refused for a suspended card, though no manager turned " + client +
               "'s card over";
      return "";
    case Genre::clientParti:
      if (a.cle != s.client)
        return "said customer " + std::to_string(a.cle) + " is gone, though its customer is " +
               std::to_string(s.client);
      if (!supprime) return "said its " + client + " is gone and its kitty not saved, though no manager deleted it";
      return "";
    case Genre::echecVisite: vus.echecFin = true; return "";
    case Genre::echecSansPerte: return a.fichier == kClients ? "" : fauteCommune(a);
    case Genre::refusOuiNon: return vus.echecFin ? "" : fauteCommune(a);
    default: return fauteCommune(a);
  }
}

// Why a manager's notice is a fault; empty when the round allows it. A
// manager saves each table file once; its change to a record another
// manager deleted is dropped; a save of it that failed loses its changes to
// that file, since its input then ends.
std::string fauteDeGestion(const Tour& t, const Avis& a, const Dit& d, Vus& vus) {
  switch (a.genre) {
    case Genre::attente: return attenteAdmise(a, a.fichier == kArticles || a.fichier == kClients ? 1 : 0, vus);
    case Genre::supprimeAilleurs:
      if ((a.article ? t.articlesSupprimes : t.clientsSupprimes).count(a.cle)) return "";
      return std::string("said its change to ") + (a.article ? "article " : "customer ") + std::to_string(a.cle) +
             " was dropped as another session deleted it, though no manager did";
    case Genre::echecGestion:
      if (d.salue) return "";
      return "could not save " + a.fichier + " (" + a.cause + "), so its changes to it are lost (" + a.fichier +
             " is not judged further)";
    default: return fauteCommune(a);
  }
}

// A sentence for each notice of session `i` that the round does not allow.
void jugerAvis(const Tour& t, std::size_t i, const Dit& d, std::vector<std::string>& fautes) {
  const Session& s = t.sessions[i];
  Vus vus;
  for (const Avis& a : d.avis) {
    const std::string faute = s.visite ? fauteDeVisite(t, s, d, a, vus) : fauteDeGestion(t, a, d, vus);
    if (!faute.empty()) fautes.push_back(nomSession(t, i) + " " + faute);
  }
}

/* ==== Money as the screen shows it ==== */

// The amount, in hundredths, that the last line of `sortie` beginning with
// `tete` shows right after it ("12.34" in "<tete>12.34 euros"); -1 when
// there is none.
long montantAffiche(const std::string& sortie, const std::string& tete) {
  const std::size_t p = sortie.rfind(tete);
  if (p == std::string::npos) return -1;
  std::size_t q = p + tete.size();
  long cents = 0;
  bool chiffres = false;
  for (; q < sortie.size() && sortie[q] != ' ' && sortie[q] != '\n'; ++q) {
    if (sortie[q] == '.') continue;
    if (sortie[q] < '0' || sortie[q] > '9') return -1;
    cents = cents * 10 + (sortie[q] - '0');
    chiffres = true;
  }
  return chiffres ? cents : -1;
}

const std::string kTeteTotal = "Prix total à payer: ";
const std::string kTeteBudget = "Budget : ";
const std::string kTeteCagnotte = "Cagnotte totale : ";
const std::string kTeteReste = "Il vous reste ";
const std::string kTeteMinimum = "Montant minimum à déduire pour payer : ";
const std::string kTeteAlerte = "Dépassement du budget autorisé de ";
// The bytes of the program's warnings text, its final NUL included: a
// warning that would not fit is dropped.
constexpr std::size_t kTailleAlertes = 200;

// The checkout of a visit against what its own screen shows: the last
// budget warning is the total shown less the budget shown (unless the
// warnings text had no room for it), and so is the minimum to deduct; a
// deduction of a customer no other visit of the round moves leaves the
// balance shown less the amount asked.
void verifierMontantsAffiches(const Tour& t, const Session& s, const Dit& d, const e2e::Issue& r,
                              const std::string& qui, std::vector<std::string>& fautes) {
  const std::size_t debut = r.sortie.rfind(kTeteTotal);
  if (debut == std::string::npos) return;
  const std::string caisse = r.sortie.substr(debut);
  const long total = montantAffiche(caisse, kTeteTotal), budget = montantAffiche(caisse, kTeteBudget);
  const std::string montants =
      "its total shown (" + e2e::euros(total) + ") less its budget shown (" + e2e::euros(budget) + ")";
  if (budget >= 0) {
    const std::size_t attention = caisse.find("Attention : ");
    if ((total > budget) != (attention != std::string::npos))
      fautes.push_back(qui +
                       (attention != std::string::npos ? " warns that its budget is passed, though "
                                                       : " gives no budget warning, though ") +
                       montants + " is " + e2e::euros(total - budget));
    if (attention != std::string::npos) {
      const std::size_t fin = caisse.find("\nVous ne pourrez", attention);
      const std::string bloc = caisse.substr(attention + 12, fin == std::string::npos ? 0 : fin + 1 - attention - 12);
      const std::string manquante = kTeteAlerte + e2e::euros(total - budget) + " euros.\n";
      if (!bloc.ends_with(manquante) && bloc.size() + manquante.size() < kTailleAlertes)
        fautes.push_back(qui + "'s last budget warning is not " + montants + ": " + cite(manquante) +
                         " is missing from " + cite(bloc));
    }
    const long minimum = montantAffiche(caisse, kTeteMinimum);
    if (minimum >= 0 && minimum != total - budget)
      fautes.push_back(qui + "'s minimum to deduct is " + e2e::euros(minimum) + ", not " + montants);
  }
  const auto memeClient = [&](const Session& autre) { return autre.visite && autre.client == s.client; };
  const bool seule = std::count_if(t.sessions.begin(), t.sessions.end(), memeClient) == 1;
  if (seule && d.deduit) {
    const long solde = montantAffiche(caisse, kTeteCagnotte), reste = montantAffiche(caisse, kTeteReste);
    if (solde >= 0 && reste != solde - deduite(s, d))
      fautes.push_back(qui + "'s deduction of " + e2e::euros(deduite(s, d)) + " left " + e2e::euros(reste) +
                       ", not its balance shown (" + e2e::euros(solde) + ") less that amount");
  }
}

// Session `i`: its end, its standard error, and its standard output, which
// ends with its verdict (a visit's) and its goodbye. A session that did not
// end well, or whose save failed, is not judged on what its output lacks
// then: its fault is said otherwise.
void verifierSessionDuTour(const Tour& t, std::size_t i, const e2e::Issue& r, const Dit& d,
                           std::vector<std::string>& fautes) {
  const Session& s = t.sessions[i];
  const std::string qui = nomSession(t, i);
  const bool finie = verifierFin(r, qui, fautes);
  // A sanitizer's report is all of its fault: its text is not judged.
  if (rapportSanitizer(r.erreurs) == nullptr) jugerAvis(t, i, d, fautes);
  if (s.visite && d.deduit && s.deduction < 0) fautes.push_back(qui + " made a deduction it never asked");
  if (!finie || d.premier(Genre::echecVisite) || d.premier(Genre::echecGestion)) return;
  // Only a visit over its budget may go without paying.
  const bool fin = !s.visite || (d.salue && (d.paye() || (s.budget && d.verdict == kNonPaye)));
  const std::string attendue = s.visite ? kPaye + kAuRevoir : kFinGestion;
  if (!d.salue || !fin)
    fautes.push_back(qui + "'s standard output does not end with " + cite(attendue) + " but with " +
                     cite(r.sortie.substr(r.sortie.size() - std::min<std::size_t>(r.sortie.size(), 120))));
  if (s.visite) verifierMontantsAffiches(t, s, d, r, qui, fautes);
}

/* ==== A round: the table files ==== */

// An amount as the writer prints it ("%.2f": "12.50", "-0.05"), in cents;
// false when `texte` is not one.
bool lireCentimes(const std::string& texte, long& cents) {
  const bool negatif = texte.starts_with("-");
  const std::size_t point = texte.find('.');
  if (point == std::string::npos || point == (negatif ? 1u : 0u) || point + 3 != texte.size()) return false;
  long n = 0;
  for (std::size_t i = negatif ? 1 : 0; i < texte.size(); ++i) {
    if (i == point) continue;
    if (texte[i] < '0' || texte[i] > '9' || n > 100000000000L) return false;
    n = n * 10 + (texte[i] - '0');
  }
  cents = negatif ? -n : n;
  return true;
}

// One row as the writer writes it, read back; false when it is not one.
bool lireRang(const std::string& rang, Article& x) {
  std::istringstream champs(rang);
  std::string poids, volume, prix;
  return champs >> x.ref >> poids >> volume >> prix && lireCentimes(poids, x.poids) && lireCentimes(volume, x.volume) &&
         lireCentimes(prix, x.prix) && ligne(x) == rang;
}
bool lireRang(const std::string& rang, Client& x) {
  std::istringstream champs(rang);
  std::string cagnotte;
  return champs >> x.num >> cagnotte >> x.etat && lireCentimes(cagnotte, x.cagnotte) && ligne(x) == rang;
}
int cleDe(const Article& x) { return x.ref; }
int cleDe(const Client& x) { return x.num; }

// The rows of a table file in its writer's format, by key, in file order;
// a sentence for each row that is not one, and for each key found twice.
template <class Rang>
struct Rangs {
  std::vector<Rang> ordre;
  std::map<int, Rang> parCle;
  std::vector<std::string> fautes;
};

template <class Rang>
Rangs<Rang> lireRangs(const std::string& fichier, const char* nom, const std::string& contenu) {
  Rangs<Rang> r;
  std::size_t numero = 0;
  for (std::size_t p = 0; p < contenu.size();) {
    const std::size_t q = std::min(contenu.find('\n', p), contenu.size() - 1) + 1;
    const std::string texte = contenu.substr(p, q - p);
    p = q;
    ++numero;
    Rang x{};
    if (!lireRang(texte, x)) {
      r.fautes.push_back(fichier + "'s row " + std::to_string(numero) + " " + cite(texte) +
                         " is not in its writer's format");
    } else if (!r.parCle.emplace(cleDe(x), x).second) {
      r.fautes.push_back(fichier + " holds " + nom + " " + std::to_string(cleDe(x)) + " twice");
    } else {
      r.ordre.push_back(x);
    }
  }
  return r;
}

// The rows a round must leave in a table file: the shop's rows no manager
// deleted, in their order, then the managers' additions in any order.
template <class Rang>
struct Attendus {
  std::vector<Rang> tete;
  std::vector<Rang> ajouts;
  const std::set<int>* supprimes;
};

// The table file `fichier` (its rows `lus`) against `attendus`: a sentence
// for each row missing, left or added that should not be, and for the
// order; `ecart(lu, attendu)` words a row of the shop that differs.
template <class Rang, class Ecart>
void comparerRangs(const std::string& fichier, const char* nom, const Rangs<Rang>& lus, const Attendus<Rang>& attendus,
                   Ecart ecart, std::vector<std::string>& fautes) {
  fautes.insert(fautes.end(), lus.fautes.begin(), lus.fautes.end());
  const std::size_t avant = fautes.size();
  std::set<int> prevus;
  for (const Rang& x : attendus.tete) {
    prevus.insert(cleDe(x));
    const auto lu = lus.parCle.find(cleDe(x));
    if (lu == lus.parCle.end())
      fautes.push_back(std::string(nom) + " " + std::to_string(cleDe(x)) + " is missing from " + fichier +
                       ", though no manager deleted it");
    else if (ligne(lu->second) != ligne(x))
      ecart(lu->second, x);
  }
  for (const Rang& x : attendus.ajouts) {
    prevus.insert(cleDe(x));
    const auto lu = lus.parCle.find(cleDe(x));
    const std::string qui = std::string(nom) + " " + std::to_string(cleDe(x)) + ", added by a manager,";
    if (lu == lus.parCle.end())
      fautes.push_back(qui + " is missing from " + fichier);
    else if (ligne(lu->second) != ligne(x))
      fautes.push_back(qui + " is " + cite(ligne(lu->second)) + ", not " + cite(ligne(x)));
  }
  for (const Rang& x : lus.ordre) {
    if (prevus.count(cleDe(x))) continue;
    fautes.push_back(std::string(nom) + " " + std::to_string(cleDe(x)) + " is in " + fichier +
                     (attendus.supprimes->count(cleDe(x)) ? ", though a manager deleted it"
                                                          : ", though the shop had none and no manager added it"));
  }
  if (fautes.size() != avant) return;
  for (std::size_t i = 0; i < attendus.tete.size(); ++i)
    if (cleDe(lus.ordre[i]) != cleDe(attendus.tete[i])) {
      fautes.push_back(fichier + " does not hold the shop's rows first and in their order: row " +
                       std::to_string(i + 1) + " is " + nom + " " + std::to_string(cleDe(lus.ordre[i])) + ", not " +
                       std::to_string(cleDe(attendus.tete[i])));
      return;
    }
}

// The article file: untouched with no manager; otherwise the shop's rows
// no manager deleted, each with its new values if one changed it, then
// every addition.
// The faults `comparer` finds in the table file `fichier`, or one sentence
// for them all when the file is byte for byte what it was before the round:
// no session saved it.
template <class Comparer>
void juger(const Tour& t, const std::string& fichier, const std::string& contenu, Comparer comparer,
           std::vector<std::string>& fautes) {
  std::vector<std::string> trouvees;
  comparer(trouvees);
  if (!trouvees.empty() && contenu == t.fichiers.at(fichier))
    trouvees = {fichier + " is byte for byte as it was before the round: no session saved it"};
  fautes.insert(fautes.end(), trouvees.begin(), trouvees.end());
}

// The article file: untouched with no manager; otherwise the shop's rows
// no manager deleted, each with its new values if one changed it, then
// every addition.
void verifierArticles(const Tour& t, const std::string& contenu, std::vector<std::string>& fautes) {
  const bool gestionnaire =
      std::any_of(t.sessions.begin(), t.sessions.end(), [](const Session& s) { return !s.visite; });
  if (!gestionnaire) {
    if (contenu != t.fichiers.at(kArticles))
      fautes.push_back(kArticles + " has changed, though no manager ran: it holds " + cite(contenu));
    return;
  }
  Attendus<Article> attendus{.tete = {}, .ajouts = t.articlesAjoutes, .supprimes = &t.articlesSupprimes};
  for (const auto& x : t.articles)
    if (!t.articlesSupprimes.count(x.ref)) attendus.tete.push_back(t.modifies.count(x.ref) ? t.modifies.at(x.ref) : x);
  juger(
      t, kArticles, contenu,
      [&](std::vector<std::string>& trouvees) {
        const auto ecart = [&](const Article& lu, const Article& attendu) {
          trouvees.push_back("article " + std::to_string(attendu.ref) + " is " + cite(ligne(lu)) + ", not " +
                             cite(ligne(attendu)) +
                             (t.modifies.count(attendu.ref) ? " as a manager changed it" : " as the shop had it"));
        };
        comparerRangs(kArticles, "article", lireRangs<Article>(kArticles, "article", contenu), attendus, ecart,
                      trouvees);
      },
      fautes);
}

// A session and an amount, in cents.
using Montants = std::vector<std::pair<std::size_t, long>>;

// How the visits of one customer moved its kitty.
struct Mouvement {
  long net = 0;  // the credits less the deductions, in cents
  // The credits of the visits that paid, the deductions that said they were
  // made; and those that must not count.
  Montants credits, deductions, creditsNonPayes, deductionsNonFaites;
  // The credits of visits that paid but whose end save failed: each is in
  // the file if trying again saved it, lost otherwise.
  Montants incertains;
};

std::map<int, Mouvement> mouvements(const Tour& t, const std::vector<Dit>& dits) {
  std::map<int, Mouvement> m;
  for (std::size_t i = 0; i < dits.size(); ++i) {
    const Session& s = t.sessions[i];
    if (!s.visite) continue;
    Mouvement& x = m[s.client];
    const bool echec = dits[i].premier(Genre::echecVisite) != nullptr;
    (!dits[i].paye() ? x.creditsNonPayes : echec ? x.incertains : x.credits).emplace_back(i, s.credit);
    if (s.deduction >= 0) (dits[i].deduit ? x.deductions : x.deductionsNonFaites).emplace_back(i, deduite(s, dits[i]));
  }
  for (auto& [num, x] : m) {
    for (const auto& [i, c] : x.credits) x.net += c;
    for (const auto& [i, d] : x.deductions) x.net -= d;
  }
  return m;
}

// "credits of sessions 2 (0.50) and 5 (1.00)", "deduction of session 3
// (2.00)", "credits none".
std::string liste(const char* quoi, const Montants& v) {
  if (v.empty()) return std::string(quoi) + "s none";
  std::string r = std::string(quoi) + (v.size() > 1 ? "s of sessions " : " of session ");
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) r += k + 1 == v.size() ? " and " : ", ";
    r += std::to_string(v[k].first) + " (" + e2e::euros(v[k].second) + ")";
  }
  return r;
}

// Which one movement, lacking or counted when it should not be, makes a
// kitty `ecart` cents off; empty when none does.
std::string ecartExplique(const Mouvement& m, long ecart) {
  const auto chercher = [&](const Montants& v, long signe, const char* texte) {
    for (const auto& [i, c] : v)
      if (c != 0 && ecart == signe * c) return "; it " + std::string(texte) + " of session " + std::to_string(i);
    return std::string();
  };
  for (const std::string& r :
       {chercher(m.credits, -1, "lacks the credit"), chercher(m.deductions, 1, "lacks the deduction"),
        chercher(m.credits, 1, "counts twice the credit"), chercher(m.deductions, -1, "counts twice the deduction"),
        chercher(m.creditsNonPayes, 1, "counts the credit of a visit that did not pay, that"),
        chercher(m.deductionsNonFaites, -1, "counts a deduction said not made, that")})
    if (!r.empty()) return r;
  return "";
}

// Which of the uncertain credits `m.incertains` the kitty `lu` holds, its
// start being `depart`: a set of them (as bits) that makes it up, the
// largest; -1 when none does.
long creditsSauves(const Mouvement& m, long depart, long lu) {
  long choisi = -1;
  for (long bits = 0; bits < (1L << m.incertains.size()); ++bits) {
    long somme = depart + m.net;
    for (std::size_t k = 0; k < m.incertains.size(); ++k)
      if (bits >> k & 1) somme += m.incertains[k].second;
    if (somme == lu && (choisi < 0 || __builtin_popcountl(bits) > __builtin_popcountl(choisi))) choisi = bits;
  }
  return choisi;
}

// The customer file: every customer no manager deleted, its kitty its start
// moved by its visits, its card turned over if a manager did; then the new
// customers. A kitty that is right is still wrong below 0.00: two visits
// spent it at once. The credit of a visit whose end save failed is lost when
// the kitty lacks it.
void verifierClients(const Tour& t, const std::vector<Dit>& dits, const std::string& contenu,
                     std::vector<std::string>& fautes) {
  const auto mouvement = mouvements(t, dits);
  const auto lus = lireRangs<Client>(kClients, "customer", contenu);
  std::map<int, Client> depart;
  std::vector<std::string> perdus;
  Attendus<Client> attendus{.tete = {}, .ajouts = {}, .supprimes = &t.clientsSupprimes};
  for (Client x : t.clients) {
    if (t.clientsSupprimes.count(x.num)) continue;
    depart[x.num] = x;
    if (const auto m = mouvement.find(x.num); m != mouvement.end()) {
      const auto lu = lus.parCle.find(x.num);
      const long sauves = lu == lus.parCle.end() ? -1 : creditsSauves(m->second, x.cagnotte, lu->second.cagnotte);
      for (std::size_t k = 0; k < m->second.incertains.size(); ++k) {
        const auto [i, credit] = m->second.incertains[k];
        if (sauves >= 0 && (sauves >> k & 1)) x.cagnotte += credit;
        if (sauves >= 0 && !(sauves >> k & 1))
          perdus.push_back(nomSession(t, i) + " could not save " + kClients + " (" +
                           dits[i].premier(Genre::echecVisite)->cause + "): its credit of " + e2e::euros(credit) +
                           " to customer " + std::to_string(x.num) + " is lost");
      }
      x.cagnotte += m->second.net;
    }
    if (t.cartesBasculees.count(x.num)) x.etat = 1 - x.etat;
    attendus.tete.push_back(x);
  }
  for (const int num : t.clientsAjoutes) attendus.ajouts.push_back(Client{num, 0, 0});
  const auto pourquoi = [&](int num) {
    const auto m = mouvement.find(num);
    const Mouvement rien;
    const Mouvement& x = m == mouvement.end() ? rien : m->second;
    return "start " + e2e::euros(depart.at(num).cagnotte) + ", " + liste("credit", x.credits) + ", " +
           liste("deduction", x.deductions) +
           (x.incertains.empty() ? "" : ", " + liste("credit", x.incertains) + " whose save failed");
  };
  juger(
      t, kClients, contenu,
      [&](std::vector<std::string>& trouvees) {
        trouvees = perdus;
        const auto ecart = [&](const Client& lu, const Client& attendu) {
          const std::string qui = "customer " + std::to_string(attendu.num);
          if (lu.cagnotte != attendu.cagnotte) {
            const auto m = mouvement.find(attendu.num);
            trouvees.push_back(qui + "'s kitty is " + e2e::euros(lu.cagnotte) + ", expected " +
                               e2e::euros(attendu.cagnotte) + " (" + pourquoi(attendu.num) + ")" +
                               (m == mouvement.end() ? "" : ecartExplique(m->second, lu.cagnotte - attendu.cagnotte)));
          }
          if (lu.etat != attendu.etat)
            trouvees.push_back(
                qui + "'s card state is " + std::to_string(lu.etat) + ", expected " + std::to_string(attendu.etat) +
                " (start " + std::to_string(depart.at(attendu.num).etat) +
                (t.cartesBasculees.count(attendu.num) ? ", turned over by a manager)" : ", not turned over)"));
        };
        comparerRangs(kClients, "customer", lus, attendus, ecart, trouvees);
        for (const Client& x : attendus.tete)
          if (const auto lu = lus.parCle.find(x.num);
              lu != lus.parCle.end() && lu->second.cagnotte == x.cagnotte && x.cagnotte < 0)
            trouvees.push_back("customer " + std::to_string(x.num) + "'s kitty is " + e2e::euros(x.cagnotte) +
                               ", below 0.00 (" + pourquoi(x.num) + ")");
      },
      fautes);
}

}  // namespace

std::vector<std::string> verifierSession(const Cas& c, const e2e::Resultat& r) {
  std::vector<std::string> fautes;
  verifierFin(r, "the session", fautes);
  std::vector<std::string> prevus;
  for (const auto& d : c.dossiers) prevus.push_back(d + "/");
  verifierEntrees(r, prevus, fautes);

  const Deroulement d{.visite = r.sortie.find("Vous avez choisi l'interface client.") != std::string::npos,
                      .auRevoir = r.sortie.find("Au revoir !\n") != std::string::npos,
                      .sortie = r.sortie};
  for (const std::string& chemin : {kArticles, kClients, kMdp}) {
    const auto avant = c.fichiers.find(chemin);
    const std::string* ancien = avant == c.fichiers.end() ? nullptr : &avant->second;
    const auto apres = r.fichiers.find(chemin);
    std::string faute;
    if (apres == r.fichiers.end())
      faute = ancien == nullptr ? "" : "has disappeared";
    else if (ancien == nullptr || *ancien != apres->second)
      faute = verifierFichier(d, chemin, apres->second, ancien);
    if (!faute.empty()) fautes.push_back(chemin + ": " + faute);
  }
  return fautes;
}

std::vector<std::string> verifierTour(const Tour& t, const std::vector<e2e::Issue>& issues, const std::string& incident,
                                      const e2e::Contenu& c) {
  std::vector<std::string> fautes;
  if (!incident.empty()) fautes.push_back("the round was not run as drawn: " + incident);
  std::vector<Dit> dits;
  // The table files a manager could not save: its changes to them are lost,
  // which is its fault; what the file lacks then is not said again.
  std::set<std::string> nonJuges;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    dits.push_back(lireDit(t.sessions[i], issues[i]));
    verifierSessionDuTour(t, i, issues[i], dits.back(), fautes);
    for (const Avis& a : dits.back().avis)
      if (a.genre == Genre::echecGestion && !dits.back().salue) nonJuges.insert(a.fichier);
  }
  verifierEntrees(c, {}, fautes);
  if (c.lire(kMdp) != t.fichiers.at(kMdp))
    fautes.push_back(kMdp + " has changed, though no session of a round changes the password: it holds " +
                     cite(c.lire(kMdp)));
  if (!nonJuges.count(kArticles)) verifierArticles(t, c.lire(kArticles), fautes);
  if (!nonJuges.count(kClients)) verifierClients(t, dits, c.lire(kClients), fautes);
  return fautes;
}

}  // namespace fuzz
