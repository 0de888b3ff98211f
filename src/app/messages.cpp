/*
 * Turns a failure, given as an Echec or a bare errno, into a French sentence and hands it to the
 * signaler functions. Causes are built first: causeEchec picks the words of a rule's motif and
 * falls back to raisonEchec, which looks the errno up in motsConnus. The load and save lines then
 * wrap such a cause in their own sentence, the failed saves that name a file sharing
 * phraseImpossible. Nothing is kept between calls: each Cause is returned by value, and each
 * sentence is built in a local buffer.
 */
#include "messages.hpp"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "commun.hpp"
#include "sortie.hpp"

namespace {

// The words of an errno this program knows, or nullptr.
const char* motsConnus(int erreur) {
  // Zero has no case, so it ends in nullptr like an unknown code; callers for whom 0 means "no
  // cause known" must deal with it first. On Linux EWOULDBLOCK equals EAGAIN and ENOTSUP equals
  // EOPNOTSUPP, so a case for either would be a duplicate and would not compile.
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
    case EEXIST: return "un autre client a créé le fichier au même moment";
    case EINTR: return "opération interrompue par un signal";
    case EBUSY:
    case ETXTBSY: return "fichier occupé par un autre programme";
    case EXDEV: return "le fichier temporaire et le fichier ne sont pas sur le même disque";
    case ENOTEMPTY: return "un répertoire non vide porte ce nom";
    case EMLINK: return "trop de liens vers le fichier";
    case ENXIO:
    case ENODEV: return "le périphérique n'existe pas ou n'est pas prêt";
    case EBADF: return "descripteur de fichier invalide";
    case ENOMEM: return "mémoire insuffisante";
    case EOVERFLOW: return "fichier trop grand pour être lu";
    case EOPNOTSUPP: return "opération non permise par le système de fichiers";
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EREMOTEIO: return "le répertoire partagé ne répond plus (serveur ou réseau)";
    default: return nullptr;
  }
}

// What a file that is not a regular file is, from its kind (S_IFMT bits).
const char* motGenre(mode_t genre) {
  // The kinds exclude one another, so the order of the tests is free. A value that matches none, 0
  // included, gets the last words, so the result is never null.
  if (S_ISDIR(genre)) return "un répertoire";
  if (S_ISFIFO(genre)) return "un tube nommé";
  if (S_ISCHR(genre) || S_ISBLK(genre)) return "un périphérique";
  if (S_ISSOCK(genre)) return "une socket";
  if (S_ISLNK(genre)) return "un lien symbolique";
  return "un fichier spécial";
}

// The words of what a rule of the floor found, into `c`.
void direMotif(const Echec& e, Cause& c) {
  // Text longer than the buffer is cut and still ends in a null byte. The buffer holds two full
  // paths and 400 bytes of words, since a sentence may name both e.objet and e.autre.
  const auto ecrire = [&](const char* format, auto... arguments) {
    std::snprintf(c.texte, sizeof c.texte, format, arguments...);
  };
  const bool lui = e.objet[0] == '\0';  // the file itself, as the program names it
  const char* genre = motGenre(e.genre);
  // Without a default, a motif that has no case would leave `c` as it came in: an empty text, when
  // called from causeEchec.
  switch (e.motif) {
    case Motif::lienNonFiable:
      return ecrire("le lien symbolique %s n'appartient ni à vous ni au propriétaire de son répertoire", e.objet);
    case Motif::pasFichierOrdinaire:
      // For a directory, an empty e.objet gives "c'est un répertoire, pas un fichier ordinaire";
      // with "x" it gives "x est un répertoire, pas un fichier ordinaire".
      if (lui) return ecrire("c'est %s, pas un fichier ordinaire", genre);
      return ecrire("%s est %s, pas un fichier ordinaire", e.objet, genre);
    case Motif::ecritureInterdite:
      // A sentence without arguments goes through "%s", so that a percent sign added to it later
      // would be printed and not read as a directive.
      if (lui) return ecrire("%s", "vous n'avez pas le droit de l'écrire");
      return ecrire("vous n'avez pas le droit d'écrire %s", e.objet);
    case Motif::changeSansCesse: return ecrire("%s change à chaque essai", e.objet);
    case Motif::verrouPasFichier: return ecrire("le verrou %s est %s, pas un fichier ordinaire", e.objet, genre);
    case Motif::verrouEstLeFichier: return ecrire("le verrou %s est le fichier %s lui-même", e.objet, e.autre);
    case Motif::verrouAutresNoms:
      return ecrire("le verrou %s a d'autres noms (liens physiques), ce n'est pas un verrou sûr", e.objet);
    case Motif::verrouNonVide:
      return ecrire(
          "le verrou %s n'est pas un verrou : il contient des données ; regardez ce qu'il contient et déplacez-le "
          "ailleurs (un verrou est un fichier vide, que drive recrée lui-même), puis réessayez",
          e.objet);
    case Motif::dossierRemplace:
      return ecrire(
          "%s n'est plus le répertoire ouvert au début de la session, rien n'y est écrit ; remettez ce répertoire à "
          "sa place, ou quittez drive et relancez-le",
          e.objet);
    case Motif::dossierApparu:
      return ecrire(
          "%s n'existait pas au début de la session, rien n'y est écrit ; quittez drive et relancez-le pour y "
          "travailler",
          e.objet);
    case Motif::remplaceSansVerrou:
      return ecrire("%s",
                    "un autre programme a remplacé le fichier ou son verrou sans prendre ce verrou ; arrêtez ce "
                    "programme, puis réessayez");
    case Motif::remplaceOuCache:
      return ecrire("%s",
                    "un autre programme a remplacé le fichier ou son verrou sans prendre ce verrou, ou le cache du "
                    "répertoire partagé montre encore une version remplacée du fichier ; arrêtez ce programme, ou "
                    "réglez ce cache comme le dit man drive, à « Plusieurs postes »");
    case Motif::liensNonComptes:
      // An empty e.autre would print as "()", hence a sentence of its own; with "nfs" the other
      // one reads "de <objet> (nfs) ne compte pas".
      if (e.autre[0] == '\0')
        return ecrire(
            "le système de fichiers de %s ne compte pas les liens d'un fichier : il ne peut pas dire si le fichier "
            "lu est encore celui qui porte son nom ; il ne convient pas à plusieurs postes, voyez man drive, à "
            "« Plusieurs postes »",
            e.objet);
      return ecrire(
          "le système de fichiers de %s (%s) ne compte pas les liens d'un fichier : il ne peut pas dire si le "
          "fichier lu est encore celui qui porte son nom ; il ne convient pas à plusieurs postes, voyez man drive, à "
          "« Plusieurs postes »",
          e.objet, e.autre);
    // No rule was broken, so the errno speaks. The whole Cause is replaced; raisonEchec never
    // comes back here, so the two cannot loop.
    case Motif::aucun: c = raisonEchec(e.erreur); return;
  }
}

}  // namespace

Cause causeEchec(const Echec& e) {
  // Zeroed, so that the text is a valid empty string whatever direMotif does.
  Cause c{};
  direMotif(e, c);
  return c;
}

// Always yields a text: ENOSPC gives "plus de place sur le disque", while 0 gives "erreur
// inattendue du système (code 0)".
Cause raisonEchec(int erreur) {
  Cause c{};
  if (const char* mots = motsConnus(erreur))
    std::snprintf(c.texte, sizeof c.texte, "%s", mots);
  else  // never the C library's English words: its code, for whoever looks it up
    std::snprintf(c.texte, sizeof c.texte, "erreur inattendue du système (code %d)", erreur);
  return c;
}

Cause causeSortie(int erreur) {
  // An errno of 0 is taken as EIO, to avoid the "code 0" sentence. EBADF is kept apart because
  // motsConnus speaks of an invalid descriptor, which tells the user less than a closed output.
  if (erreur != EBADF) return raisonEchec(erreur != 0 ? erreur : EIO);
  Cause c{};
  std::snprintf(c.texte, sizeof c.texte, "%s", "la sortie est fermée");
  return c;
}

/* ==== Loads ==== */

void direFopen(int erreur) { signalerErreur("fopen", erreur); }

void direEchecLecture(const char* chemin, const Echec& echec, const char* sansErreur, const char* suite) {
  // The opposite test to direRefusLecture's: a caller can call both on the same Echec and get one
  // line, not two.
  if (echec.refuse()) return;
  // The temporary Cause lives until the end of this full expression, so its text is still there
  // when signalerFormat reads it; a pointer to it kept in a variable beforehand would dangle. With
  // erreur 0 and FICHIER_PAS_LU the line ends in "impossible : il n'a pas pu être lu jusqu'au
  // bout."
  signalerFormat("Lecture de %s impossible : %s%s.\n", chemin,
                 echec.erreur != 0 ? raisonEchec(echec.erreur).texte : sansErreur, suite);
}

void direRefusLecture(const char* chemin, const Echec& e) {
  if (e.refuse()) signalerFormat("Lecture de %s impossible : %s.\n", chemin, causeEchec(e).texte);
}

void direTableauPlein() { signaler("Tableau plein"); }

// Only prints: it is for the loader and the saver to see that the rest of the file is really kept.
void direIllisible(int numero, const char* chemin) {
  signalerFormat("Attention : enregistrement %d illisible dans %s ; la suite du fichier est conservée.\n", numero,
                 chemin);
}

/* ==== Saves ==== */

namespace {

// "Enregistrement de <chemin> impossible", the one sentence that says a save
// did not happen.
void phraseImpossible(char (&texte)[PATH_MAX + 64], const char* chemin) {
  // The parameter is a reference to an array, so sizeof gives the full size and not that of a
  // pointer; callers must declare exactly PATH_MAX + 64. The fixed words take 29 bytes and the
  // final null one, which leaves room for any path shorter than PATH_MAX.
  std::snprintf(texte, sizeof texte, "Enregistrement de %s impossible", chemin);
}

}  // namespace

void annoncerAttente(const char* chemin) {
  signalerFormat("Enregistrement de %s en attente : une autre session l'enregistre...\n", chemin);
}

void direDisparu(const char* chemin) {
  signalerFormat("Attention : %s avait disparu ; il est recréé à partir de cette session.\n", chemin);
}

void direEchecEnregistrement(const char* chemin, const Echec& e) {
  char phrase[PATH_MAX + 64];
  phraseImpossible(phrase, chemin);
  signalerFormat("%s : %s.\n", phrase, causeEchec(e).texte);
}

void direEchecArticles() { signaler("\n Problème ouverture ficher\n"); }

void direEchecOption12(const char* fichier, const Echec& e) {
  char phrase[PATH_MAX + 64];
  phraseImpossible(phrase, fichier);
  // The parentheses hold the cause because the colon introduces what to do next.
  signalerFormat("\t %s (%s) : vos modifications sont conservées, choisissez 12 pour réessayer.\n", phrase,
                 causeEchec(e).texte);
}

void direEchecVisite(const Echec& e) {
  char phrase[PATH_MAX + 64];
  phraseImpossible(phrase, FICHIER_CLIENTS);
  // The colour is reset before the line feed, so that what follows on the terminal is not red.
  signalerFormat("\033[31mERREUR : %s (%s) : la cagnotte de cette visite n'est pas enregistrée.\033[0m\n", phrase,
                 causeEchec(e).texte);
}

void direEchecDeduction(const Echec& e) {
  char phrase[PATH_MAX + 64];
  phraseImpossible(phrase, FICHIER_CLIENTS);
  signalerFormat("\033[31mERREUR : %s (%s). Impossible de déduire la cagnotte.\033[0m\n ", phrase, causeEchec(e).texte);
}
