// How the fuzzer shows what it found: texts escaped on one line, files
// listed with their bytes.
#pragma once

#include <cstddef>
#include <string>

#include "support/dossier.hpp"

namespace fuzz {

// `s` between double quotes, line feeds, tabs and other control bytes
// escaped, cut after `limite` bytes with its full size said.
std::string echappe(const std::string& s, std::size_t limite = 4000);

// `s` between « and », escaped as echappe does: a text quoted within a
// sentence of the report.
std::string cite(const std::string& s, std::size_t limite = 400);

// The last `n` bytes of `s`, escaped.
std::string finEchappee(const std::string& s, std::size_t n);

// Prints "  <titre>:" then each file, indented, with its escaped bytes.
void montrerFichiers(const char* titre, const e2e::Fichiers& fichiers);

}  // namespace fuzz
