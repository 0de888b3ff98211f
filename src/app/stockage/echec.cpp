#include "echec.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

bool noterEchec(Echec& e, int erreur) {
  e.erreur = erreur != 0 ? erreur : EIO;
  return false;
}

bool refuser(Echec& e, int erreur, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(e.refus, sizeof e.refus, format, arguments);
  va_end(arguments);
  e.erreur = erreur;
  return false;
}

bool motiver(Echec& e, int erreur, Motif motif, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(e.objet, sizeof e.objet, format, arguments);
  va_end(arguments);
  e.motif = motif;
  e.erreur = erreur;
  return false;
}
