#include "clavier.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

#include "balayage.hpp"
#include "sortie.hpp"

namespace {

// The signals caught while the echo is off: those that end the program,
// those that stop it (Ctrl-Z, or a read or a change of settings from the
// background) and the one that continues it. Their dispositions from before
// are put back afterwards.
constexpr int signauxSurveilles[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr std::size_t nbSignaux = sizeof signauxSurveilles / sizeof signauxSurveilles[0];

// All the keyboard keeps between calls: the terminal's and the signals'
// state while a password is read without echo, and what the end of input
// says and does (surveillerPertes, reglerFinDeSaisie).
struct Clavier {
  // Read once: the nature of standard input does not change while the
  // program runs.
  const bool interactive = isatty(STDIN_FILENO) == 1;
  // The terminal settings to put back while the echo is off, and the same
  // without echo, for the end of input and the signal handlers to switch
  // between. Every switch is made with TCSANOW: TCSAFLUSH would throw away
  // answers already typed or pasted ahead.
  struct termios reglagesSauves {};
  struct termios reglagesSansEcho {};
  volatile std::sig_atomic_t echoCoupe = 0;
  // The watched signals' dispositions from before, while they are caught.
  struct sigaction dispositionsSauvees[nbSignaux] = {};
  bool signauxPris = false;
  // Whether the session in progress has changes that the end of input
  // would lose, and what to say then (surveillerPertes).
  bool (*sessionModifiee)(const void*) = nullptr;
  const void* sessionSurveillee = nullptr;
  std::string_view textePerte;
  // The end of input's exit status and its words (reglerFinDeSaisie).
  int statutDeFin = 0;
  void (*direFin)() = nullptr;
};
Clavier clavier;

/* ==== Terminal state ==== */

bool entreeInteractive() { return clavier.interactive; }

void retablirEcho() {
  if (clavier.echoCoupe) {
    tcsetattr(STDIN_FILENO, TCSANOW, &clavier.reglagesSauves);
    clavier.echoCoupe = 0;
  }
}

void reCouperEcho() {
  if (tcsetattr(STDIN_FILENO, TCSANOW, &clavier.reglagesSansEcho) == 0) clavier.echoCoupe = 1;
}

// SA_RESTART, so that a handled signal does not make the pending read fail
// (which would read as the end of input).
void poserTraitant(int signal, void (*traitant)(int)) {
  struct sigaction action = {};
  action.sa_handler = traitant;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Ends the program with the terminal as it was, dying of the signal so that
// the exit status shows it.
void surInterruption(int signal) {
  retablirEcho();
  poserTraitant(signal, SIG_DFL);
  std::raise(signal);
}

// Stops the program with the terminal as it was, so that the shell gets its
// echo back; once continued, the echo goes off again before reading goes on.
void surArret(int signal) {
  const int erreur = errno;
  retablirEcho();
  poserTraitant(signal, SIG_DFL);
  sigset_t seul;
  sigemptyset(&seul);
  sigaddset(&seul, signal);
  sigprocmask(SIG_UNBLOCK, &seul, nullptr);
  std::raise(signal);  // returns once continued
  poserTraitant(signal, surArret);
  reCouperEcho();
  errno = erreur;
}

// Continued after any stop, Ctrl-Z or one that cannot be caught: the shell
// may have put the echo back meanwhile.
void surReprise(int) {
  const int erreur = errno;
  reCouperEcho();
  errno = erreur;
}

void (*traitantDe(int signal))(int) {
  if (signal == SIGCONT) return surReprise;
  if (signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU) return surArret;
  return surInterruption;
}

// The watched signals are blocked while the handlers and the settings change
// together, so that none comes between the two.
void bloquerSignaux(int comment) {
  sigset_t signaux;
  sigemptyset(&signaux);
  for (int s : signauxSurveilles) sigaddset(&signaux, s);
  sigprocmask(comment, &signaux, nullptr);
}

// Echo off, but the line feed still echoed, so the screen shows exactly the
// texts the program prints. A signal ignored before (say SIGHUP under nohup)
// stays ignored.
void couperEcho() {
  if (!entreeInteractive() || tcgetattr(STDIN_FILENO, &clavier.reglagesSauves) != 0) return;
  clavier.reglagesSansEcho = clavier.reglagesSauves;
  clavier.reglagesSansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  clavier.reglagesSansEcho.c_lflag |= ECHONL;
  bloquerSignaux(SIG_BLOCK);
  for (std::size_t i = 0; i < nbSignaux; ++i) {
    sigaction(signauxSurveilles[i], nullptr, &clavier.dispositionsSauvees[i]);
    if (clavier.dispositionsSauvees[i].sa_handler != SIG_IGN)
      poserTraitant(signauxSurveilles[i], traitantDe(signauxSurveilles[i]));
  }
  clavier.signauxPris = true;
  reCouperEcho();
  bloquerSignaux(SIG_UNBLOCK);
}

void remettreEcho() {
  if (!clavier.signauxPris) return;
  bloquerSignaux(SIG_BLOCK);
  for (std::size_t i = 0; i < nbSignaux; ++i) sigaction(signauxSurveilles[i], &clavier.dispositionsSauvees[i], nullptr);
  clavier.signauxPris = false;
  retablirEcho();
  bloquerSignaux(SIG_UNBLOCK);
}

// A prompt must be on the screen before a person is waited for; a script's
// output stays buffered.
void avantLecture() {
  if (entreeInteractive()) std::fflush(stdout);
}

Lu auClavier(Lu lu) {
  if (lu == Lu::fin) finDeSaisie();
  return lu;
}

void direRefus(const Refus& refus) {
  if (refus.viderAvant) viderLigne();
  if (refus.avantTexte) refus.avantTexte();
  ecrire(refus.flux, refus.texte);
  if (!refus.viderAvant) viderLigne();
  if (refus.apres) refus.apres();
}

template <class T>
T demander(bool (*lire)(T&), bool (*regle)(T), const Refus& refus) {
  for (;;) {
    T valeur{};
    if (lire(valeur) && regle(valeur)) return valeur;
    direRefus(refus);
  }
}

}  // namespace

/* ==== Reading the keyboard ==== */

void reglerFinDeSaisie(int statut, void (*dire)()) {
  clavier.statutDeFin = statut;
  clavier.direFin = dire;
}

void surveillerPertes(bool (*modifie)(const void* session), const void* session, std::string_view perte) {
  clavier.sessionModifiee = modifie;
  clavier.sessionSurveillee = session;
  clavier.textePerte = perte;
}

void finDeSaisie() {
  remettreEcho();
  if (entreeInteractive()) {
    // Ctrl-D at a terminal leaves the cursor after the prompt: a line feed
    // puts the shell's prompt on a line of its own. A script's output gets
    // nothing.
    if (isatty(STDOUT_FILENO) == 1) std::fputc('\n', stdout);
    // A person may not know that Ctrl-D throws the changes away.
    if (clavier.sessionModifiee != nullptr && clavier.sessionModifiee(clavier.sessionSurveillee)) {
      std::fflush(stdout);
      signaler(clavier.textePerte);
    }
  }
  if (clavier.direFin != nullptr) clavier.direFin();
  std::exit(clavier.statutDeFin);
}

bool lireEntier(int& valeur) {
  avantLecture();
  return auClavier(lireEntierDans(stdin, valeur)) == Lu::valeur;
}

bool lireReel(float& valeur) {
  avantLecture();
  return auClavier(lireReelDans(stdin, valeur, Separateur::pointOuVirgule)) == Lu::valeur;
}

bool lireDouble(double& valeur) {
  avantLecture();
  return auClavier(lireDoubleDans(stdin, valeur, Separateur::pointOuVirgule)) == Lu::valeur;
}

std::size_t lireMotSecret(char* mot, std::size_t taille) {
  avantLecture();
  couperEcho();
  const std::size_t longueur = lireMotDans(stdin, mot, taille);
  remettreEcho();
  if (longueur == 0) finDeSaisie();
  return longueur;
}

void viderLigne() {
  for (int c = std::getchar(); c != '\n'; c = std::getchar())
    if (c == EOF) finDeSaisie();
}

bool resteDeLigneVide() {
  bool vide = true;
  for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar())
    vide = vide && (c == ' ' || c == '\t' || c == '\r');
  return vide;
}

/* ==== The retry pattern ==== */

int demanderEntier(bool (*regle)(int), const Refus& refus) { return demander(lireEntier, regle, refus); }
float demanderReel(bool (*regle)(float), const Refus& refus) { return demander(lireReel, regle, refus); }
double demanderDouble(bool (*regle)(double), const Refus& refus) { return demander(lireDouble, regle, refus); }
