// One random session of the program, alone on its own directory: small
// data files, well-formed or damaged (letters, cut-short records, nan, inf,
// decimal commas, huge numbers, full tables), or absent, or directories; and
// a standard input for either interface: plausible answers mixed with
// refused ones, several values on one line, empty lines, very long words and
// numbers, nan and inf, cut short at a random byte.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"
#include "support/dossier.hpp"

namespace fuzz {

struct Cas {
  e2e::Fichiers fichiers;             // the data files there at the start
  std::vector<std::string> dossiers;  // data files that are directories instead
  std::string entree;                 // the whole standard input
};

// The session of seed `graine`; the same on any machine.
Cas generer(unsigned long long graine);

}  // namespace fuzz
