/*
 * Fills in the caller's Echec and always returns false, so a failing step can record its reason
 * and return in one statement.
 */
#include "echec.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <sys/stat.h>

bool noterEchec(Echec& e, int erreur) {
  e.erreur = erreur != 0 ? erreur : EIO;
  return false;
}

namespace {

bool noterMotif(Echec& e, int erreur, Motif motif, const char* format, va_list arguments) {
  // A path longer than objet is cut to fit and still null-terminated; autre and genre keep
  // whatever they held before.
  std::vsnprintf(e.objet, sizeof e.objet, format, arguments);
  e.motif = motif;
  e.erreur = erreur;
  return false;
}

}  // namespace

bool motiver(Echec& e, int erreur, Motif motif, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  noterMotif(e, erreur, motif, format, arguments);
  va_end(arguments);
  return false;
}

bool motiverGenre(Echec& e, Motif motif, mode_t mode, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  noterMotif(e, S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : EINVAL, motif, format, arguments);
  va_end(arguments);
  e.genre = mode & S_IFMT;
  return false;
}
