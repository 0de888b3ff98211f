/*
 * Turns a failure met while reading or saving a data file into one French sentence for the user.
 * An Echec enters through causeEchec, which picks a single source for the words (the broken rule,
 * the refusal's own text or the errno) and copies them into a Cause. The two functions at the end
 * put that cause after the path and send the line to the output layer.
 */
#include "causes.hpp"

#include <cerrno>
#include <cstdio>

#include "../sortie.hpp"

const char* raisonEchec(int erreur) {
  switch (erreur) {
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it lands here too; a label of its own
    // would be a duplicate case and not compile.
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
    default: {
      // Never the C library's English words: its code, for whoever looks it up.
      static char inattendue[64];
      // One static buffer serves every unknown code, so a second such call overwrites the text of
      // the first; causeEchec copies it at once. The longest int takes 11 characters, which makes
      // 49 bytes with the final zero, within the 64.
      std::snprintf(inattendue, sizeof inattendue, "erreur inattendue du système (code %d)", erreur);
      return inattendue;
    }
  }
}

namespace {

// The words of what a rule of the floor found, with "%s" for the path it
// concerns where they name one.
const char* motsDuMotif(Motif motif) {
  // Each text returned is a printf format given one argument, the path: it may hold one "%s" or
  // none, and a literal percent sign must be doubled. With none, the path is simply ignored.
  switch (motif) {
    case Motif::dossierRemplace:
      return "%s n'est plus le répertoire ouvert au début de la session, rien n'y est écrit ; remettez ce répertoire "
             "à sa place, ou quittez drive et relancez-le";
    case Motif::dossierApparu:
      return "%s n'existait pas au début de la session, rien n'y est écrit ; quittez drive et relancez-le pour y "
             "travailler";
    case Motif::remplaceSansVerrou:
      return "un autre programme a remplacé le fichier ou son verrou sans prendre ce verrou ; arrêtez ce programme, "
             "puis réessayez";
    case Motif::remplaceOuCache:
      return "un autre programme a remplacé le fichier ou son verrou sans prendre ce verrou, ou le cache du "
             "répertoire partagé montre encore une version remplacée du fichier ; arrêtez ce programme, ou réglez ce "
             "cache comme le dit man drive, à « Plusieurs postes »";
    case Motif::verrouNonVide:
      return "le verrou %s n'est pas un verrou : il contient des données ; regardez ce qu'il contient et déplacez-le "
             "ailleurs (un verrou est un fichier vide, que drive recrée lui-même), puis réessayez";
    case Motif::aucun: break;
  }
  return "%s";
}

}  // namespace

Cause causeEchec(const Echec& e) {
  Cause c{};
  // A rule's finding outranks the rest: with a motif set, neither refus nor erreur is looked at.
  // With no motif and an empty refus, ENOSPC gives "plus de place sur le disque". The refusal goes
  // through "%s", so a percent sign in it prints as it is.
  if (e.motif != Motif::aucun)
    std::snprintf(c.texte, sizeof c.texte, motsDuMotif(e.motif), e.objet);
  else
    std::snprintf(c.texte, sizeof c.texte, "%s", e.refus[0] != '\0' ? e.refus : raisonEchec(e.erreur));
  return c;
}

// The sentence has no final punctuation, so that a caller can add the cause after it.
void phraseImpossible(char* texte, std::size_t taille, const char* chemin) {
  std::snprintf(texte, taille, "Enregistrement de %s impossible", chemin);
}

void direEchecEnregistrement(const char* chemin, const Echec& e) {
  // The fixed words take 29 bytes, so a path within PATH_MAX fits whole.
  char phrase[PATH_MAX + 64];
  phraseImpossible(phrase, sizeof phrase, chemin);
  // The temporary Cause lives until the call returns, which keeps texte valid. The full stop comes
  // from this format, so the causes must end without one.
  signalerFormat("%s : %s.\n", phrase, causeEchec(e).texte);
}

void direRefusLecture(const char* chemin, const Echec& e) {
  if (e.refuse()) signalerFormat("Lecture de %s impossible : %s.\n", chemin, causeEchec(e).texte);
}
