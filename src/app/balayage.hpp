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
// What stands for the decimal point in a real: the data files have the
// point only; at the keyboard a French decimal comma is one too.
enum class Separateur { point, pointOuVirgule };
// "%f" / "%lf": the characters the C library's conversion takes (a sign,
// digits with at most one separator, an exponent, a hexadecimal real, the
// words of infinity and not-a-number), the first one that cannot continue the
// real left unread, then the value they make, correctly rounded. With
// `pointOuVirgule`, a comma may stand wherever the point may, and the first
// of the two ends the mantissa's separator. A value that is not finite is
// refused.
Lu lireReelDans(std::FILE* flux, float& valeur, Separateur separateur = Separateur::point);
Lu lireDoubleDans(std::FILE* flux, double& valeur, Separateur separateur = Separateur::point);
// Moves past a UTF-8 byte-order mark, which some editors write at the start
// of a text file, when one is next in `flux`; otherwise leaves the stream
// where it was.
void passerMarqueOrdre(std::FILE* flux);
// Skips white space; true when the stream ends there.
bool finDeFlux(std::FILE* flux);
// "%s": skips white space, then reads the whole word. Stores at most
// taille - 1 bytes and a zero byte; returns the word's full length (0 at the
// end of the stream).
std::size_t lireMotDans(std::FILE* flux, char* mot, std::size_t taille);
