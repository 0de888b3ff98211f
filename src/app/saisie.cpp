#include "saisie.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace {

bool estBlanc(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool estChiffre(int c) { return c >= '0' && c <= '9'; }

/* ==== Terminal state ==== */

// Both are read once: the environment and the nature of standard input do
// not change while the program runs.
bool sansCouleur() {
  static const bool valeur = [] {
    const char* v = std::getenv("NO_COLOR");
    return v != nullptr && v[0] != '\0';
  }();
  return valeur;
}

bool entreeInteractive() {
  static const bool valeur = isatty(STDIN_FILENO) == 1;
  return valeur;
}

// The terminal settings to put back while the echo is off for a password,
// and the same without echo. Kept here so that the end of input and the
// signal handlers below can switch between them. Every switch is made with
// TCSANOW: TCSAFLUSH would throw away answers already typed or pasted ahead.
struct termios reglagesSauves;
struct termios reglagesSansEcho;
volatile std::sig_atomic_t echoCoupe = 0;

void retablirEcho() {
  if (echoCoupe) {
    tcsetattr(STDIN_FILENO, TCSANOW, &reglagesSauves);
    echoCoupe = 0;
  }
}

void reCouperEcho() {
  if (tcsetattr(STDIN_FILENO, TCSANOW, &reglagesSansEcho) == 0) echoCoupe = 1;
}

// The signals caught while the echo is off: those that end the program,
// those that stop it (Ctrl-Z, or a read or a change of settings from the
// background) and the one that continues it. Their dispositions from before
// are put back afterwards.
constexpr int signauxSurveilles[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr std::size_t nbSignaux = sizeof signauxSurveilles / sizeof signauxSurveilles[0];
struct sigaction dispositionsSauvees[nbSignaux];
bool signauxPris = false;

// SA_RESTART, so that a handled signal does not make the pending read fail
// (which would read as the end of input).
void installer(int signal, void (*traitant)(int)) {
  struct sigaction action{};
  action.sa_handler = traitant;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Ends the program with the terminal as it was, dying of the signal so that
// the exit status shows it.
void surInterruption(int signal) {
  retablirEcho();
  installer(signal, SIG_DFL);
  std::raise(signal);
}

// Stops the program with the terminal as it was, so that the shell gets its
// echo back; once continued, the echo goes off again before reading goes on.
void surArret(int signal) {
  const int erreur = errno;
  retablirEcho();
  installer(signal, SIG_DFL);
  sigset_t seul;
  sigemptyset(&seul);
  sigaddset(&seul, signal);
  sigprocmask(SIG_UNBLOCK, &seul, nullptr);
  std::raise(signal);  // returns once continued
  installer(signal, surArret);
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
  if (!entreeInteractive() || tcgetattr(STDIN_FILENO, &reglagesSauves) != 0) return;
  reglagesSansEcho = reglagesSauves;
  reglagesSansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  reglagesSansEcho.c_lflag |= ECHONL;
  bloquerSignaux(SIG_BLOCK);
  for (std::size_t i = 0; i < nbSignaux; ++i) {
    sigaction(signauxSurveilles[i], nullptr, &dispositionsSauvees[i]);
    if (dispositionsSauvees[i].sa_handler != SIG_IGN) installer(signauxSurveilles[i], traitantDe(signauxSurveilles[i]));
  }
  signauxPris = true;
  reCouperEcho();
  bloquerSignaux(SIG_UNBLOCK);
}

void remettreEcho() {
  if (!signauxPris) return;
  bloquerSignaux(SIG_BLOCK);
  for (std::size_t i = 0; i < nbSignaux; ++i) sigaction(signauxSurveilles[i], &dispositionsSauvees[i], nullptr);
  signauxPris = false;
  retablirEcho();
  bloquerSignaux(SIG_UNBLOCK);
}

// A prompt must be on the screen before a person is waited for; a script's
// output stays buffered.
void avantLecture() {
  if (entreeInteractive()) std::fflush(stdout);
}

// Skips white space; returns the first other character, or EOF.
int sauterBlancs(std::FILE* flux) {
  int c;
  do c = std::getc(flux);
  while (estBlanc(c));
  return c;
}

Lu auClavier(Lu lu) {
  if (lu == Lu::fin) finDeSaisie();
  return lu;
}

void refuser(const Refus& refus) {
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
    refuser(refus);
  }
}

}  // namespace

/* ==== Output ==== */

namespace {

// Output to a file or a pipe goes out in blocks of 64 KiB rather than the
// C library's default of one file-system block: a scripted session writes
// a hundred megabytes and would otherwise spend a third of its time in
// write(2). Set before main, ahead of any output; a terminal keeps its line
// buffering, and a person's prompts are flushed before each read anyway.
char tamponSortie[1 << 16];
[[maybe_unused]] const bool sortieEnBlocs = [] {
  if (isatty(STDOUT_FILENO) == 1) return false;
  return std::setvbuf(stdout, tamponSortie, _IOFBF, sizeof tamponSortie) == 0;
}();

char* formaterEntier(char* p, int valeur) {
  char chiffres[10];
  int n = 0;
  std::uint32_t u = valeur < 0 ? 0u - static_cast<std::uint32_t>(valeur) : static_cast<std::uint32_t>(valeur);
  do chiffres[n++] = static_cast<char>('0' + u % 10);
  while ((u /= 10) != 0);
  if (valeur < 0) *p++ = '-';
  while (n > 0) *p++ = chiffres[--n];
  return p;
}

// Whether "%d", "%.2f", "%s" and "%%" are the only directives.
bool formatSimple(const char* format) {
  for (const char* c = std::strchr(format, '%'); c != nullptr; c = std::strchr(c, '%')) {
    if (c[1] == 'd' || c[1] == 's' || c[1] == '%') c += 2;
    else if (std::strncmp(c, "%.2f", 4) == 0) c += 4;
    else return false;
  }
  return true;
}

// Writes a widened float as "%.2f" writes it; returns the end of the text,
// or nullptr for a value it leaves to the C library (not a float, or beyond
// 1e13). A float has 24 significant bits and 100 needs 7, so the product
// below is exact; rounding it to an integer (to nearest, ties to even, as
// the conversion rounds an exact tie) rounds the value itself to two
// decimals.
char* deuxDecimales(char* p, double valeur) {
  const double centiemes = valeur * 100.0;
  if (static_cast<double>(static_cast<float>(valeur)) != valeur || !(std::fabs(centiemes) < 1e15)) return nullptr;
  std::uint64_t u = static_cast<std::uint64_t>(std::fabs(std::nearbyint(centiemes)));
  if (std::signbit(valeur)) *p++ = '-';
  char chiffres[20];
  int n = 0;
  do chiffres[n++] = static_cast<char>('0' + u % 10);
  while ((u /= 10) != 0);
  while (n < 3) chiffres[n++] = '0';
  while (n > 2) *p++ = chiffres[--n];
  *p++ = '.';
  *p++ = chiffres[1];
  *p++ = chiffres[0];
  return p;
}

}  // namespace

void imprimer(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (!formatSimple(format)) {
    std::vprintf(format, args);
    va_end(args);
    return;
  }
  char ligne[256];
  char* p = ligne;
  char* const fin = ligne + sizeof ligne - 48;  // room for any one conversion
  const auto vider = [&] {
    std::fwrite(ligne, 1, static_cast<std::size_t>(p - ligne), stdout);
    p = ligne;
  };
  for (const char* c = format; *c != '\0';) {
    if (p >= fin) vider();
    if (*c != '%') {
      *p++ = *c++;
    } else if (c[1] == 'd') {
      p = formaterEntier(p, va_arg(args, int));
      c += 2;
    } else if (c[1] == 's') {
      vider();
      std::fputs(va_arg(args, const char*), stdout);
      c += 2;
    } else if (c[1] == '%') {
      *p++ = '%';
      c += 2;
    } else {
      const double valeur = va_arg(args, double);
      if (char* e = deuxDecimales(p, valeur)) {
        p = e;
      } else {
        vider();
        std::printf("%.2f", valeur);
      }
      c += 4;
    }
  }
  vider();
  va_end(args);
}

void ecrire(std::FILE* flux, std::string_view texte) {
  if (!sansCouleur()) {
    std::fwrite(texte.data(), 1, texte.size(), flux);
    return;
  }
  constexpr std::string_view echappements[] = {"\033[31m", "\033[32m", "\033[0m"};
  while (!texte.empty()) {
    const std::size_t esc = texte.find('\033');
    std::fwrite(texte.data(), 1, esc == std::string_view::npos ? texte.size() : esc, flux);
    if (esc == std::string_view::npos) return;
    texte.remove_prefix(esc);
    std::size_t saut = 1;  // a lone escape byte is kept as it stands
    for (std::string_view e : echappements)
      if (texte.starts_with(e)) saut = e.size();
    if (saut == 1) std::fputc('\033', flux);
    texte.remove_prefix(saut);
  }
}

/* ==== Scanning a stream ==== */

Lu lireEntierDans(std::FILE* flux, int& valeur) {
  int c = sauterBlancs(flux);
  if (c == EOF) return Lu::fin;
  const bool negatif = c == '-';
  if (c == '-' || c == '+') c = std::getc(flux);
  if (!estChiffre(c)) {
    if (c != EOF) std::ungetc(c, flux);
    return Lu::refus;
  }
  // Past 2^31 the digits are still consumed, as the conversion would.
  constexpr std::int64_t limite = std::int64_t{1} << 31;
  std::int64_t absolu = 0;
  for (; estChiffre(c); c = std::getc(flux))
    if (absolu <= limite) absolu = absolu * 10 + (c - '0');
  if (c != EOF) std::ungetc(c, flux);
  if (absolu > (negatif ? limite : limite - 1)) return Lu::refus;
  valeur = static_cast<int>(negatif ? -absolu : absolu);
  return Lu::valeur;
}

Lu lireReelDans(std::FILE* flux, float& valeur) {
  float lu = 0.0f;
  const int n = std::fscanf(flux, "%f", &lu);
  if (n == EOF) return Lu::fin;
  if (n != 1 || !std::isfinite(lu)) return Lu::refus;
  valeur = lu;
  return Lu::valeur;
}

Lu lireDoubleDans(std::FILE* flux, double& valeur) {
  double lu = 0.0;
  const int n = std::fscanf(flux, "%lf", &lu);
  if (n == EOF) return Lu::fin;
  if (n != 1 || !std::isfinite(lu)) return Lu::refus;
  valeur = lu;
  return Lu::valeur;
}

bool finDeFlux(std::FILE* flux) {
  const int c = sauterBlancs(flux);
  if (c == EOF) return true;
  std::ungetc(c, flux);
  return false;
}

std::size_t lireMotDans(std::FILE* flux, char* mot, std::size_t taille) {
  std::size_t longueur = 0;
  int c = sauterBlancs(flux);
  for (; c != EOF && !estBlanc(c); c = std::getc(flux), ++longueur)
    if (longueur + 1 < taille) mot[longueur] = static_cast<char>(c);
  if (c != EOF) std::ungetc(c, flux);
  if (taille > 0) mot[longueur < taille ? longueur : taille - 1] = '\0';
  return longueur;
}

/* ==== Reading the keyboard ==== */

void finDeSaisie() {
  remettreEcho();
  // Ctrl-D at a terminal leaves the cursor after the prompt: a line feed puts
  // the shell's prompt on a line of its own. A script's output gets nothing.
  if (entreeInteractive() && isatty(STDOUT_FILENO) == 1) std::fputc('\n', stdout);
  std::exit(0);
}

bool lireEntier(int& valeur) {
  avantLecture();
  return auClavier(lireEntierDans(stdin, valeur)) == Lu::valeur;
}

bool lireReel(float& valeur) {
  avantLecture();
  return auClavier(lireReelDans(stdin, valeur)) == Lu::valeur;
}

bool lireDouble(double& valeur) {
  avantLecture();
  return auClavier(lireDoubleDans(stdin, valeur)) == Lu::valeur;
}

std::size_t lireMot(char* mot, std::size_t taille) {
  avantLecture();
  const std::size_t longueur = lireMotDans(stdin, mot, taille);
  if (longueur == 0) finDeSaisie();
  return longueur;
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

/* ==== The retry pattern ==== */

int demanderEntier(bool (*regle)(int), const Refus& refus) { return demander(lireEntier, regle, refus); }
float demanderReel(bool (*regle)(float), const Refus& refus) { return demander(lireReel, regle, refus); }
double demanderDouble(bool (*regle)(double), const Refus& refus) { return demander(lireDouble, regle, refus); }
