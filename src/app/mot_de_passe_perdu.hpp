// A new manager password without the old one: `drive --mot-de-passe`, for
// a shop whose password file was lost or whose password was forgotten.
//
// Only whoever may already replace the password file by hand may: root, the
// file's owner, or, when it is missing, the owner of donnee/ (not another
// member of a shared directory's group, who may delete the file but must
// not choose the manager's password). The password is asked as --init asks
// it (see demanderNouveauMotDePasse), stored under a shift drawn at random,
// and written through the save of the manager's own password change, under
// the file's lock, mode 0600.
#pragma once

// The exit status of `drive --mot-de-passe`.
inline constexpr int NOUVEAU_MDP_ENREGISTRE = 0;
inline constexpr int NOUVEAU_MDP_REFUSE = 1;

// Sets the new password of the shop in the working directory and says so
// (standard output), or says why it did not and what to do (standard
// error): NOUVEAU_MDP_REFUSE when there is no shop here, when the password
// file is not the running user's to set, when the password is refused or
// when it cannot be written. The end of input while the password is read
// ends the program with NOUVEAU_MDP_REFUSE, nothing changed, after one line
// that says so.
int choisirNouveauMotDePasse();
