// The console layer: every read of the keyboard and every fixed text goes
// through here, so the formatted-input rules, the retry pattern, the end of
// input, prompt flushing and NO_COLOR live in one place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

/* ==== Output ==== */

// Writes a fixed text as it stands. When NO_COLOR is set and not empty, the
// escapes "\033[31m", "\033[32m" and "\033[0m" are left out.
void ecrire(std::FILE* flux, std::string_view texte);
inline void afficher(std::string_view texte) { ecrire(stdout, texte); }
inline void signaler(std::string_view texte) { ecrire(stderr, texte); }

// printf on standard output, to the same bytes. "%d", "%.2f", "%s" and "%%"
// are converted here, "%.2f" with exact rounding: the C library's
// multi-precision conversion otherwise dominates the cost of the cart
// summary and of the listings. A format with any other directive goes to vprintf whole.
void imprimer(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* ==== Scanning a stream ==== */

// Outcome of converting one value, as "%d", "%f" or "%s" would.
enum class Lu { valeur, refus, fin };

// "%d": leading white space skipped, an optional sign, digits; the first
// character that cannot continue the number is left unread. A number outside
// the 32-bit range is consumed whole and refused. `fin` only when the stream
// ends (or fails) before anything could be converted.
Lu lireEntierDans(std::FILE* flux, int& valeur);
// "%f" / "%lf" through the C library; a value that is not finite is refused.
Lu lireReelDans(std::FILE* flux, float& valeur);
Lu lireDoubleDans(std::FILE* flux, double& valeur);
// Skips white space; true when the stream ends there.
bool finDeFlux(std::FILE* flux);
// "%s": skips white space, then reads the whole word. Stores at most
// taille - 1 bytes and a zero byte; returns the word's full length (0 at the
// end of the stream).
std::size_t lireMotDans(std::FILE* flux, char* mot, std::size_t taille);

/* ==== Reading the keyboard ==== */

// Each read below takes one value from standard input and returns whether it
// was converted. When standard input ends or fails, the program ends at once
// with status 0, saving nothing and printing nothing more (but, when both
// standard input and output are terminals, a line feed, so that the shell's
// prompt starts on its own line). When standard input is a
// terminal, standard output is flushed first so that the prompt is on screen.
bool lireEntier(int& valeur);
bool lireReel(float& valeur);
bool lireDouble(double& valeur);
std::size_t lireMot(char* mot, std::size_t taille);
// As lireMot, with the terminal's echo off while the word is typed.
std::size_t lireMotSecret(char* mot, std::size_t taille);
// Discards the rest of the line, its line feed included.
void viderLigne();

// Ends the program for an input that has ended.
[[noreturn]] void finDeSaisie();

/* ==== The retry pattern ==== */

// What a dialogue does with a refused entry: optionally discard the line
// first, print `avantTexte` (a menu), write its text, discard the line if not
// done yet, then print `apres` (a prompt).
struct Refus {
  std::FILE* flux;
  std::string_view texte;
  bool viderAvant = false;
  void (*avantTexte)() = nullptr;
  void (*apres)() = nullptr;
};

// Read until one value is converted and satisfies `regle`; the rest of the
// line after the accepted value stays in the input.
int demanderEntier(bool (*regle)(int), const Refus& refus);
float demanderReel(bool (*regle)(float), const Refus& refus);
double demanderDouble(bool (*regle)(double), const Refus& refus);

// Rules shared by many dialogues.
constexpr bool estPositifOuNul(int v) { return v >= 0; }
constexpr bool estStrictementPositif(int v) { return v > 0; }
constexpr bool estOuiNon(int v) { return v == 0 || v == 1; }
constexpr bool estReelPositifOuNul(float v) { return v >= 0.0f; }
constexpr bool estReelStrictementPositif(float v) { return v > 0.0f; }
