/*
 * Plays rounds of program sessions that run at once on one directory, and judges what they leave.
 * executerTours makes a round from its seed, has jouer hold the sessions and let them go, then
 * passes their ends and the directory's contents to verifierTour. A session is known by its index
 * alone: jouer starts them in the order of t.sessions and returns their ends in that order, which
 * the judgement, the report and the counts all rely on.
 */
#include "parallele.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "avis.hpp"
#include "invariants.hpp"
#include "rapport.hpp"
#include "support/parallele.hpp"
#include "tour.hpp"

namespace fuzz {

namespace {

// Starts every session of the round, waits until all are held, then releases
// them (the managers first when the round says so) and collects their ends.
// `incident` says why the hold failed; a session that does not end in time
// is killed, which its end says.
std::vector<e2e::Issue> jouer(const Tour& t, const std::filesystem::path& dossier, double delai,
                              std::string& incident) {
  e2e::Groupe g;
  for (const auto& s : t.sessions) g.lancer(dossier, s.script.debut);
  // A failed hold doesn't stop the round: the sessions are still released and their ends
  // collected, and the incident goes to verifierTour with them.
  if (!g.attendreLecture(delai)) incident = g.incident();
  std::vector<std::pair<std::size_t, std::string>> gestions, visites;
  std::vector<std::size_t> indicesGestions;
  // Unless the round puts managers first, `gestions` stays empty and `visites` holds every
  // session, managers included, so that one call releases them all.
  for (std::size_t i = 0; i < t.sessions.size(); ++i) {
    const bool avant = t.gestionsDAbord && !t.sessions[i].visite;
    (avant ? gestions : visites).emplace_back(i, t.sessions[i].script.suite);
    if (avant) indicesGestions.push_back(i);
  }
  if (!gestions.empty()) {
    g.liberer(gestions);
    // Waits for the managers' indices only, as the visits are still held here and can't end yet.
    g.attendreFin(delai, indicesGestions);
  }
  g.liberer(visites);
  g.attendreFin(delai);
  std::vector<e2e::Issue> issues;
  for (std::size_t i = 0; i < g.taille(); ++i) issues.push_back(g.issue(i));
  return issues;
}

// Prints what is needed to replay and understand one failed round. `graine` must be that round's
// own seed, not the run's, or the replay line would play another round.
void signalerEchec(unsigned long long graine, const Tour& t, const std::vector<e2e::Issue>& issues,
                   const e2e::Contenu& c, const std::vector<std::string>& fautes) {
  std::printf("\nFAILURE of round seed %llu (replay: drive_fuzz --parallele --graine %llu --sessions 1)\n", graine,
              graine);
  if (t.gestionsDAbord) std::printf("  the managers released first, the visits once they had ended\n");
  for (const auto& f : fautes) std::printf("  - %s\n", f.c_str());
  montrerFichiers("files before", t.fichiers);
  montrerFichiers("files after", c.fichiers);
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const auto& s = t.sessions[i];
    std::printf("  session %zu (%s): before the hold %s, after it %s\n", i, s.visite ? "visit" : "manager",
                echappe(s.script.debut).c_str(), echappe(s.script.suite).c_str());
    std::printf("    standard error = %s\n", echappe(issues[i].erreurs).c_str());
    std::printf("    end of standard output = %s\n", finEchappee(issues[i].sortie, 300).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int executerTours(unsigned long long graine, unsigned long long tours, double delai, bool verbeux) {
  std::printf("drive_fuzz --parallele: program %s, seed %llu, %llu rounds\n", e2e::programme().c_str(), graine, tours);
  std::fflush(stdout);
  unsigned long long echecs = 0, sessions = 0, visites = 0, averties = 0, deductions = 0, refusees = 0, attentes = 0,
                     echouees = 0;
  for (unsigned long long i = 0; i < tours; ++i) {
    // Each round has its own seed: a run of 3 rounds from seed 100 plays 100, 101 and 102, and a
    // failure in the last is replayed alone with 102.
    const unsigned long long g = graine + i;
    const Tour t = genererTour(g);
    const e2e::DossierTemporaire d({.fichiers = t.fichiers});
    std::string incident;
    const auto issues = jouer(t, d.chemin(), delai, incident);
    const auto contenu = d.contenu();
    const auto fautes = verifierTour(t, issues, incident, contenu);
    sessions += t.sessions.size();
    for (std::size_t k = 0; k < issues.size(); ++k) {
      for (const Avis& a : lireAvis(issues[k].erreurs)) {
        // These two count notices, not sessions: a manager that waited for two files adds 2. The
        // visit counts below add at most 1 per visit.
        attentes += a.genre == Genre::attente;
        echouees += estEchec(a.genre);
      }
      if (!t.sessions[k].visite) continue;
      ++visites;
      averties += issues[k].erreurs.find("n'existe plus") != std::string::npos;
      deductions += issues[k].sortie.find("Montant déduit") != std::string::npos;
      refusees += issues[k].erreurs.find("Impossible de déduire") != std::string::npos;
    }
    if (verbeux) std::printf("round %llu: %zu sessions, %s\n", g, t.sessions.size(), fautes.empty() ? "ok" : "FAILED");
    if (fautes.empty()) continue;
    // Every failed round is counted, but only the first five are reported in full.
    if (++echecs <= 5) signalerEchec(g, t, issues, contenu, fautes);
  }
  std::printf(
      "drive_fuzz --parallele: %llu sessions (%llu visits, %llu managers), %llu visits found their customer "
      "deleted, %llu deductions made, %llu refused; %llu saves waited for the lock, %llu failed\n",
      sessions, visites, sessions - visites, averties, deductions, refusees, attentes, echouees);
  std::printf("drive_fuzz --parallele: %llu of %llu rounds failed (seed %llu)\n", echecs, tours, graine);
  return echecs == 0 ? 0 : 1;
}

}  // namespace fuzz
