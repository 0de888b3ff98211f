// The notices a session of a round may write on standard error, read back
// into what each says: the fuzzer judges them by what they say, not by
// their bytes (invariants.hpp). Every documented notice of a save or a
// deduction that met other sessions is known:
//
//   - the wait: "Enregistrement de <file> en attente : une autre session
//     l'enregistre...", once per save that waited a second for the lock;
//   - a vanished file: "Attention : <file> avait disparu ; il est recréé à
//     partir de cette session.";
//   - a deduction refused: "ERREUR : Cagnotte insuffisante.", "Client non
//     trouvé." or "Carte suspendue.", then "Impossible de déduire la
//     cagnotte." (in red, a blank after the line feed);
//   - a visit's kitty dropped: "Attention : le client <n> n'existe plus ;
//     sa cagnotte n'est pas enregistrée.";
//   - what a manager's save met: "Attention : l'article <n>" (or "le client
//     <n>") "a été supprimé par une autre session ; votre modification n'est
//     pas enregistrée." or "a aussi été modifié par une autre session ; vos
//     valeurs le remplacent.";
//   - a kitty change refused: "Attention : la cagnotte du client <n> serait
//     devenue négative ; elle n'est pas modifiée.";
//   - a failed save, after the saver's "fopen: <strerror>" line: "ERREUR :
//     Enregistrement de <file> impossible (<cause>) : la cagnotte de cette
//     visite n'est pas enregistrée." (a visit's end; the question whether to
//     try again follows on standard output), "... impossible (<cause>).
//     Impossible de déduire la cagnotte." (a deduction), "Enregistrement de
//     <file> impossible : <cause>." (a visit's end with nothing of it lost),
//     "\t Enregistrement de <file> impossible (<cause>) : vos modifications
//     sont conservées, choisissez 12 pour réessayer." (a manager's option 12,
//     after the article saver's own "Problème ouverture ficher" line);
//   - the refusal of an answer to the question whether to try a save again
//     that is neither 1 nor 0: "ERREUR : Veuillez entrer 1 pour Oui ou 0
//     pour Non :" (in red).
//
// Anything else is an unknown text, one for each run of lines that no
// notice accounts for.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

enum class Genre {
  attente,            // a save waited for the lock of `fichier`
  disparu,            // `fichier` had vanished and was written anew
  refusInsuffisant,   // a deduction refused: not enough kitty
  refusClientAbsent,  // a deduction refused: the customer is gone
  refusSuspendue,     // a deduction refused: the card is suspended
  clientParti,        // customer `cle`'s kitty dropped: a manager deleted it
  supprimeAilleurs,   // a manager's change to `cle` dropped: another deleted it
  aussiModifie,       // a manager's values replaced another session's on `cle`
  cagnotteRefusee,    // customer `cle`'s kitty change refused: below 0.00
  echecVisite,        // a visit's end save of `fichier` failed, its kitty lost
  echecDeduction,     // a deduction's save of `fichier` failed
  echecSansPerte,     // a visit's end save of `fichier` failed, nothing lost
  echecGestion,       // a manager's save of `fichier` failed
  refusOuiNon,        // an answer to a yes-or-no question refused
  inconnu,            // a text that is none of the above
};

struct Avis {
  Genre genre = Genre::inconnu;
  std::string texte;     // its bytes, the saver's own line of a failed save included
  std::string fichier;   // the data file it names, if any
  int cle = 0;           // the article's or customer's number it names, if any
  bool article = false;  // whether `cle` is an article's (supprimeAilleurs, aussiModifie)
  std::string cause;     // why a save failed, in the program's words
};

// Whether a notice of `g` says that a save failed.
bool estEchec(Genre g);

// `erreurs` read into its notices, in order; their texts put end to end
// make `erreurs` again.
std::vector<Avis> lireAvis(const std::string& erreurs);

}  // namespace fuzz
