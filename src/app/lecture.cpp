#include "lecture.hpp"

#include <cerrno>
#include <cstdio>

#include "core_logic/fichier.hpp"

const char* causeSortie(int erreur) {
  if (erreur == EBADF) return "la sortie est fermée";
  return raisonEchec(erreur != 0 ? erreur : EIO);
}

void direEchecLecture(const char* chemin, const char* sansErreur, const char* suite) {
  const Echec& echec = dernierEchec();
  if (echec.refus[0] != '\0') return;
  std::fflush(stdout);
  std::fprintf(stderr, "Lecture de %s impossible : %s%s.\n", chemin,
               echec.erreur != 0 ? raisonEchec(echec.erreur) : sansErreur, suite);
}
