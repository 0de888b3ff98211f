// Scanning a stream the way "%d", "%f" and "%s" do: leading white space
// skipped, reading stopped at the first character that cannot continue the
// value, that character left unread. The keyboard and the data files are
// both read through here.
#pragma once

#include <cstddef>
#include <cstdio>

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
