/*
 * Turns bytes into one-line text for the fuzzer's reports: one escaping loop serves quotes,
 * guillemets and tails, and the file listing prints through it.
 */
#include "rapport.hpp"

#include <cstdio>

namespace fuzz {

namespace {

// `s` between `ouvre` and `ferme`, escaped, cut after `limite` bytes.
std::string entoure(const std::string& s, std::size_t limite, const char* ouvre, const char* ferme) {
  std::string r = ouvre;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Tested before the byte is added, so a text of exactly `limite` bytes stays whole; a line
    // feed counts one though it prints two.
    if (i == limite) {
      r += ferme;
      r += "... (" + std::to_string(s.size()) + " bytes in all)";
      return r;
    }
    // Unsigned, or UTF-8 bytes from 0x80 up could be negative and pass for control bytes below
    // 0x20.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n')
      r += "\\n";
    else if (c == '\t')
      r += "\\t";
    else if (c == '\r')
      r += "\\r";
    else if (c == '"' || c == '\\')
      (r += '\\') += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7f) {
      char h[8];
      std::snprintf(h, sizeof h, "\\x%02x", c);
      r += h;
    } else
      r += static_cast<char>(c);
  }
  return r + ferme;
}

}  // namespace

std::string echappe(const std::string& s, std::size_t limite) { return entoure(s, limite, "\"", "\""); }

std::string cite(const std::string& s, std::size_t limite) { return entoure(s, limite, "«", "»"); }

std::string finEchappee(const std::string& s, std::size_t n) {
  return echappe(s.size() > n ? s.substr(s.size() - n) : s);
}

void montrerFichiers(const char* titre, const e2e::Fichiers& fichiers) {
  std::printf("  %s:\n", titre);
  for (const auto& [chemin, contenu] : fichiers) std::printf("    %s = %s\n", chemin.c_str(), echappe(contenu).c_str());
}

}  // namespace fuzz
