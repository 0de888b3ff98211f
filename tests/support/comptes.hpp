// Unix accounts and groups made for a test, root only: the system's account
// tools, what a killed test process left behind, and whether other accounts
// may run the program under test.
#pragma once

#include <optional>
#include <string>

#include "support/parallele.hpp"

namespace e2e {

// Runs a command of the system's account tools (useradd, groupdel...); they
// lock /etc/passwd, which the tests that run at once take in turns: a busy
// lock is tried again. False when it never succeeds.
bool commande(const std::string& texte);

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
