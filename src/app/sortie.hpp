// Writing output: the program's fixed texts with their colours (NO_COLOR
// takes the escapes out), a fast printf for the program's formats, and the
// buffering of standard output.
#pragma once

#include <cstdio>
#include <string_view>

// Writes a fixed text as it stands. When NO_COLOR is set and not empty, the
// escapes "\033[31m", "\033[32m" and "\033[0m" are left out.
void ecrire(std::FILE* flux, std::string_view texte);
inline void afficher(std::string_view texte) { ecrire(stdout, texte); }
inline void signaler(std::string_view texte) { ecrire(stderr, texte); }

// printf on standard output, to the same bytes. "%d", "%.2f", "%s" and "%%"
// are converted here with std::to_chars, which rounds as printf does and
// much faster, and the last few hundred reals are remembered: printf's
// conversion of reals otherwise dominates the cost of the cart summary and
// of the listings. A format with any other directive goes to vprintf whole.
void imprimer(const char* format, ...) __attribute__((format(printf, 1, 2)));
