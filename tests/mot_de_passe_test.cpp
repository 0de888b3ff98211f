// The password change of option 11, and the password file it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core_logic/responsable.hpp"
#include "support/dossier.hpp"
#include "support/parallele.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
using e2e::lancer;

// Not in the writer's format: a save at option 12 would show.
const std::string kArticles = "101 1 2 3\n";
const std::string kClients = "1 12.5 0\n";

const std::string kQuestion =
    "\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n"
    "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 0 et sinon entrez 1\n";
const std::string kNouveau =
    "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES LETTRES\n\t";
const std::string kConfirmation = "Veuillez entrer à nouveau le mot de passe.\n\t";
const std::string kDecalage = "\t Veuillez entrer le nouveau décalage\n";
const std::string kModifie = "\t Mot de passe modifié !\n";
const std::string kEchec = "\t/!/ Erreur lors du changement de mot de passe. /!/\n";
const std::string kTropLong = "\t /!/ Mot de passe trop long /!/ \n";
const std::string kQuitte = "\t Vous quittez le menu de modification du mot de passe.\n";
const std::string kOuiNonInvalide = "/!/ Entrez une valeur valide /!/";
const std::string kDecalageInvalide = "\t Veuillez entrer un nombre valide : ";
const std::string kDifferents = "\tLes mot de passe ne sont pas identiques !\n";

const std::string kVingt = "abcdefghijklmnopqrst";

e2e::Fichiers avecMdp(const std::string& mdp) { return e2e::donnees(kArticles, kClients, mdp); }
// The three files after option 12, with `mdp` as the password file.
e2e::Fichiers apresSauvegarde(const std::string& mdp) {
  return e2e::donnees("\t 101\t  1.00\t 2.00\t 3.00\n", "1 12.50 0\n", mdp);
}

// Output of a change that reaches the shift question.
std::string dialogueComplet() { return kQuestion + kNouveau + kConfirmation + kDecalage; }

TEST(MotDePasse, AcceptedChangeIsWrittenAndOpensTheNextRun) {
  struct Cas {
    std::string nouveau;
    std::string decalage;
    std::string fichier;
  };
  const std::vector<Cas> cas = {
      {.nouveau = "secret", .decalage = "0", .fichier = "secret 0"},
      {.nouveau = "secret", .decalage = "1", .fichier = "tfdsfu 1"},
      {.nouveau = "secret", .decalage = "26", .fichier = "secret 26"},
      {.nouveau = "secret", .decalage = "27", .fichier = "tfdsfu 27"},
      {.nouveau = "xyzXYZ", .decalage = "3", .fichier = "abcABC 3"},
      {.nouveau = kVingt, .decalage = "1", .fichier = "bcdefghijklmnopqrstu 1"},
      {.nouveau = "mot2passe!", .decalage = "2", .fichier = "oqv2rcuug! 2"},
      {.nouveau = "abc", .decalage = "2147483647", .fichier = "xyz 2147483647"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nouveau + " " + c.decalage);
    const auto r = lancer(fichiers(kArticles, kClients),
                          entree("11\n0\n" + c.nouveau + "\n" + c.nouveau + "\n" + c.decalage + "\n12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + dialogueComplet() + kModifie + menu() + fin());
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, apresSauvegarde(c.fichier));

    // The next run takes the new password and refuses the old one.
    const auto suivant = lancer(avecMdp(c.fichier), "1\n" + c.nouveau + "\n12\n");
    EXPECT_EQ(suivant.sortie, debut() + fin());
    EXPECT_EQ(suivant.erreurs, "");
    const auto ancien = lancer(avecMdp(c.fichier), "1\n" + motDePasse() + "\n12\n");
    EXPECT_EQ(ancien.sortie, ouverture() + motDePasseIncorrect());
  }
}

TEST(MotDePasse, TooLongIsRefusedAtOnce) {
  for (const std::string& mot : {kVingt + "u", kVingt + std::string(300, 'z')}) {
    SCOPED_TRACE(mot.size());
    // What follows the refused word is read by the menu: no confirmation and
    // no shift are asked.
    const auto r = lancer(fichiers(kArticles, kClients), entree("11\n0\n" + mot + "\n12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + kQuestion + kNouveau + kTropLong + menu() + fin());
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(r.fichiers, apresSauvegarde(fichierMdp()));
  }
}

TEST(MotDePasse, AnswerOneLeaves) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("11\n1 12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestion + kQuitte + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, apresSauvegarde(fichierMdp()));
}

// Refused yes/no answers: the text without a line feed, the line dropped;
// the new password may follow the accepted 0 on its line.
TEST(MotDePasse, RefusedYesNoThenPasswordOnTheSameLine) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("11\n2\n-1 0\nabc\n0 secret\nsecret\n1\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestion + e2e::fois(kOuiNonInvalide, 3) + kNouveau + kConfirmation + kDecalage +
                          kModifie + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, apresSauvegarde("tfdsfu 1"));
}

TEST(MotDePasse, RefusedShiftsAreAskedAgain) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("11\n0\nsecret secret\n-5\nabc\n2\n12\n"));
  EXPECT_EQ(r.sortie, debut() + dialogueComplet() + e2e::fois(kDecalageInvalide, 2) + kModifie + menu() + fin());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, apresSauvegarde("ugetgv 2"));
}

// A different confirmation is told only once the shift is given; nothing is
// written.
TEST(MotDePasse, MismatchedConfirmationIsReportedAfterTheShift) {
  struct Cas {
    std::string nouveau, confirmation;
  };
  const std::vector<Cas> cas = {
      {.nouveau = "secret", .confirmation = "secreT"},
      {.nouveau = "secret", .confirmation = "secrets"},
      {.nouveau = kVingt, .confirmation = kVingt + "u"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.confirmation);
    const auto r =
        lancer(fichiers(kArticles, kClients), entree("11\n0\n" + c.nouveau + "\n" + c.confirmation + "\n-5\n4\n12\n"));
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, debut() + dialogueComplet() + kDecalageInvalide + kEchec + menu() + fin());
    EXPECT_EQ(r.erreurs, kDifferents);
    EXPECT_EQ(r.fichiers, apresSauvegarde(fichierMdp()));
  }

  // Input ending at the shift question: nothing told yet.
  const auto r = lancer(fichiers(kArticles, kClients), entree("11\n0\nsecret\nautre\n"));
  EXPECT_EQ(r.sortie, debut() + dialogueComplet());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, fichiers(kArticles, kClients));
}

// The change is written at once: leaving without option 12 keeps it, and
// leaves the two table files as they were.
TEST(MotDePasse, ChangeSurvivesLeavingWithoutSaving) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("5\n104\n1\n1\n1\n11\n0\nsecret\nsecret\n1\n"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, debut() + kQuestionsNouvelArticle + menu() + dialogueComplet() + kModifie + menu());
  EXPECT_EQ(r.erreurs, "");
  EXPECT_EQ(r.fichiers, avecMdp("tfdsfu 1"));
}

// The running session is not affected; a second change replaces the first.
TEST(MotDePasse, TwoChangesInOneSession) {
  const auto r = lancer(fichiers(kArticles, kClients), entree("11\n0\nun\nun\n1\n11\n0\ndeux\ndeux\n0\n12\n"));
  EXPECT_EQ(r.sortie, debut() + dialogueComplet() + kModifie + menu() + dialogueComplet() + kModifie + menu() + fin());
  EXPECT_EQ(r.fichiers, apresSauvegarde("deux 0"));
}

/* ==== Two managers changing the password at once ==== */

// Both log in with the same password, then change it at once. The change
// saved second finds the file no longer holding what its session read at the
// login: it is refused and said, and that session goes on; the other's new
// password opens the next run.
TEST(MotDePasse, OfTwoChangesAtOnceTheSecondIsRefused) {
  const std::string kRefus = "\t Le mot de passe a été changé par une autre session ; il n'est pas modifié.\n";
  struct Changement {
    std::string mot, fichier;
  };
  const Changement changements[] = {{.mot = "alpha", .fichier = "bmqib 1"}, {.mot = "beta", .fichier = "dgvc 2"}};
  e2e::DossierTemporaire d({.fichiers = fichiers(kArticles, kClients)});
  e2e::Groupe g;
  for (int i = 0; i < 2; ++i) g.lancer(d.chemin(), entree(""));
  ASSERT_TRUE(g.attendreLecture(60.0)) << g.incident();
  g.liberer({{0, "11\n0\nalpha\nalpha\n1\n12\n"}, {1, "11\n0\nbeta\nbeta\n2\n12\n"}});
  ASSERT_TRUE(g.attendreFin(60.0)) << g.incident();

  const bool premier = g.issue(0).erreurs.empty();
  const int fait = premier ? 0 : 1, refuse = premier ? 1 : 0;
  EXPECT_EQ(g.issue(fait).sortie, debut() + dialogueComplet() + kModifie + menu() + fin());
  EXPECT_EQ(g.issue(fait).erreurs, "");
  EXPECT_EQ(g.issue(refuse).sortie, debut() + dialogueComplet() + kEchec + menu() + fin());
  EXPECT_EQ(g.issue(refuse).erreurs, kRefus);
  const std::string& fichierMdp = changements[fait].fichier;
  EXPECT_EQ(d.lire("donnee/mdp.txt"), fichierMdp);

  const auto suivant = lancer(avecMdp(fichierMdp), "1\n" + changements[fait].mot + "\n12\n");
  EXPECT_EQ(suivant.sortie, debut() + fin());
  const auto autre = lancer(avecMdp(fichierMdp), "1\n" + changements[refuse].mot + "\n12\n");
  EXPECT_EQ(autre.sortie, ouverture() + motDePasseIncorrect());
}

/* ==== The password file on disk ==== */

mode_t droits(const char* chemin) {
  struct stat etat {};
  if (stat(chemin, &etat) != 0) return 0;
  return etat.st_mode & 07777;
}

TEST(EnregistrerMotDePasse, NewFileIsPrivate) {
  e2e::DossierTemporaire dossier;
  const mode_t masque = umask(022);
  char mot[] = "secret";
  EXPECT_EQ(enregistrerMotDePasse(mot, 1), 0);
  umask(masque);
  EXPECT_STREQ(mot, "tfdsfu");
  EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "tfdsfu 1");
  EXPECT_EQ(droits("donnee/mdp.txt"), 0600u);
}

// A secret: whatever the old file allowed, the new one is its owner's only.
TEST(EnregistrerMotDePasse, ReplacedFileIsReadableByItsOwnerOnly) {
  for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0400}, mode_t{0666}}) {
    SCOPED_TRACE(mode);
    e2e::DossierTemporaire dossier;
    dossier.ecrire("donnee/mdp.txt", "un texte bien plus long que le nouveau 12\n");
    ASSERT_EQ(chmod("donnee/mdp.txt", mode), 0);
    char mot[] = "Zoe";
    // A file its owner may not write is replaced by root alone.
    if ((mode & S_IWUSR) == 0 && geteuid() != 0) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(enregistrerMotDePasse(mot, 27), -1);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "un texte bien plus long que le nouveau 12\n");
      continue;
    }
    EXPECT_EQ(enregistrerMotDePasse(mot, 27), 0);
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "Apf 27");
    EXPECT_EQ(droits("donnee/mdp.txt"), 0600u);
    EXPECT_EQ(dossier.lire("donnee/mdp.txt.tmp"), "<absent>");
  }
}

TEST(EnregistrerMotDePasse, UnwritablePathLeavesTextAndFileAlone) {
  e2e::DossierTemporaire dossier;
  std::filesystem::create_directory("donnee/mdp.txt");
  char mot[] = "secret";
  testing::internal::CaptureStderr();
  EXPECT_EQ(enregistrerMotDePasse(mot, 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Erreur lors de l'ouverture du fichier.\n" + echecEnregistrement("donnee/mdp.txt", kCauseRepertoire));
  EXPECT_STREQ(mot, "secret");
  EXPECT_TRUE(std::filesystem::is_directory("donnee/mdp.txt"));
}

TEST(EnregistrerMotDePasse, MissingDirectory) {
  e2e::DossierTemporaire dossier;
  std::filesystem::remove("donnee");
  char mot[] = "secret";
  testing::internal::CaptureStderr();
  EXPECT_EQ(enregistrerMotDePasse(mot, 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Erreur lors de l'ouverture du fichier.\n" + echecEnregistrement("donnee/mdp.txt", kCauseIntrouvable));
  EXPECT_FALSE(std::filesystem::exists("donnee"));
}

TEST(VerifModifMDP, DifferentWordsWriteNothing) {
  e2e::DossierTemporaire dossier;
  dossier.ecrire("donnee/mdp.txt", fichierMdp());
  char nouveau[] = "secret";
  testing::internal::CaptureStderr();
  EXPECT_EQ(verifModifMDP(nouveau, "Secret", 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kDifferents);
  EXPECT_EQ(dossier.lire("donnee/mdp.txt"), fichierMdp());

  testing::internal::CaptureStderr();
  EXPECT_EQ(verifModifMDP(nouveau, "secret", 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "tfdsfu 1");
}

// A deleted password file is created anew by the next change.
TEST(VerifModifMDP, CreatesAMissingFile) {
  e2e::DossierTemporaire dossier;
  char nouveau[] = "abc";
  EXPECT_EQ(verifModifMDP(nouveau, "abc", 0), 0);
  EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "abc 0");
}

TEST(DecodageMDP, ComparesTheShiftedWord) {
  e2e::DossierTemporaire dossier;
  char mot[32];
  std::strcpy(mot, "patron");
  EXPECT_EQ(decodageMDP(mot), -1);  // no file yet
  dossier.ecrire("donnee/mdp.txt", fichierMdp());
  std::strcpy(mot, "patron");
  EXPECT_EQ(decodageMDP(mot), 0);
  std::strcpy(mot, "patrom");
  EXPECT_EQ(decodageMDP(mot), -2);
  dossier.ecrire("donnee/mdp.txt", "sdwurq");
  std::strcpy(mot, "patron");
  EXPECT_EQ(decodageMDP(mot), -1);
}

}  // namespace
