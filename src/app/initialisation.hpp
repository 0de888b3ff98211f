// Making a new shop in the working directory: `drive --init`.
//
// It makes donnee/ (or takes an empty one of the running user's, never a
// link), an empty article file, an empty customer file and the password
// file, from a password asked twice (without echo at a terminal, from two
// lines of standard input otherwise), with a shift drawn at random. Each
// file is created as a save writes it, under its lock, and only when it is
// absent under that lock, in the directory made or taken and no other: an
// existing shop is never touched.
#pragma once

// The exit status of `drive --init`.
inline constexpr int INIT_FAITE = 0;
inline constexpr int INIT_REFUSEE = 1;

// Makes the shop and says what it made and what to do next (standard
// output), or why it made nothing and the way on that fits (standard
// error): INIT_REFUSEE when one of the three data files is already there,
// when donnee is not a directory of the running user's that is empty (a
// file, a link, another account's, one that holds anything), when the
// working directory was deleted, when the password is refused, or when a
// file cannot be written; what it had created by then is removed, through the directory it
// made or took, while each name still names what it made. The end of input
// while the password is read ends the program with INIT_REFUSEE, before
// anything is made, after one line that says so.
int initialiserMagasin();

// The shift the password is stored under, from a number drawn at random:
// 1 to 25, never a shift that leaves the password as it is typed.
int decalageDe(unsigned int tirage);
// Such a shift, drawn.
int decalageAuHasard();

// The new manager password's dialogue of --init and --mot-de-passe
// (`option`): asked twice, without echo at a terminal, as two lines of
// standard input otherwise, under the rules of the manager's password
// change (one word of 1 to TAILLE_MDP bytes, the same twice); the first
// entry is checked before the confirmation is asked. A refusal is said on
// standard error, "drive <option> : <why>", and asked again at a terminal,
// three tries in all; from a script, one. True with the password in `mot`
// (TAILLE_MDP + 1 bytes); false with it cleared.
bool demanderNouveauMotDePasse(const char* option, char mot[]);

// Whether none of the three data files is there, whatever donnee is: a
// place where a shop is still to be made.
bool aucunFichierDeDonnees();
