// What must hold after a run, whatever the files and the keyboard said.
//
// After one session alone (a Cas):
//   - the program ended by itself, with status 0 and no signal, and no
//     sanitizer report on standard error;
//   - no file other than the three data files and their empty save locks
//     (no temporary file left);
//   - each data file is untouched, or holds what its format allows a save
//     to leave (format.hpp): rows in the writer's format, then the unread
//     part of the old file byte for byte; a visit's rows are those it
//     loaded, with their numbers and card states; the password file
//     "%s %d" alone, no line feed;
//   - the article file is untouched by a customer visit, and the two table
//     files are untouched by a session that did not save them through its
//     quit option ("Au revoir !", or the manager's line for that save).
//
// After a round of sessions at once (a Tour):
//   - every session ended by itself with status 0 and no sanitizer report,
//     its standard output ending with its verdict (a visit's) and its
//     goodbye, every save it made done;
//   - what each session said on standard error is what the order of the
//     saves may make it say (avis.hpp): any save, that it waited for the lock
//     another session held, once per save; a visit, that its deduction was
//     refused (for want of a kitty, of a customer a manager deleted, of a
//     card a manager turned over), or that its customer is gone when a
//     manager deleted it; a manager, that its change to a record another
//     manager deleted is not saved. A notice is no fault by itself: one that
//     says a save failed, a file vanished or a kitty change was refused says
//     a fault, as does any text no notice accounts for;
//   - no file left but the three data files and their empty save locks;
//   - each data file in its writer's exact format, holding what every
//     session did: the kitty of every customer no manager deleted is its
//     start plus the credits of its visits that paid, less the deductions
//     that said they were made, to the cent, and not below 0.00; every
//     manager's additions, deletions, changes and card changes are there;
//   - what each visit's checkout shows adds up: its last budget warning and
//     its minimum to deduct are the total shown less the budget shown (a
//     warning the warnings text had no room for aside), and the deduction of
//     a visit alone on its customer leaves the balance shown less the amount.
//
// Each fault is one sentence, in words: what went wrong, and for a kitty the
// start and movements it was counted from ("customer 12's kitty is 13.40,
// expected 14.00 (start 12.50, credits of sessions 2 (0.90) and 5 (0.60),
// deductions none); it lacks the credit of session 5"). A fault that follows
// from another already said (the output of a session whose save failed) is
// not said again.
#pragma once

#include <string>
#include <vector>

#include "generer.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "tour.hpp"

namespace fuzz {

// What went wrong, one sentence each; empty when all holds.
std::vector<std::string> verifierSession(const Cas& c, const e2e::Resultat& r);

// `issues` are the round's sessions' ends in the order of t.sessions,
// `incident` why the hold failed (empty when it did not), `c` the directory
// after the round.
std::vector<std::string> verifierTour(const Tour& t, const std::vector<e2e::Issue>& issues, const std::string& incident,
                                      const e2e::Contenu& c);

}  // namespace fuzz
