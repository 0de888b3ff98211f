#!/usr/bin/env bash
# Runs the program in a real pseudo-terminal under tmux, types its answers
# with send-keys and reads the screen with capture-pane.
#
#   terminal_test.sh PROGRAM SCENARIO
#
# SCENARIO is one of:
#   visite      a customer visit from the interface choice to "Au revoir !",
#               with the red and green texts seen as colours on the screen;
#   connexion   a manager login to option 12 and "Au revoir !", the password
#               never on the screen while it is typed, echo back afterwards;
#   tee         a customer visit through "PROGRAM | tee session.log": each
#               prompt is on the screen before its answer is typed, and the
#               log holds the whole output;
#   suspension  Ctrl-Z at the password prompt, then fg: the shell has its echo
#               while the program is stopped, the password typed after fg is
#               not shown and is accepted;
#   abandon     Ctrl-\ at the password prompt: the program dies of SIGQUIT and
#               the shell gets the terminal back with its echo;
#   collage     the interface choice, the password and a menu choice pasted at
#               once: none of it is lost when the echo goes off;
#   fin         Ctrl-D at the interface prompt: the shell's prompt comes back
#               on a line of its own, and through "| tee" nothing is added;
#   perte       Ctrl-D in a manager session holding a change no save wrote:
#               the word that the changes are lost, on a line of its own, and
#               nothing saved; after a mere listing, no such word;
#   panier      Ctrl-D in a customer visit with a cart, at the menu and at
#               the checkout's question: the word that the visit is not
#               saved, on a line of its own, and nothing saved; in a visit
#               with an empty cart, no such word;
#   interruption  Ctrl-C at the password prompt: the program dies of SIGINT
#               (the shell sees 130) and the shell has its echo back;
#   arret       kill -STOP at the password prompt, then "stty echo" and fg at
#               the shell: the echo goes off again, the password typed then
#               is not shown and is accepted;
#   nohup       started with SIGHUP ignored, as nohup starts it: at the
#               password prompt SIGHUP is still ignored, and a hangup signal
#               neither ends the program nor leaves the echo off for good;
#   menu        Ctrl-Z at the manager menu after the login, then fg: the echo
#               stays on, and what is typed shows;
#   init        "PROGRAM --init" in an empty directory: the passwords typed
#               without echo, two that differ and a second try, then a login
#               with the new password.
#   motdepasse  "PROGRAM --mot-de-passe" in a shop that lost its password
#               file: the passwords typed without echo, a first one too long
#               refused before the confirmation is asked and a second try,
#               then a login with the new password.
# Exit status 77 (skipped) when tmux is not installed.
set -u

prog=${1:?usage: terminal_test.sh PROGRAM SCENARIO}
scenario=${2:?usage: terminal_test.sh PROGRAM SCENARIO}

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed, so the real-terminal tests cannot run"
  exit 77
fi

# A shell that leaves echo to the terminal itself (no line editing), so that
# what the screen shows is what the terminal's own settings show.
if command -v dash >/dev/null 2>&1; then
  coquille="dash -i"
else
  coquille="bash --norc --noprofile --noediting -i"
fi

dir=$(mktemp -d /tmp/drive-tmux-XXXXXX)
# The server's socket lives in the test's own directory, so that removing
# the directory removes it too (kill-server leaves a named socket behind).
socket="$dir/tmux"
tm() { tmux -S "$socket" -f /dev/null "$@"; }
nettoyer() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$dir"
}
trap nettoyer EXIT

echec() {
  echo "FAILED ($scenario): $*"
  echo "---- screen ----"
  tm capture-pane -p -J -S - -t drive 2>/dev/null | sed -e '/^$/N;/^\n$/D'
  echo "----------------"
  exit 1
}

# The whole pane, its history included; with -e, with its colours.
ecran() { tm capture-pane -p -J -S - -t drive "$@"; }

# Waits (polling, at most about 20 s) until the screen holds `texte` on `n`
# lines (1 by default): a prompt met again is waited for anew.
attendre() {
  local texte=$1 n=${2:-1} i
  for ((i = 0; i < 400; i++)); do
    if (($(ecran | grep -cF -- "$texte") >= n)); then return 0; fi
    sleep 0.05
  done
  echec "never saw on the screen (${n} time(s)): $texte"
}

# Waits for the `n`-th `invite` (the first by default), then types `reponse`
# and Enter.
repondre() {
  attendre "$1" "${3:-1}"
  tm send-keys -t drive -l -- "$2"
  tm send-keys -t drive Enter
}

# Waits until the shell's prompt is back after the program (a fresh "$ " line
# after `marque`).
attendreCoquille() {
  local i
  for ((i = 0; i < 400; i++)); do
    if ecran | sed -n "/$1/,\$p" | grep -q '^\$ *$'; then return 0; fi
    sleep 0.05
  done
  echec "the shell's prompt never came back after: $1"
}

# As attendre, for a line matching the extended regular expression `motif`;
# fails with `message`.
attendreLigne() {
  local i
  for ((i = 0; i < 400; i++)); do
    if ecran | grep -qE -- "$1"; then return 0; fi
    sleep 0.05
  done
  echec "$2"
}

# Fails unless the terminal's echo is on, as `stty -a` run at the shell
# shows it.
echoALaCoquille() {
  tm send-keys -t drive -l "stty -a | grep -o -- ' -*echo ' | tr ' ' ="
  tm send-keys -t drive Enter
  attendre "echo="
  ecran | grep -qF -- "=-echo=" && echec "the terminal's echo is off at the shell"
}

# Waits until the program has turned the echo off, as the terminal's settings
# seen from outside show it.
attendreEchoCoupe() {
  local i tty
  tty=$(tm display-message -p -t drive '#{pane_tty}')
  for ((i = 0; i < 400; i++)); do
    stty -F "$tty" -a | grep -qF -- " -echo " && return 0
    sleep 0.05
  done
  echec "the terminal's echo never went off: $*"
}

# Starts the program (command line `ligne`, the program by default) and
# answers 1 at the interface prompt, up to the password prompt with the echo
# off.
jusquAuMotDePasse() {
  tm send-keys -t drive -l -- "${1:-$prog}"
  tm send-keys -t drive Enter
  repondre "Vous choisissez l'interface n°: " 1
  attendre "Entrer le mot de passe responsable : "
  attendreEchoCoupe "at the password prompt"
}

# The program's pid: the foreground child of the pane's shell.
pidProgramme() {
  local coquillePid i p
  coquillePid=$(tm display-message -p -t drive '#{pane_pid}')
  for ((i = 0; i < 100; i++)); do
    p=$(ps -o pid= --ppid "$coquillePid" | tr -d ' ' | head -1)
    if [[ -n $p ]]; then
      echo "$p"
      return 0
    fi
    sleep 0.05
  done
  echec "no program runs under the shell"
}

# Fails unless the terminal's echo is on, as seen from outside, for about
# half a second.
echoRestePose() {
  local i tty
  tty=$(tm display-message -p -t drive '#{pane_tty}')
  for ((i = 0; i < 10; i++)); do
    stty -F "$tty" -a | grep -qF -- " -echo " && echec "the terminal's echo went off: $*"
    sleep 0.05
  done
}

# Types the password at its prompt (echo off) and checks it is not shown
# (`quand`, if given, says when it is typed), then that the login succeeds.
taperMotDePasse() {
  tm send-keys -t drive -l Secret
  for ((i = 0; i < 10; i++)); do
    ecran | grep -q Secret && echec "the password typed ${1:-at its prompt} is shown"
    sleep 0.05
  done
  tm send-keys -t drive Enter
  attendre "Mot de passe correct, bienvenue patron !"
  ecran | grep -q Secret && echec "the password is on the screen"
}

mkdir -p "$dir/donnee"
printf '\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n' >"$dir/donnee/articles.txt"
printf '1 12.50 0\n2 3.00 1\n' >"$dir/donnee/client.txt"
printf 'Vhfuhw 3' >"$dir/donnee/mdp.txt"  # the password "Secret" shifted by 3

# Run through the account's own shell (tmux's default-shell, which may be
# /bin/sh): exec, so that the interactive shell is the pane's process, the
# terminal's session leader, whatever that shell is.
tm new-session -d -s drive -x 160 -y 50 \
  "cd '$dir' && exec env -u NO_COLOR PS1='\$ ' $coquille" || echec "tmux cannot start a session"
tm set-option -t drive history-limit 10000 >/dev/null
attendre '$'

# A customer visit: an unknown number (red), an article added and removed
# (green), the checkout. Every prompt is waited for before its answer.
visite() {
  repondre "Vous choisissez l'interface n°: " 2
  repondre "Veuillez saisir votre numéro de client : " 99
  repondre "ERREUR : Veuillez entrer un numéro de client valide :" 1
  repondre "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : " 0
  repondre "Veuillez saisir la taille disponible du véhicule (en litres) : " 100
  repondre "Veuillez saisir la charge maximale autorisée (en kg) : " 100
  repondre "Vous choisissez: " 3
  repondre "Entrez la référence de l'article : " 101
  repondre "Entrez la quantité : " 2
  attendre "Charge Actuelle: 2.00 kg"
  repondre "Vous choisissez: " 4 2
  repondre "Entrez la référence de l'article à supprimer : " 101
  attendre "Article supprimé du panier avec succès."
  repondre "Vous choisissez: " 9 3
  repondre "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : " 0
  attendre "Au revoir !"
}

case $scenario in
  visite)
    tm send-keys -t drive -l -- "$prog"
    tm send-keys -t drive Enter
    visite
    attendreCoquille "Au revoir !"
    couleurs=$(ecran -e)
    esc=$'\033'
    grep -qF -- "${esc}[31mERREUR : Veuillez entrer un numéro de client valide :" <<<"$couleurs" ||
      echec "the refused customer number is not red on the screen"
    grep -qF -- "${esc}[32mArticle supprimé du panier avec succès." <<<"$couleurs" ||
      echec "the removal's confirmation is not green on the screen"
    # The colour ends with the text: the prompt after it is not coloured.
    ligne=$(grep -F -- "Article supprimé du panier avec succès." <<<"$couleurs")
    [[ $ligne == *"succès.${esc}[39m"* || $ligne == *"succès.${esc}[0m"* || $ligne == *"succès." ]] ||
      echec "the green text does not end with its sentence: $(printf '%q' "$ligne")"
    grep -qF -- "Vous choisissez l'interface n°: 2" <<<"$(ecran)" ||
      echec "the interface answer is not on the prompt's line"
    [[ $(cat "$dir/donnee/client.txt") == $'1 12.50 0\n2 3.00 1' ]] ||
      echec "client.txt after the visit: $(printf '%q' "$(cat "$dir/donnee/client.txt")")"
    ;;

  connexion)
    tm send-keys -t drive -l -- "$prog"
    tm send-keys -t drive Enter
    repondre "Vous choisissez l'interface n°: " 1
    attendre "Entrer le mot de passe responsable : "
    tm send-keys -t drive -l Secret
    # Typed, not yet sent: for a while (polled, about half a second), the
    # screen must not show it, nor the cursor move past the prompt.
    invite="Entrer le mot de passe responsable : "
    for ((i = 0; i < 10; i++)); do
      ecran | grep -q Secret && echec "the password is shown while it is typed"
      sleep 0.05
    done
    ecran | grep -qE "^Entrer le mot de passe responsable : *\$" ||
      echec "something follows the password prompt while the password is typed"
    [[ $(tm display-message -p -t drive '#{cursor_x}') == "${#invite}" ]] ||
      echec "the cursor moved while the password was typed"
    tm send-keys -t drive Enter
    attendre "Mot de passe correct, bienvenue patron !"
    ecran | grep -q Secret && echec "the password is on the screen"
    # Only the line feed was echoed: the framed text starts on the next line.
    ecran | grep -A1 -F "Entrer le mot de passe responsable :" | tail -1 | grep -qF -- "+------" ||
      echec "the line after the password is not the framed welcome"
    repondre "Vous choisissez: " 12
    attendre "Au revoir !"
    attendreCoquille "Au revoir !"
    ecran | grep -qF "Sauvegarde des articles effectuée." || echec "no article save line"
    ecran | grep -qF "Sauvegarde des clients effectuée." || echec "no customer save line"
    # Echo is back: what is typed now at the shell shows.
    tm send-keys -t drive -l "stty -a | grep -o -- ' -*echo ' ; : echo-is-back"
    attendre ": echo-is-back"
    tm send-keys -t drive Enter
    attendre " echo "
    ecran | grep -q -- ' -echo ' && echec "the terminal's echo is still off after the program"
    ;;

  tee)
    tm send-keys -t drive -l -- "$prog | tee session.log; echo status=\$?"
    tm send-keys -t drive Enter
    visite
    attendre "status=0"
    log=$(cat "$dir/session.log"; echo x)
    log=${log%x}
    [[ $log == "Choix de l'interface: "* ]] || echec "the log does not start with the interface dialogue"
    [[ $log == *$'Payement effectué.\nAu revoir !\n' ]] || echec "the log does not end with the goodbye"
    for texte in "Vous choisissez l'interface n°: " "Veuillez saisir votre numéro de client : " \
      "Entrez la quantité : " "Contenu du panier : 101 " "Prix total à payer: 1.90 euros" \
      $'\033[32mArticle supprimé du panier avec succès.\033[0m\n'; do
      [[ $log == *"$texte"* ]] || echec "the log lacks: $(printf '%q' "$texte")"
    done
    # Standard error went to the terminal, not through the pipe.
    [[ $log != *"ERREUR"* ]] || echec "the log holds standard error"
    ;;

  suspension)
    jusquAuMotDePasse
    tm send-keys -t drive C-z
    attendreLigne 'Stopped|^\$ *$' "Ctrl-Z did not stop the program"
    # While the program is stopped, the shell shows what is typed.
    tm send-keys -t drive -l fg
    attendreLigne '^\$ fg *$' "the shell does not show what is typed while the program is stopped"
    tm send-keys -t drive Enter
    attendreEchoCoupe "after fg"
    taperMotDePasse "after fg"
    repondre "Vous choisissez: " 12
    attendreCoquille "Au revoir !"
    echoALaCoquille
    ;;

  abandon)
    jusquAuMotDePasse "ulimit -c 0; $prog; echo status=\$?"
    tm send-keys -t drive 'C-\'
    attendre "status=131"
    attendreCoquille "status=131"
    echoALaCoquille
    ;;

  collage)
    tm send-keys -t drive -l -- "$prog"
    tm send-keys -t drive Enter
    attendre "Vous choisissez l'interface n°: "
    tm send-keys -t drive -l $'1\rSecret\r4\r'
    attendre "Mot de passe correct, bienvenue patron !"
    attendre "Liste des clients"
    attendre "Fin de la liste !"
    liste=$(ecran | sed -n '/Liste des clients/,/Fin de la liste !/p')
    grep -qE '^[[:space:]]*1[[:space:]]+12\.50[[:space:]]+0[[:space:]]*$' <<<"$liste" ||
      echec "customer 1 is not in the list"
    grep -qE '^[[:space:]]*2[[:space:]]+3\.00[[:space:]]+1[[:space:]]*$' <<<"$liste" ||
      echec "customer 2 is not in the list"
    repondre "Vous choisissez: " 12 2
    attendreCoquille "Au revoir !"
    echoALaCoquille
    ;;

  fin)
    invite="Vous choisissez l'interface n°: "
    tm send-keys -t drive -l -- "$prog"
    tm send-keys -t drive Enter
    attendre "$invite"
    tm send-keys -t drive C-d
    # The prompt back, on its own line or after the program's last text.
    attendreLigne "^($invite)?"'\$ *$' "the shell's prompt never came back after Ctrl-D"
    [[ $(ecran | grep -A1 -F -- "$invite" | tail -1) =~ ^\$\ *$ ]] ||
      echec "the shell's prompt is not on a line of its own after Ctrl-D"
    tm send-keys -t drive -l 'echo status=$?'
    tm send-keys -t drive Enter
    attendre "status=0"
    # Output through a pipe gets nothing more: the log ends with the prompt.
    tm send-keys -t drive -l -- "$prog | tee session.log"
    tm send-keys -t drive Enter
    attendre "$invite" 2
    tm send-keys -t drive C-d
    attendre "$invite\$"
    log=$(cat "$dir/session.log"; echo x)
    log=${log%x}
    [[ $log == *"$invite" ]] || echec "the log does not end with the interface prompt: $(printf '%q' "${log: -40}")"
    ;;

  perte)
    avis="Fin de saisie : les modifications non enregistrées sont perdues."
    # Logs in (the `n`-th run), returns once the menu's prompt is on screen.
    connecter() {
      local n=$1
      tm send-keys -t drive -l -- "$prog; echo status$n=\$?"
      tm send-keys -t drive Enter
      repondre "Vous choisissez l'interface n°: " 1 "$n"
      attendre "Entrer le mot de passe responsable : " "$n"
      attendreEchoCoupe "at the password prompt"
      tm send-keys -t drive -l Secret
      tm send-keys -t drive Enter
      attendre "Mot de passe correct, bienvenue patron !" "$n"
    }
    connecter 1
    repondre "Vous choisissez: " 8
    repondre "Veuillez entrer le numéro du nouveau client" 3
    attendre "Vous choisissez: " 2
    tm send-keys -t drive C-d
    attendre "status1=0"
    ecran | grep -qxF -- "$avis" || echec "the lost change is not said on a line of its own"
    [[ $(ecran | grep -B1 -xF -- "$avis" | head -1) =~ ^Vous\ choisissez:\ *$ ]] ||
      echec "the word does not come right after the menu's prompt"
    [[ $(ecran | grep -A1 -xF -- "$avis" | tail -1) == "status1=0" ]] ||
      echec "something comes between the word and the shell"
    [[ $(cat "$dir/donnee/client.txt") == $'1 12.50 0\n2 3.00 1' ]] ||
      echec "client.txt after the lost change: $(printf '%q' "$(cat "$dir/donnee/client.txt")")"
    # A listing changes nothing: Ctrl-D at the menu says no more.
    menus=$(ecran | grep -cF "Vous choisissez: ")
    connecter 2
    repondre "Vous choisissez: " 4 $((menus + 1))
    attendre "Vous choisissez: " $((menus + 2))
    tm send-keys -t drive C-d
    attendre "status2=0"
    (($(ecran | grep -cF -- "$avis") == 1)) || echec "the word is said although nothing changed"
    ;;

  panier)
    avis="Fin de saisie : la visite est terminée sans être enregistrée ; la cagnotte n'est pas créditée de ce panier."
    # Opens the `n`-th visit, for customer 1, up to the menu's prompt; with
    # `article`, puts two of it in the cart first.
    visiter() {
      local n=$1 article=${2:-}
      tm send-keys -t drive -l -- "$prog; echo status$n=\$?"
      tm send-keys -t drive Enter
      repondre "Vous choisissez l'interface n°: " 2 "$n"
      repondre "Veuillez saisir votre numéro de client : " 1 "$n"
      repondre "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : " 0 "$n"
      repondre "Veuillez saisir la taille disponible du véhicule (en litres) : " 100 "$n"
      attendre "Veuillez saisir la charge maximale autorisée (en kg) : " "$n"
      local menus
      menus=$(ecran | grep -cF "Vous choisissez: ")
      repondre "Veuillez saisir la charge maximale autorisée (en kg) : " 100 "$n"
      attendre "Vous choisissez: " $((menus + 1))
      [[ -z $article ]] && return 0
      repondre "Vous choisissez: " 3 $((menus + 1))
      repondre "Entrez la référence de l'article : " "$article" "$n"
      repondre "Entrez la quantité : " 2 "$n"
      attendre "Vous choisissez: " $((menus + 2))
    }
    # The word, right after `invite` and right before the shell's `status`.
    ditApres() {
      local invite=$1 statut=$2
      [[ $(ecran | grep -B1 -xF -- "$avis" | tail -2 | head -1) == "$invite"* ]] ||
        echec "the word does not come right after: $invite"
      [[ $(ecran | grep -A1 -xF -- "$avis" | tail -1) == "$statut" ]] ||
        echec "something comes between the word and the shell's $statut"
    }
    visiter 1 101
    tm send-keys -t drive C-d
    attendre "status1=0"
    ecran | grep -qxF -- "$avis" || echec "the visit ended unsaved is not said on a line of its own"
    ditApres "Vous choisissez:" "status1=0"
    # At the checkout the cart is still unpaid and unsaved.
    visiter 2 102
    repondre "Vous choisissez: " 9 "$(($(ecran | grep -cF "Vous choisissez: ")))"
    attendre "Voulez-vous déduire de votre cagnotte avant de quitter ?"
    tm send-keys -t drive C-d
    attendre "status2=0"
    (($(ecran | grep -cxF -- "$avis") == 2)) || echec "the end at the checkout's question is not said"
    ditApres "Voulez-vous déduire de votre cagnotte avant de quitter ?" "status2=0"
    [[ $(cat "$dir/donnee/client.txt") == $'1 12.50 0\n2 3.00 1' ]] ||
      echec "client.txt after the visits ended: $(printf '%q' "$(cat "$dir/donnee/client.txt")")"
    # An empty cart loses nothing: Ctrl-D at the menu says no more.
    visiter 3
    tm send-keys -t drive C-d
    attendre "status3=0"
    (($(ecran | grep -cF -- "$avis") == 2)) || echec "the word is said for a visit with an empty cart"
    ecran | grep -qF "Fin de saisie : les modifications" && echec "a visit says the manager's word"
    ;;

  interruption)
    jusquAuMotDePasse
    tm send-keys -t drive C-c
    attendreLigne '^\$ *$' "the shell's prompt never came back after Ctrl-C"
    tm send-keys -t drive -l 'echo status=$?'
    tm send-keys -t drive Enter
    attendre "status=130"
    echoALaCoquille
    ;;

  arret)
    jusquAuMotDePasse
    kill -STOP "$(pidProgramme)"
    attendreLigne 'Stopped|^\$ *$' "kill -STOP did not give the shell the terminal back"
    # SIGSTOP cannot be caught: the echo is still off, as the shell left it.
    tm send-keys -t drive -l "stty echo"
    tm send-keys -t drive Enter
    tm send-keys -t drive -l fg
    tm send-keys -t drive Enter
    attendreEchoCoupe "after stty echo and fg"
    taperMotDePasse "after stty echo and fg"
    repondre "Vous choisissez: " 12
    attendreCoquille "Au revoir !"
    echoALaCoquille
    ;;

  nohup)
    jusquAuMotDePasse "(trap '' HUP; exec $prog); echo status=\$?"
    pid=$(pidProgramme)
    # SigIgn is a mask in hexadecimal; SIGHUP (1) is its lowest bit.
    masque=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status")
    (((16#$masque & 1) == 1)) || echec "SIGHUP is no longer ignored at the password prompt (SigIgn $masque)"
    kill -HUP "$pid"
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || echec "a hangup signal ended the program"
    attendreEchoCoupe "after the hangup signal"
    taperMotDePasse "after the hangup signal"
    repondre "Vous choisissez: " 12
    attendre "status=0"
    echoALaCoquille
    ;;

  menu)
    jusquAuMotDePasse
    taperMotDePasse
    attendre "Vous choisissez: "
    tm send-keys -t drive C-z
    attendreLigne 'Stopped|^\$ *$' "Ctrl-Z did not stop the program at the menu"
    echoALaCoquille
    tm send-keys -t drive -l fg
    tm send-keys -t drive Enter
    echoRestePose "after fg at the menu"
    tm send-keys -t drive -l 4
    attendreLigne '^4$' "the answer typed after fg is not shown"
    tm send-keys -t drive Enter
    attendre "Fin de la liste !"
    repondre "Vous choisissez: " 12 2
    attendreCoquille "Au revoir !"
    echoALaCoquille
    ;;

  init)
    # A new shop in an empty directory: two passwords that differ, then the
    # same one twice, never on the screen; then the manager logs in with it.
    mkdir "$dir/neuf"
    tm send-keys -t drive -l -- "cd neuf && $prog --init; echo status=\$?"
    tm send-keys -t drive Enter
    invite="Mot de passe du responsable (20 caractères au plus) : "
    confirmer="Le même mot de passe, pour vérifier : "
    attendre "$invite"
    attendreEchoCoupe "at the first password of --init"
    tm send-keys -t drive -l Premier
    tm send-keys -t drive Enter
    repondre "$confirmer" Autre
    attendre "les deux mots de passe ne sont pas identiques."
    attendre "Essayez encore."
    repondre "$invite" Boutique 2
    repondre "$confirmer" Boutique 2
    attendre "status=0"
    for mot in Premier Autre Boutique; do
      ecran | grep -q "$mot" && echec "the password $mot typed for --init is on the screen"
    done
    ecran | grep -qF "Magasin créé dans $dir/neuf/donnee :" || echec "--init does not say what it made"
    [[ $(stat -c %a "$dir/neuf/donnee/mdp.txt") == 600 ]] || echec "mdp.txt made by --init is not 0600"
    echoALaCoquille
    tm send-keys -t drive -l -- "$prog"
    tm send-keys -t drive Enter
    repondre "Vous choisissez l'interface n°: " 1
    repondre "Entrer le mot de passe responsable : " Boutique
    attendre "Mot de passe correct, bienvenue patron !"
    repondre "Vous choisissez: " 12
    attendreCoquille "Au revoir !"
    ;;

  motdepasse)
    mkdir -p "$dir/perdu/donnee"
    : >"$dir/perdu/donnee/articles.txt"
    : >"$dir/perdu/donnee/client.txt"
    tm send-keys -t drive -l -- "cd perdu && $prog --mot-de-passe; echo status=\$?"
    tm send-keys -t drive Enter
    invite="Mot de passe du responsable (20 caractères au plus) : "
    confirmer="Le même mot de passe, pour vérifier : "
    attendre "$invite"
    attendreEchoCoupe "at the first password of --mot-de-passe"
    tm send-keys -t drive -l abcdefghijklmnopqrstu
    tm send-keys -t drive Enter
    attendre "mot de passe trop long : 20 caractères au plus."
    attendre "Essayez encore."
    ecran | grep -qF "$confirmer" && echec "the confirmation is asked after a first password refused"
    repondre "$invite" Comptoir 2
    repondre "$confirmer" Comptoir
    attendre "status=0"
    for mot in abcdefghijklmnopqrstu Comptoir; do
      ecran | grep -q "$mot" && echec "the password $mot typed for --mot-de-passe is on the screen"
    done
    ecran | grep -qF "Nouveau mot de passe du responsable enregistré dans $dir/perdu/donnee/mdp.txt ;" ||
      echec "--mot-de-passe does not say what it wrote"
    [[ $(stat -c %a "$dir/perdu/donnee/mdp.txt") == 600 ]] || echec "mdp.txt written by --mot-de-passe is not 0600"
    echoALaCoquille
    tm send-keys -t drive -l -- "$prog"
    tm send-keys -t drive Enter
    repondre "Vous choisissez l'interface n°: " 1
    repondre "Entrer le mot de passe responsable : " Comptoir
    attendre "Mot de passe correct, bienvenue patron !"
    repondre "Vous choisissez: " 12
    attendreCoquille "Au revoir !"
    ;;

  *)
    echo "unknown scenario: $scenario"
    exit 2
    ;;
esac
echo "ok ($scenario)"
