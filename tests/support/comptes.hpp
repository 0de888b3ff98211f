// Unix accounts and groups made for a test, root only: the system's account
// tools, what a killed test process left behind, and whether other accounts
// may run the program under test.
#pragma once

#include <optional>
#include <string>

#include "support/parallele.hpp"

namespace e2e {

// Runs a command of the system's account tools (useradd, groupdel...); they
// lock /etc/passwd and fail when another holds it, so the tests that run at
// once take turns on a lock of their own. False when the command fails.
bool commande(const std::string& texte);

// Why accounts cannot be made for a test here (not root, or the program
// under test out of other accounts' reach); "" when they can, once what
// killed test processes left behind is removed (enleverLesRestes).
std::string raisonSansComptes();

// Removes the accounts and groups that a test process killed before its end
// left behind: those named "drv<pid><letter>" after a process that no
// longer runs. Name every account and group a test makes so.
void enleverLesRestes();

// Whether every directory up to the program under test, and the program,
// may be searched and run by anyone.
bool programmeAccessible();

// Makes the account `nom` without a home, in the group `son` and, when
// given, the supplementary group `autre`; nullopt when it cannot be made.
std::optional<Compte> creerCompte(const std::string& nom, const std::string& son, const std::string& autre = "");

}  // namespace e2e
