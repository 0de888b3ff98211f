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

// What the order of the saves may make a manager say: one line for each
// record it changed and another manager deleted.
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

void verifierSessionDuTour(const Tour& t, std::size_t i, const e2e::Issue& r, std::vector<std::string>& fautes) {
  const Session& s = t.sessions[i];
  const std::string qui = "session " + std::to_string(i) + ": ";
  verifierFin(r, qui, fautes);
  // A visit of a customer a manager deleted may find it gone when it saves.
  const std::string averti =
      "Attention : le client " + std::to_string(s.client) + " n'existe plus ; sa cagnotte n'est pas enregistrée.\n";
  const bool prevues = s.visite ? r.erreurs.empty() || (t.clientsSupprimes.count(s.client) && r.erreurs == averti)
                                : erreursDeGestion(t, r.erreurs);
  if (!prevues) fautes.push_back(qui + "standard error " + echappe(r.erreurs));
  const std::string fin = s.visite
                              ? "Payement effectué.\nAu revoir !\n"
                              : "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\nAu revoir !\n";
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

// The customer file: every customer no manager deleted, its kitty its start
// plus the credits of all its visits, its card turned over if a manager
// did; then the new customers.
std::string verifierClients(const Tour& t, const std::string& contenu) {
  std::map<int, long> credits;
  for (const auto& s : t.sessions)
    if (s.visite) credits[s.client] += s.credit;
  std::vector<std::string> tete, ajouts;
  for (Client x : t.clients) {
    if (t.clientsSupprimes.count(x.num)) continue;
    x.cagnotte += credits[x.num];
    if (t.cartesBasculees.count(x.num)) x.etat = 1 - x.etat;
    tete.push_back(ligne(x));
  }
  for (const int num : t.clientsAjoutes) ajouts.push_back(ligne(Client{num, 0, 0}));
  return verifierRangs(contenu, tete, ajouts);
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
  if (const std::string f = verifierClients(t, c.lire(kClients)); !f.empty()) fautes.push_back(kClients + ": " + f);
  return fautes;
}

}  // namespace fuzz
