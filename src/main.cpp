// Entry point: reads the command line, then asks which interface to run and
// hands over to it.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/clavier.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/initialisation.hpp"
#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/messages.hpp"
#include "app/mot_de_passe_perdu.hpp"
#include "app/sortie.hpp"
#include "app/stockage/chemin.hpp"

namespace {

// Started with descriptor 0, 1 or 2 closed (drive >&- 2>&-, <&-), the
// program would get that number for the first file it opens, and a lock or
// a data file open on 1 or 2 would take what is written on standard output
// or error: a save that waits for its lock says so, and flushes standard
// output first. So each closed one is opened on /dev/null before anything
// else is, in the direction its stream is never used in (0 for writing, 1
// and 2 for reading, as the C library does for set-id programs): every
// read and write on it fails with EBADF as on a closed descriptor, and the
// program does all it did with that stream closed (an answer to --help that
// cannot be written is said, a closed input is the end of input at once).
// Without /dev/null (a bare chroot), the root directory opened as a mere
// path blocks the number the same way. Should neither open (no descriptor
// left in the system), no file could be opened safely: the program ends at
// once with status 1, without a word, since words may go to a closed
// stream.
void garderDescripteursStandard() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int bouchon = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (bouchon < 0) bouchon = open("/", O_PATH | O_DIRECTORY);
    if (bouchon != fd) std::_Exit(1);  // the lowest free number is fd, the lower ones being open
  }
}

// The program's usage, printed on standard output for --help; a command
// line it does not accept points to it.
constexpr std::string_view kUsage =
    "Utilisation : drive\n"
    "              drive --init\n"
    "              drive --mot-de-passe\n"
    "              drive -h | --help\n"
    "              drive --version\n"
    "\n"
    "Console d'un magasin drive. Au démarrage, on choisit l'interface :\n"
    "  1. Interface 'responsable' : derrière un mot de passe, la gestion du\n"
    "     catalogue des articles et du fichier des clients ;\n"
    "  2. Interface 'Client'      : un client inscrit remplit son panier, qui\n"
    "     crédite sa cagnotte de fidélité, puis paie.\n"
    "\n"
    "Le programme travaille sur le dossier donnee/ du répertoire courant\n"
    "(./donnee) : articles.txt, client.txt et mdp.txt.\n"
    "\n"
    "Options :\n"
    "  --init      crée un magasin vide dans le répertoire courant : donnee/,\n"
    "              ses trois fichiers et le mot de passe du responsable,\n"
    "              demandé deux fois\n"
    "  --mot-de-passe\n"
    "              donne un nouveau mot de passe au responsable du magasin du\n"
    "              répertoire courant, sans l'ancien (mot de passe perdu ou\n"
    "              oublié), demandé deux fois ; réservé au propriétaire de\n"
    "              donnee/mdp.txt (de donnee/ sans ce fichier) et à root\n"
    "  -h, --help  affiche cette aide et termine\n"
    "  --version   affiche la version et termine\n"
    "\n"
    "Code de sortie : 0, sauf quand un signal termine le programme ;\n"
    "1 quand --init n'a pas créé le magasin, quand --mot-de-passe n'a pas\n"
    "enregistré le mot de passe, ou quand l'aide ou la version n'a pas pu\n"
    "être écrite ; 2 quand la ligne de commande est incorrecte.\n"
    "\n"
    "Le manuel, man drive, explique les deux menus.\n";

// Writes the answer to an option on standard output and returns the exit
// status: 0, or 1 after a message on standard error when it could not be
// written (a full disk, a closed output), as GNU programs do.
int repondre(std::string_view reponse) {
  errno = 0;
  afficher(reponse);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  signalerFormat("drive : erreur d'écriture sur la sortie standard : %s\n", causeSortie(errno).texte);
  return 1;
}

// Says which argument of the command line is not accepted, and where the
// options are listed; returns the status of a usage error.
int refuserArgument(const char* quoi, const char* argument) {
  signalerFormat("drive : %s « %s »\nSaisissez « drive --help » pour la liste des options.\n", quoi, argument);
  return 2;
}

// Answers a command line that does not start the dialogue and returns the
// exit status; nothing, for no argument. Exactly one "--init",
// "--mot-de-passe", "-h", "--help" or "--version" is accepted; anything
// else is a usage error that names the first argument refused: an option
// it does not know, or an argument where none is taken (a word, or one
// after the option).
std::optional<int> repondreArguments(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view argument = argv[1];
  const bool aide = argument == "-h" || argument == "--help";
  if (!aide && argument != "--version" && argument != "--init" && argument != "--mot-de-passe")
    return refuserArgument(argument.size() > 1 && argument[0] == '-' ? "option inconnue" : "argument en trop", argv[1]);
  if (argc > 2) return refuserArgument("argument en trop", argv[2]);
  if (aide) return repondre(kUsage);
  if (argument == "--version") return repondre("drive " DRIVE_VERSION "\n");
  if (argument == "--init") return initialiserMagasin();
  return choisirNouveauMotDePasse();
}

// Run from the wrong directory, every file would be missing and the user
// would learn it only after typing a password: say so first, and go on as
// always. A file named donnee is no directory either; a working directory
// that cannot be searched may hold one, so nothing is said then.
void signalerDossierAbsent() {
  struct stat etat;
  if (stat("donnee", &etat) == 0 ? S_ISDIR(etat.st_mode) : errno != ENOENT && errno != ENOTDIR) return;
  char ici[PATH_MAX];
  if (getcwd(ici, sizeof ici) == nullptr) std::strcpy(ici, ".");
  signalerFormat(
      "drive : aucun répertoire donnee/ dans %s ; lancez drive depuis le répertoire qui le contient, "
      "ou drive --init pour y créer un magasin.\n",
      ici);
}

void inviteInterface() { afficher("Vous choisissez l'interface n°: "); }

bool estInterface(int v) { return v == 1 || v == 2; }

}  // namespace

// Prints the interface dialogue and returns 1 (manager) or 2 (customer).
// Whatever follows the accepted number on its line stays in the input.
int choixInterface() {
  afficher(
      "Choix de l'interface: \n"
      "1. Interface 'responsable': Pour les responsables\n"
      "2. Interface 'Client'     : Pour les clients\n");
  inviteInterface();
  const int choix = demanderEntier(
      estInterface,
      {.flux = stdout, .texte = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ", .apres = inviteInterface});
  afficher(choix == 1 ? "Vous avez choisi l'interface responsable.\n" : "Vous avez choisi l'interface client.\n");
  return choix;
}

int main(int argc, char** argv) {
  garderDescripteursStandard();
  configurerSortie();
  if (const std::optional<int> statut = repondreArguments(argc, argv)) return *statut;
  signalerDossierAbsent();
  tenirMagasin(DOSSIER_DONNEES);
  if (choixInterface() == 1) {
    if (affichageConnexion() == MDP_CORRECT) global_resp();
  } else {
    global_client();
  }
  return 0;
}
