#include "echec.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../sortie.hpp"

const char* raisonEchec(int erreur) {
  switch (erreur) {
    case EAGAIN: return "une autre session l'enregistre";
    case ENOSPC:
    case EDQUOT: return "plus de place sur le disque";
    case EFBIG: return "taille de fichier permise dépassée";
    case EACCES:
    case EPERM: return "permission refusée";
    case EROFS: return "disque en lecture seule";
    case ENOENT: return "fichier ou répertoire introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un répertoire";
    case EISDIR: return "c'est un répertoire";
    case ELOOP: return "trop de liens symboliques";
    case ENAMETOOLONG: return "nom trop long";
    case EIO: return "erreur d'entrée-sortie du disque";
    case ESTALE: return "le fichier a été remplacé ou a disparu pendant l'enregistrement";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case EINVAL: return "ce n'est pas un fichier ordinaire";
    case ENOLCK: return "le système de fichiers ne permet pas de verrou";
    default: return std::strerror(erreur);
  }
}

const char* causeEchec(const Echec& e) { return e.refus[0] != '\0' ? e.refus : raisonEchec(e.erreur); }

void phraseImpossible(char* texte, std::size_t taille, const char* chemin) {
  std::snprintf(texte, taille, "Enregistrement de %s impossible", chemin);
}

void direEchecEnregistrement(const char* chemin, const Echec& e) {
  char phrase[PATH_MAX + 64];
  phraseImpossible(phrase, sizeof phrase, chemin);
  signalerFormat("%s : %s.\n", phrase, causeEchec(e));
}

void direRefusLecture(const char* chemin, const Echec& e) {
  if (e.refus[0] != '\0') signalerFormat("Lecture de %s impossible : %s.\n", chemin, e.refus);
}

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
