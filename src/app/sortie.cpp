#include "sortie.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace {

// The last conversions of reals to "%.2f", remembered by the value's bits.
// A session prints the same few values again and again (the catalogue's,
// the totals of a cart that changes one line at a time), and the exact
// conversion costs more than the rest of a summary line.
struct Conversion {
  std::uint64_t bits;
  std::uint8_t taille;  // 0: nothing remembered here
  char texte[23];
};

// All the output keeps between calls.
struct Sortie {
  // Read once: the environment does not change while the program runs.
  const bool sansCouleur = [] {
    const char* v = std::getenv("NO_COLOR");
    return v != nullptr && v[0] != '\0';
  }();
  // Standard output's buffer off a terminal (see configurerSortie).
  char tampon[1 << 16] = {};
  Conversion conversions[256] = {};
};
Sortie sortie;

bool sansCouleur() { return sortie.sansCouleur; }

// Writes `valeur` as "%.2f" at `p`, rounded as printf rounds it (the exact
// binary value, ties to even); returns the end, or nullptr when it does not
// fit before `fin`.
char* convertirReel(char* p, char* fin, double valeur) {
  const auto bits = std::bit_cast<std::uint64_t>(valeur);
  Conversion& memoire = sortie.conversions[(bits * 0x9E3779B97F4A7C15u) >> 56];
  if (memoire.taille != 0 && memoire.bits == bits && memoire.taille <= fin - p) {
    std::memcpy(p, memoire.texte, memoire.taille);
    return p + memoire.taille;
  }
  const auto [e, erreur] = std::to_chars(p, fin, valeur, std::chars_format::fixed, 2);
  if (erreur != std::errc{}) return nullptr;
  const auto taille = static_cast<std::size_t>(e - p);
  if (taille <= sizeof memoire.texte) {
    memoire.bits = bits;
    memoire.taille = static_cast<std::uint8_t>(taille);
    std::memcpy(memoire.texte, p, taille);
  }
  return e;
}

}  // namespace

// Output to a file or a pipe goes out in blocks of 64 KiB rather than the
// C library's default of one file-system block: a scripted session writes
// a hundred megabytes and would otherwise spend a third of its time in
// write(2). A terminal keeps its line buffering, and a person's prompts are
// flushed before each read anyway.
void configurerSortie() {
  if (isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, sortie.tampon, _IOFBF, sizeof sortie.tampon);
}

void imprimerFormat(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  char ligne[256];
  char* p = ligne;
  char* const fin = ligne + sizeof ligne - 64;  // room for a number of any float
  const auto vider = [&] {
    std::fwrite(ligne, 1, static_cast<std::size_t>(p - ligne), stdout);
    p = ligne;
  };
  for (const char* c = format; *c != '\0';) {
    if (p >= fin) vider();
    if (*c != '%') {
      *p++ = *c++;
    } else if (c[1] == 'd') {
      p = std::to_chars(p, ligne + sizeof ligne, va_arg(args, int)).ptr;
      c += 2;
    } else if (c[1] == 's') {
      vider();
      std::fputs(va_arg(args, const char*), stdout);
      c += 2;
    } else if (c[1] == '%') {
      *p++ = '%';
      c += 2;
    } else {
      const double valeur = va_arg(args, double);
      if (char* e = convertirReel(p, ligne + sizeof ligne, valeur)) {
        p = e;
      } else {  // a double too large for the line: printf writes it
        vider();
        std::printf("%.2f", valeur);
      }
      c += 4;
    }
  }
  vider();
  va_end(args);
}

void ecrire(std::FILE* flux, std::string_view texte) {
  if (flux == stderr) std::fflush(stdout);
  if (!sansCouleur()) {
    std::fwrite(texte.data(), 1, texte.size(), flux);
    return;
  }
  constexpr std::string_view echappements[] = {"\033[31m", "\033[32m", "\033[0m"};
  while (!texte.empty()) {
    const std::size_t esc = texte.find('\033');
    std::fwrite(texte.data(), 1, esc == std::string_view::npos ? texte.size() : esc, flux);
    if (esc == std::string_view::npos) return;
    texte.remove_prefix(esc);
    std::size_t saut = 1;  // a lone escape byte is kept as it stands
    for (std::string_view e : echappements)
      if (texte.starts_with(e)) saut = e.size();
    if (saut == 1) std::fputc('\033', flux);
    texte.remove_prefix(saut);
  }
}

void signalerFormat(const char* format, ...) {
  char texte[2 * PATH_MAX + 512];
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(texte, sizeof texte, format, args);
  va_end(args);
  if (n > 0) signaler({texte, std::min(static_cast<std::size_t>(n), sizeof texte - 1)});
}

void signalerErreur(const char* quoi, int erreur) { signalerFormat("%s: %s\n", quoi, std::strerror(erreur)); }
