#include "lecture.hpp"

#include <cerrno>
#include <cstdio>

#include "sortie.hpp"

const char* causeSortie(int erreur) {
  if (erreur == EBADF) return "la sortie est fermée";
  return raisonEchec(erreur != 0 ? erreur : EIO);
}

void direEchecLecture(const char* chemin, const Echec& echec, const char* sansErreur, const char* suite) {
  if (echec.refus[0] != '\0') return;
  signalerFormat("Lecture de %s impossible : %s%s.\n", chemin,
                 echec.erreur != 0 ? raisonEchec(echec.erreur) : sansErreur, suite);
}
