#include "invariants.hpp"

#include <algorithm>
#include <map>
#include <sstream>

#include "format.hpp"
#include "rapport.hpp"

namespace fuzz {

namespace {

/* ==== Shared by both kinds of run ==== */

// How a run ended: by itself, with status 0, and no sanitizer report.
// Takes an e2e::Resultat or an e2e::Issue.
template <class Fin>
void verifierFin(const Fin& r, const std::string& qui, std::vector<std::string>& fautes) {
  if (r.delaiDepasse)
    fautes.push_back(qui + "did not end by itself within the time limit");
  else if (r.signal != 0)
    fautes.push_back(qui + "killed by signal " + std::to_string(r.signal));
  else if (r.statut != 0)
    fautes.push_back(qui + "exit status " + std::to_string(r.statut));
  for (const char* rapport : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
    if (r.erreurs.find(rapport) != std::string::npos) {
      fautes.push_back(qui + "sanitizer report: " + rapport);
      break;
    }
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

/* ==== A round ==== */

// A table file that holds `tete`, in that order, then the rows `ajouts` in
// any order.
std::string verifierRangs(const std::string& contenu, const std::vector<std::string>& tete,
                          std::vector<std::string> ajouts) {
  std::vector<std::string> rangs;
  for (std::size_t p = 0; p < contenu.size();) {
    const std::size_t q = std::min(contenu.find('\n', p), contenu.size() - 1) + 1;
    rangs.push_back(contenu.substr(p, q - p));
    p = q;
  }
  if (rangs.size() != tete.size() + ajouts.size())
    return std::to_string(rangs.size()) + " rows for " + std::to_string(tete.size() + ajouts.size());
  for (std::size_t i = 0; i < tete.size(); ++i)
    if (rangs[i] != tete[i])
      return "row " + std::to_string(i + 1) + " is " + echappe(rangs[i]) + ", not " + echappe(tete[i]);
  std::vector<std::string> reste(rangs.begin() + static_cast<long>(tete.size()), rangs.end());
  std::sort(reste.begin(), reste.end());
  std::sort(ajouts.begin(), ajouts.end());
  if (reste != ajouts) return "the rows after the shop's are not the ones the managers added";
  return "";
}

const std::string kPaye = "Payement effectué.\nAu revoir !\n";
const std::string kNonPaye = "Payement non effectué.\nAu revoir !\n";
const std::string kDeduit = "Montant déduit de la cagnotte avec succès.";

bool paye(const e2e::Issue& r) { return r.sortie.ends_with(kPaye); }
bool deduit(const e2e::Issue& r) { return r.sortie.find(kDeduit) != std::string::npos; }

// Takes `debut` off the start of `s` when it is there.
bool retirer(std::string& s, const std::string& debut) {
  if (!s.starts_with(debut)) return false;
  s.erase(0, debut.size());
  return true;
}

// What the order of the saves may make a visit say on standard error, in
// this order: its deduction refused (for want of a kitty, of a customer a
// manager deleted, or of a card a manager suspended), then that its
// customer is gone.
bool erreursDeVisite(const Tour& t, const Session& s, std::string e) {
  const bool supprime = t.clientsSupprimes.count(s.client) != 0;
  const bool basculee = t.cartesBasculees.count(s.client) != 0;
  if (s.deduction >= 0 &&
      !retirer(e, "\033[31mERREUR : Cagnotte insuffisante. Impossible de déduire la cagnotte.\033[0m\n ")) {
    if (supprime) retirer(e, "\033[31mERREUR : Client non trouvé. Impossible de déduire la cagnotte.\033[0m\n ");
    if (basculee) retirer(e, "\033[31mERREUR : Carte suspendue. Impossible de déduire la cagnotte.\033[0m\n ");
  }
  if (supprime)
    retirer(e, "Attention : le client " + std::to_string(s.client) +
                   " n'existe plus ; sa cagnotte n'est pas enregistrée.\n");
  return e.empty();
}

// What it may make a manager say: one line for each record it changed and
// another manager deleted.
bool erreursDeGestion(const Tour& t, const std::string& e) {
  std::istringstream lignes(e);
  std::string ligne;
  while (std::getline(lignes, ligne)) {
    bool prevue = false;
    for (const int ref : t.articlesSupprimes)
      prevue =
          prevue || ligne == "Attention : l'article " + std::to_string(ref) +
                                 " a été supprimé par une autre session ; votre modification n'est pas enregistrée.";
    for (const int num : t.clientsSupprimes)
      prevue =
          prevue || ligne == "Attention : le client " + std::to_string(num) +
                                 " a été supprimé par une autre session ; votre modification n'est pas enregistrée.";
    if (!prevue) return false;
  }
  return e.empty() || e.ends_with("\n");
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
void verifierMontantsAffiches(const Tour& t, const Session& s, const e2e::Issue& r, const std::string& qui,
                              std::vector<std::string>& fautes) {
  const std::size_t debut = r.sortie.rfind(kTeteTotal);
  if (debut == std::string::npos) return;
  const std::string caisse = r.sortie.substr(debut);
  const long total = montantAffiche(caisse, kTeteTotal), budget = montantAffiche(caisse, kTeteBudget);
  if (budget >= 0) {
    const std::size_t attention = caisse.find("Attention : ");
    if ((total > budget) != (attention != std::string::npos))
      fautes.push_back(qui + "the checkout's warning contradicts its total and budget as shown");
    if (attention != std::string::npos) {
      const std::size_t fin = caisse.find("\nVous ne pourrez", attention);
      const std::string bloc = caisse.substr(attention + 12, fin == std::string::npos ? 0 : fin + 1 - attention - 12);
      const std::string manquante = kTeteAlerte + e2e::euros(total - budget) + " euros.\n";
      if (!bloc.ends_with(manquante) && bloc.size() + manquante.size() < kTailleAlertes)
        fautes.push_back(qui + "the last budget warning is not the total shown less the budget shown");
    }
    const long minimum = montantAffiche(caisse, kTeteMinimum);
    if (minimum >= 0 && minimum != total - budget)
      fautes.push_back(qui + "the minimum to deduct is not the total shown less the budget shown");
  }
  const auto memeClient = [&](const Session& autre) { return autre.visite && autre.client == s.client; };
  const bool seule = std::count_if(t.sessions.begin(), t.sessions.end(), memeClient) == 1;
  if (seule && deduit(r)) {
    const long solde = montantAffiche(caisse, kTeteCagnotte), reste = montantAffiche(caisse, kTeteReste);
    if (solde >= 0 && reste != solde - s.deduction)
      fautes.push_back(qui + "the deduction did not leave the balance shown less the amount asked");
  }
}

void verifierSessionDuTour(const Tour& t, std::size_t i, const e2e::Issue& r, std::vector<std::string>& fautes) {
  const Session& s = t.sessions[i];
  const std::string qui = "session " + std::to_string(i) + ": ";
  verifierFin(r, qui, fautes);
  if (!(s.visite ? erreursDeVisite(t, s, r.erreurs) : erreursDeGestion(t, r.erreurs)))
    fautes.push_back(qui + "standard error " + echappe(r.erreurs));
  if (s.visite) {
    // Only a visit over its budget may go without paying.
    if (!paye(r) && !(s.budget && r.sortie.ends_with(kNonPaye)))
      fautes.push_back(qui + "standard output does not end with " + echappe(kPaye));
    if (deduit(r) && s.deduction < 0) fautes.push_back(qui + "a deduction made that was never asked");
    verifierMontantsAffiches(t, s, r, qui, fautes);
    return;
  }
  const std::string fin = "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\nAu revoir !\n";
  if (!r.sortie.ends_with(fin)) fautes.push_back(qui + "standard output does not end with " + echappe(fin));
}

// The article file: untouched with no manager; otherwise the shop's rows
// no manager deleted, each with its new values if one changed it, then
// every addition.
std::string verifierArticles(const Tour& t, const std::string& contenu) {
  const bool gestionnaire =
      std::any_of(t.sessions.begin(), t.sessions.end(), [](const Session& s) { return !s.visite; });
  if (!gestionnaire) return contenu == t.fichiers.at(kArticles) ? "" : "changed, though no manager ran";
  std::vector<std::string> tete, ajouts;
  for (const auto& x : t.articles)
    if (!t.articlesSupprimes.count(x.ref)) tete.push_back(ligne(t.modifies.count(x.ref) ? t.modifies.at(x.ref) : x));
  for (const auto& x : t.articlesAjoutes) ajouts.push_back(ligne(x));
  return verifierRangs(contenu, tete, ajouts);
}

// How the visits moved each customer's kitty, in cents: the credits of those
// that paid, less the deductions that said they were made.
std::map<int, long> mouvements(const Tour& t, const std::vector<e2e::Issue>& issues) {
  std::map<int, long> m;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const Session& s = t.sessions[i];
    if (!s.visite) continue;
    if (paye(issues[i])) m[s.client] += s.credit;
    if (deduit(issues[i])) m[s.client] -= s.deduction;
  }
  return m;
}

// The customer file: every customer no manager deleted, its kitty its start
// moved by its visits, its card turned over if a manager did; then the new
// customers.
std::string verifierClients(const Tour& t, const std::map<int, long>& mouvement, const std::string& contenu) {
  std::vector<std::string> tete, ajouts;
  for (Client x : t.clients) {
    if (t.clientsSupprimes.count(x.num)) continue;
    if (const auto m = mouvement.find(x.num); m != mouvement.end()) x.cagnotte += m->second;
    if (t.cartesBasculees.count(x.num)) x.etat = 1 - x.etat;
    tete.push_back(ligne(x));
  }
  for (const int num : t.clientsAjoutes) ajouts.push_back(ligne(Client{num, 0, 0}));
  return verifierRangs(contenu, tete, ajouts);
}

// The kitties of the customer file, which is in its writer's format: none
// below 0.00, and their sum the starts of the customers no manager deleted
// moved by their visits.
std::string verifierSomme(const Tour& t, const std::map<int, long>& mouvement, const std::string& contenu) {
  long attendue = 0;
  for (const Client& x : t.clients) {
    if (t.clientsSupprimes.count(x.num)) continue;
    attendue += x.cagnotte;
    if (const auto m = mouvement.find(x.num); m != mouvement.end()) attendue += m->second;
  }
  long somme = 0;
  std::istringstream lignes(contenu);
  std::string ligne;
  while (std::getline(lignes, ligne)) {
    std::istringstream champs(ligne);
    int num = 0;
    std::string euros;
    if (!(champs >> num >> euros)) return "row " + echappe(ligne) + " has no kitty";
    if (euros.starts_with("-")) return "the kitty of customer " + std::to_string(num) + " is " + euros;
    euros.erase(std::remove(euros.begin(), euros.end(), '.'), euros.end());
    somme += std::stol(euros);
  }
  if (somme != attendue)
    return "the kitties add up to " + e2e::euros(somme) + ", not " + e2e::euros(attendue) +
           " (starts + credits of the visits that paid - deductions made)";
  return "";
}

}  // namespace

std::vector<std::string> verifierSession(const Cas& c, const e2e::Resultat& r) {
  std::vector<std::string> fautes;
  verifierFin(r, "", fautes);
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
  if (!incident.empty()) fautes.push_back(incident);
  for (std::size_t i = 0; i < issues.size(); ++i) verifierSessionDuTour(t, i, issues[i], fautes);
  verifierEntrees(c, {}, fautes);
  if (c.lire(kMdp) != t.fichiers.at(kMdp)) fautes.push_back(kMdp + " has changed");
  if (const std::string f = verifierArticles(t, c.lire(kArticles)); !f.empty()) fautes.push_back(kArticles + ": " + f);
  const auto mouvement = mouvements(t, issues);
  for (const auto& verifier : {verifierSomme, verifierClients})
    if (const std::string f = verifier(t, mouvement, c.lire(kClients)); !f.empty())
      fautes.push_back(kClients + ": " + f);
  return fautes;
}

}  // namespace fuzz
