// The words for a failure: every finding of the storage floor gives its own
// sentence, worded in one place (messages.hpp), and the storage floor itself
// never prints: a save that fails hands its failure back, and the words
// appear only when the caller says them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/messages.hpp"
#include "app/stockage/remplacement.hpp"
#include "support/dossier.hpp"
#include "support/textes.hpp"

namespace {

// One row of the table: motif, objet, autre and genre fill an Echec by hand, and mots is the exact
// sentence causeEchec must make of it. An empty objet stands for a failure on the saved file
// itself, which the sentence then does not name; genre stays 0 where the sentence tells no kind of
// file.
struct CasMotif {
  const char* nom;
  Motif motif;
  const char* objet;
  const char* autre;
  mode_t genre;
  std::string mots;
};
// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of CasMotif.
// PrintToStringParamName builds the test names from what it prints, so each nom must be unique and
// hold only letters, digits or underscores.
void PrintTo(const CasMotif& c, std::ostream* os) { *os << c.nom; }

class Vocabulaire : public testing::TestWithParam<CasMotif> {};

TEST_P(Vocabulaire, EachFindingHasItsSentence) {
  const CasMotif& c = GetParam();
  Echec e;
  // An error code is set beside the finding, yet none of the expected sentences speaks of it: a
  // finding takes precedence over the system's cause.
  e.erreur = EINVAL;
  e.motif = c.motif;
  // Bounded by the array and always terminated; a path too long for it would be cut, and the
  // sentence would no longer match mots.
  std::snprintf(e.objet, sizeof e.objet, "%s", c.objet);
  std::snprintf(e.autre, sizeof e.autre, "%s", c.autre);
  e.genre = c.genre;
  EXPECT_TRUE(e.refuse());
  EXPECT_EQ(std::string(causeEchec(e)), c.mots);
}

// Rows that share a Motif show what the other fields change. With pasFichierOrdinaire, an empty
// objet and S_IFIFO give "c'est un tube nommé", while a path and S_IFDIR give that path followed
// by "est un répertoire". With liensNonComptes, autre adds "(fuse.sshfs)", and the parentheses go
// when it is empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, Vocabulaire,
    testing::Values(
        CasMotif{"LinkNotTrusted", Motif::lienNonFiable, "donnee/client.txt", "", 0,
                 "le lien symbolique donnee/client.txt n'appartient ni à vous ni au propriétaire de son répertoire"},
        CasMotif{"TheFileIsNotRegular", Motif::pasFichierOrdinaire, "", "", S_IFIFO,
                 "c'est un tube nommé, pas un fichier ordinaire"},
        CasMotif{"AFileOnTheWayIsNotRegular", Motif::pasFichierOrdinaire, "ailleurs/client.txt", "", S_IFDIR,
                 "ailleurs/client.txt est un répertoire, pas un fichier ordinaire"},
        CasMotif{"TheFileMayNotBeWritten", Motif::ecritureInterdite, "", "", 0, "vous n'avez pas le droit de l'écrire"},
        CasMotif{"AFileOnTheWayMayNotBeWritten", Motif::ecritureInterdite, "ailleurs/client.txt", "", 0,
                 "vous n'avez pas le droit d'écrire ailleurs/client.txt"},
        CasMotif{"ChangesAtEveryTry", Motif::changeSansCesse, "donnee/client.txt", "", 0,
                 "donnee/client.txt change à chaque essai"},
        CasMotif{"ALockThatIsADevice", Motif::verrouPasFichier, "donnee/client.txt.lock", "", S_IFCHR,
                 "le verrou donnee/client.txt.lock est un périphérique, pas un fichier ordinaire"},
        CasMotif{"ALockThatIsTheFile", Motif::verrouEstLeFichier, "donnee/client.txt.lock", "donnee/client.txt", 0,
                 "le verrou donnee/client.txt.lock est le fichier donnee/client.txt lui-même"},
        CasMotif{"ALockWithOtherNames", Motif::verrouAutresNoms, "donnee/mdp.txt.lock", "", 0,
                 "le verrou donnee/mdp.txt.lock a d'autres noms (liens physiques), ce n'est pas un verrou sûr"},
        CasMotif{"ALockWithBytes", Motif::verrouNonVide, "donnee/client.txt.lock", "", 0,
                 "le verrou donnee/client.txt.lock n'est pas un verrou : il contient des données ; regardez ce qu'il "
                 "contient et déplacez-le ailleurs (un verrou est un fichier vide, que drive recrée lui-même), puis "
                 "réessayez"},
        CasMotif{"AnotherDirectory", Motif::dossierRemplace, "donnee/", "", 0, e2e::textes::kCauseDossierRemplace},
        CasMotif{"ADirectoryMadeSince", Motif::dossierApparu, "donnee/", "", 0, e2e::textes::kCauseDossierApparu},
        CasMotif{"ReplacedOnALocalDisk", Motif::remplaceSansVerrou, "", "", 0, e2e::textes::kCauseRemplaceSansVerrou},
        CasMotif{"ReplacedOrACache", Motif::remplaceOuCache, "", "", 0, e2e::textes::kCauseRemplaceOuCache},
        CasMotif{"LinksNotCounted", Motif::liensNonComptes, "donnee/", "fuse.sshfs", 0,
                 "le système de fichiers de donnee/ (fuse.sshfs) ne compte pas les liens d'un fichier : il ne peut "
                 "pas dire si le fichier lu est encore celui qui porte son nom ; il ne convient pas à plusieurs "
                 "postes, voyez man drive, à « Plusieurs postes »"},
        CasMotif{"LinksNotCountedOnAnUnknownType", Motif::liensNonComptes, "donnee/", "", 0,
                 "le système de fichiers de donnee/ ne compte pas les liens d'un fichier : il ne peut pas dire si le "
                 "fichier lu est encore celui qui porte son nom ; il ne convient pas à plusieurs postes, voyez man "
                 "drive, à « Plusieurs postes »"}),
    testing::PrintToStringParamName());

// Without a finding, the system's cause; one this program does not know
// says its code, never the C library's English.
TEST(Messages, WithoutAFindingTheSystemsCauseIsSaid) {
  // Left without a motif, so refuse() is false and the words come from erreur alone.
  Echec e;
  e.erreur = ENOSPC;
  EXPECT_FALSE(e.refuse());
  EXPECT_STREQ(causeEchec(e), "plus de place sur le disque");
  // No Linux error has this number, so the fallback with the code is reached; the same Echec
  // serves again, as only erreur matters here.
  e.erreur = 4000;
  EXPECT_STREQ(causeEchec(e), "erreur inattendue du système (code 4000)");
}

// A save refused by a rule of the floor (its target is a directory) prints
// nothing on either stream; the caller's words then say it.
TEST(Messages, TheStorageFloorNeverPrints) {
  e2e::DossierTemporaire d;
  // A directory under the target's name makes the save fail even for root, whom permission bits
  // would not stop.
  ASSERT_EQ(mkdir("donnee/client.txt", 0755), 0);
  Echec echec;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The callback would write the content; the refusal must come before it is called. ADD_FAILURE
  // is used since it lets the lambda go on to return a value, which FAIL() would not.
  const Ecriture e = enregistrer("donnee/client.txt", 0666, {}, echec, [](Remplacement&) -> Reponse {
    ADD_FAILURE() << "a directory is never written";
    return Ecriture::faite;
  });
  // The capture works on the file descriptor, so text still held in the stdio buffer is pushed out
  // before it is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(e, Ecriture::echouee);
  EXPECT_EQ(echec.motif, Motif::pasFichierOrdinaire);
  // GoogleTest allows one capture per stream at a time; the first on stderr ended when its text
  // was fetched above.
  testing::internal::CaptureStderr();
  // The words are made from the echec that enregistrer filled, with nothing looked up again by the
  // test.
  direEchecEnregistrement("donnee/client.txt", echec);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            e2e::textes::echecEnregistrement("donnee/client.txt", e2e::textes::kCauseRepertoire));
}

}  // namespace
