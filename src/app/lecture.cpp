#include "lecture.hpp"

#include <cstdio>

#include "core_logic/fichier.hpp"

void direEchecLecture(const char* chemin, const char* sansErreur, const char* suite) {
  const Echec& echec = dernierEchec();
  if (echec.refus[0] != '\0') return;
  std::fflush(stdout);
  std::fprintf(stderr, "Lecture de %s impossible : %s%s.\n", chemin,
               echec.erreur != 0 ? raisonEchec(echec.erreur) : sansErreur, suite);
}
