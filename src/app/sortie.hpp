// Writing output: the buffering of standard output, the program's fixed
// texts with their colours (NO_COLOR takes the escapes out), and a fast
// printf for the program's formats.
//
// The one rule for standard error: every write to it goes through here and
// flushes standard output first. Standard output is buffered off a
// terminal and standard error is not, so that `drive < script > log 2>&1`
// would otherwise put each error above the prompts it answers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <type_traits>

// Writes a fixed text as it stands. When NO_COLOR is set and not empty, the
// escapes "\033[31m", "\033[32m" and "\033[0m" are left out. Standard
// output is flushed first when `flux` is standard error.
void ecrire(std::FILE* flux, std::string_view texte);
inline void afficher(std::string_view texte) { ecrire(stdout, texte); }
inline void signaler(std::string_view texte) { ecrire(stderr, texte); }
// printf on standard error, by the same rule.
[[gnu::format(printf, 1, 2)]] void signalerFormat(const char* format, ...);
// What perror(quoi) writes for `erreur`: "<quoi>: <the system's words>\n".
void signalerErreur(const char* quoi, int erreur);

// Sets the buffering of standard output for the whole run; main calls it
// first, before any output.
void configurerSortie();

/* ==== A fast printf for the program's formats ==== */

// The directives imprimer knows, and the argument each one takes.
enum class Directive { entier, reel, texte };  // "%d": int, "%.2f": double, "%s": a text

template <class T>
constexpr bool convientA(Directive d) {
  if constexpr (std::is_same_v<T, int>) return d == Directive::entier;
  if constexpr (std::is_same_v<T, double>) return d == Directive::reel;
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) return d == Directive::texte;
  return false;
}

// Whether `format` holds only "%d", "%.2f", "%s" and "%%", with one argument
// of the right type per directive, in order.
template <class... Argument>
constexpr bool formatImprimable(std::string_view format) {
  constexpr std::size_t n = sizeof...(Argument);
  bool (*const convient[n + 1])(Directive) = {convientA<Argument>..., nullptr};
  std::size_t pris = 0;
  for (std::size_t i = format.find('%'); i != std::string_view::npos; i = format.find('%', i)) {
    const std::string_view directive = format.substr(i);
    Directive d;
    if (directive.starts_with("%%")) {
      i += 2;
      continue;
    }
    if (directive.starts_with("%d")) {
      d = Directive::entier, i += 2;
    } else if (directive.starts_with("%s")) {
      d = Directive::texte, i += 2;
    } else if (directive.starts_with("%.2f")) {
      d = Directive::reel, i += 4;
    } else {
      return false;
    }
    if (pris == n || !convient[pris++](d)) return false;
  }
  return pris == n;
}

// A format that imprimer takes, checked when the program is compiled.
template <class... Argument>
struct FormatImprimable {
  const char* texte;
  consteval FormatImprimable(const char* format) : texte(format) {
    if (!formatImprimable<Argument...>(format)) throw "imprimer: a directive it does not convert, or a wrong argument";
  }
};

// Writes the arguments as the format says, the directives checked above.
void imprimerFormat(const char* format, ...);

// printf on standard output, to the same bytes, for the formats that
// formatImprimable accepts: "%d", "%.2f", "%s" and "%%", converted with
// std::to_chars (which rounds as printf does), the last few hundred reals
// remembered. Any other format does not compile.
template <class... Argument>
void imprimer(FormatImprimable<std::type_identity_t<Argument>...> format, Argument... arguments) {
  imprimerFormat(format.texte, arguments...);
}
