#!/usr/bin/env bash
# Runs one of the project's tools as a contributor does and checks what it
# says and its exit status.
#
#   outils_test.sh SOURCE_DIR SCENARIO
#
# SCENARIO is one of:
#   sautes      scripts/sautes on a run where tests were skipped in each way
#               a test may say why (GoogleTest's GTEST_SKIP, with a reason or
#               without, a script's "SKIPPED:" line, scripts/gluster's line),
#               and on a run where none was: one line per skipped test with
#               its reason, then the count by reason; nothing at all when
#               none was skipped;
#   format      scripts/format with another clang-format than the pinned one:
#               --check warns and passes, but fails in CI; formatting refuses
#               and changes nothing; a clang-format of the pinned version is
#               used, under either name;
#   tidy        scripts/tidy with another clang-tidy than the pinned one: it
#               warns and passes, but fails in CI; with one of the pinned
#               version, under either name, every file of src/, tests/,
#               fuzz/ and bench/ in the tree's compile commands is checked,
#               and only those; a finding fails the check and is printed
#               once, however many files include its header and by
#               whatever path (dir/..);
#   sans_gtest  a configure as the README's hand build does it, on a machine
#               without GoogleTest: it succeeds, says that the tests are off,
#               and the program is still a target, the tests not.
# Exit status 77 (skipped) when a tool the scenario needs is missing.
set -u

source=${1:?usage: outils_test.sh SOURCE_DIR SCENARIO}
scenario=${2:?usage: outils_test.sh SOURCE_DIR SCENARIO}

dir=$(mktemp -d /tmp/drive-outils-XXXXXX)
trap 'rm -rf "$dir"' EXIT

echec() {
  echo "FAILED ($scenario): $*"
  exit 1
}

# Fails unless file `1` holds exactly the text `2`.
egal() {
  local vu
  vu=$(cat "$1"; echo x)
  vu=${vu%x}
  [[ $vu == "$2" ]] || echec "$1 holds $(printf '%q' "$vu"), not $(printf '%q' "$2")"
}

case $scenario in
  sautes)
    # One skip of each kind: GoogleTest's GTEST_SKIP() with a reason (a plain
    # and a parameterised case), without one, a script's "SKIPPED:" line, and
    # scripts/gluster's own line, on standard error, as the log holds them.
    printf '%s\n' "  1/6 Test #1: A.Skipped ...   Skipped    0.01 sec" "" \
      "The following tests did not run:" \
      $'\t  1 - A.Skipped (Skipped)' \
      $'\t  2 - B/C.Param/Un  # GetParam() = Un (Skipped)' \
      $'\t  3 - terminal_x (Skipped)' \
      $'\t  4 - gluster (Skipped)' \
      $'\t  5 - E.Silent (Skipped)' >"$dir/sortie"
    mkdir -p "$dir/b/Testing/Temporary"
    printf '%s\n' "1/6 Test: A.Skipped" "Output:" "[ RUN      ] A.Skipped" "/src/a_test.cpp:12: Skipped" \
      "only root may do it" "[  SKIPPED ] A.Skipped (0 ms)" "<end of output>" \
      "2/6 Test: B/C.Param/Un  # GetParam() = Un" "Output:" "/src/b_test.cpp:40: Skipped" \
      "only root may do it" "<end of output>" \
      "3/6 Test: terminal_x" "Output:" "SKIPPED: tmux is not installed" "<end of output>" \
      "4/6 Test: gluster" 'Command: "/src/scripts/gluster" "/b/tests/gluster/drive_gluster_tests"' "Output:" \
      "----------------------------------------------------------" \
      "scripts/gluster: GlusterFS tests skipped: not root (glusterd and FUSE mounts need root)" "<end of output>" \
      "5/6 Test: E.Silent" "Output:" "[ RUN      ] E.Silent" "/src/e_test.cpp:7: Skipped" "" \
      "[  SKIPPED ] E.Silent (0 ms)" "<end of output>" \
      "6/6 Test: D.Passes" "Output:" "[       OK ] D.Passes" >"$dir/b/Testing/Temporary/LastTest.log"
    bash "$source/scripts/sautes" "$dir/sortie" "$dir/b" >"$dir/dit" 2>&1 || echec "scripts/sautes failed"
    egal "$dir/dit" "skipped: A.Skipped: only root may do it
skipped: B/C.Param/Un: only root may do it
skipped: terminal_x: tmux is not installed
skipped: gluster: not root (glusterd and FUSE mounts need root)
skipped: E.Silent: no reason given
5 tests skipped: 2 only root may do it; 1 tmux is not installed; 1 not root (glusterd and FUSE mounts need root); 1 no reason given
"
    printf '100%% tests passed, 0 tests failed out of 4\n' >"$dir/sortie"
    bash "$source/scripts/sautes" "$dir/sortie" "$dir/b" >"$dir/dit" 2>&1 || echec "scripts/sautes failed"
    egal "$dir/dit" ""
    ;;

  format)
    command -v git >/dev/null 2>&1 || { echo "SKIPPED: git is not installed"; exit 77; }
    git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIPPED: the sources are not a git checkout"; exit 77; }
    # A PATH with the tools the script needs and a clang-format of our own.
    mkdir "$dir/bin"
    for outil in bash env dirname sed head git cat; do
      chemin=$(command -v "$outil") || { echo "SKIPPED: $outil is not installed"; exit 77; }
      ln -s "$chemin" "$dir/bin/$outil"
    done
    # fauxFormat NAME VERSION: a clang-format that says its version, and
    # otherwise notes its arguments and changes nothing.
    fauxFormat() {
      rm -f "$dir/bin/clang-format" "$dir/bin/clang-format-14"
      printf '#!%s\nif [ "$1" = --version ]; then echo "clang-format version %s (faux)"; exit 0; fi\necho "$1 $2" >"%s/appel"\n' \
        "$(command -v bash)" "$2" "$dir" >"$dir/bin/$1"
      chmod +x "$dir/bin/$1"
      rm -f "$dir/appel"
    }
    lancer() { env -u CI PATH="$dir/bin" "$@" >"$dir/dit" 2>&1; }

    fauxFormat clang-format 22.1.0
    lancer bash "$source/scripts/format" --check || echec "--check with clang-format 22 outside CI failed"
    grep -q "warning: the formatting is not checked: it is pinned to clang-format 14, found clang-format 22" "$dir/dit" ||
      echec "--check with clang-format 22 does not warn: $(cat "$dir/dit")"
    [[ ! -e $dir/appel ]] || echec "--check ran clang-format 22"
    lancer env CI=true bash "$source/scripts/format" --check && echec "--check with clang-format 22 in CI passed"
    grep -q "CI checks the formatting with clang-format 14" "$dir/dit" || echec "CI is not told why: $(cat "$dir/dit")"
    lancer bash "$source/scripts/format" && echec "formatting with clang-format 22 did not refuse"
    [[ ! -e $dir/appel ]] || echec "formatting ran clang-format 22"

    for nom in clang-format clang-format-14; do
      fauxFormat "$nom" 14.0.6
      lancer env CI=true bash "$source/scripts/format" --check || echec "--check with $nom 14 failed: $(cat "$dir/dit")"
      egal "$dir/appel" $'--dry-run --Werror\n'
    done
    ;;

  tidy)
    # A PATH with the tools the script needs and a clang-tidy of our own.
    mkdir "$dir/bin"
    for outil in bash sh env dirname sed head grep sort xargs mktemp rm awk cat nproc wc; do
      chemin=$(command -v "$outil") || { echo "SKIPPED: $outil is not installed"; exit 77; }
      ln -s "$chemin" "$dir/bin/$outil"
    done
    # fauxTidy NAME VERSION: a clang-tidy that says its version, and
    # otherwise notes its arguments; on tests/a_test.cpp (b_test.cpp), when
    # $dir/constat (constat_b) exists, prints it as its finding and fails.
    fauxTidy() {
      rm -f "$dir/bin/clang-tidy" "$dir/bin/clang-tidy-14" "$dir/appel"
      cat >"$dir/bin/$1" <<FAUX
#!$(command -v bash)
if [ "\$1" = --version ]; then printf 'Debian LLVM version %s\n  Optimized build.\n' "$2"; exit 0; fi
echo "\$*" >>"$dir/appel"
case \${!#} in
  */tests/a_test.cpp) constat=$dir/constat ;;
  */tests/b_test.cpp) constat=$dir/constat_b ;;
  *) exit 0 ;;
esac
[ -e "\$constat" ] || exit 0
cat "\$constat"
echo "1 warning generated." >&2
exit 1
FAUX
      chmod +x "$dir/bin/$1"
    }
    lancer() { env -u CI PATH="$dir/bin" "$@" >"$dir/dit" 2>&1; }
    # A tree whose compile commands name files of the four directories and
    # two others, in CMake's layout.
    mkdir "$dir/arbre"
    {
      echo "["
      for f in "$source/tests/b_test.cpp" "$source/src/main.cpp" "$source/build/genere.cpp" /ailleurs/x.cpp \
        "$source/tests/a_test.cpp"; do
        printf '{\n  "directory": "%s",\n  "command": "c++ -c %s",\n  "file": "%s",\n  "output": "x.o"\n},\n' \
          "$dir/arbre" "$f" "$f"
      done
      printf '{\n  "directory": "%s",\n  "command": "c++ -c x",\n  "file": "%s"\n}\n]\n' "$dir/arbre" "$source/bench/m.cpp"
    } >"$dir/arbre/compile_commands.json"

    fauxTidy clang-tidy 18.1.8
    lancer bash "$source/scripts/tidy" "$dir/arbre" || echec "scripts/tidy with clang-tidy 18 outside CI failed"
    grep -q "warning: the code is not checked: it is pinned to clang-tidy 14, found clang-tidy 18" "$dir/dit" ||
      echec "scripts/tidy with clang-tidy 18 does not warn: $(cat "$dir/dit")"
    [[ ! -e $dir/appel ]] || echec "scripts/tidy ran clang-tidy 18"
    lancer env CI=true bash "$source/scripts/tidy" "$dir/arbre" && echec "scripts/tidy with clang-tidy 18 in CI passed"
    grep -q "CI checks the code with clang-tidy 14" "$dir/dit" || echec "CI is not told why: $(cat "$dir/dit")"

    for nom in clang-tidy clang-tidy-14; do
      fauxTidy "$nom" 14.0.6
      rm -f "$dir/constat" "$dir/constat_b"
      lancer env CI=true bash "$source/scripts/tidy" -j 2 "$dir/arbre" ||
        echec "scripts/tidy with $nom 14 failed: $(cat "$dir/dit")"
      egal "$dir/dit" "scripts/tidy: 4 files checked with $nom, nothing found.
"
      sort "$dir/appel" >"$dir/appels"
      egal "$dir/appels" "-p $dir/arbre --quiet $source/bench/m.cpp
-p $dir/arbre --quiet $source/src/main.cpp
-p $dir/arbre --quiet $source/tests/a_test.cpp
-p $dir/arbre --quiet $source/tests/b_test.cpp
"
    done
    printf '%s\n' "$source/tests/support/x.hpp:3:7: error: a finding [bugprone-x,-warnings-as-errors]" "int x;" \
      "      ^" "$source/tests/a_test.cpp:9:1: note: included here" >"$dir/constat"
    # The same header reached through another directory is the same finding.
    sed -e 's|/tests/support/|/tests/gluster/../support/|' "$dir/constat" >"$dir/constat_b"
    lancer bash "$source/scripts/tidy" "$dir/arbre" && echec "scripts/tidy passed a finding"
    # Either file's words, once, with its code and notes, then the count.
    sed -e '$d' "$dir/dit" >"$dir/dits"
    cmp -s "$dir/dits" "$dir/constat" || cmp -s "$dir/dits" "$dir/constat_b" ||
      echec "the finding is not said once with its code and notes: $(cat "$dir/dit")"
    [[ $(tail -1 "$dir/dit") == "scripts/tidy: 2 of 4 files have findings or could not be checked (above)." ]] ||
      echec "the files with findings are not counted: $(cat "$dir/dit")"
    ;;

  sans_gtest)
    command -v cmake >/dev/null 2>&1 || { echo "SKIPPED: cmake is not installed"; exit 77; }
    generateur=()
    command -v ninja >/dev/null 2>&1 && generateur=(-G Ninja)
    # GoogleTest hidden as if it were not installed.
    cmake -S "$source" -B "$dir/b" "${generateur[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$dir/dit" 2>&1 ||
      echec "the configure without GoogleTest failed: $(cat "$dir/dit")"
    tr -s ' \n' ' ' <"$dir/dit" | grep -q "GoogleTest was not found: the program is built, the tests are off" ||
      echec "the configure does not say that the tests are off: $(cat "$dir/dit")"
    # A dry run (-n, for Ninja and make alike) knows the program, not the tests.
    cmake --build "$dir/b" --target drive -- -n >"$dir/cibles" 2>&1 ||
      echec "the program is not a target: $(cat "$dir/cibles")"
    cmake --build "$dir/b" --target drive_tests -- -n >"$dir/cibles" 2>&1 &&
      echec "the tests are a target though GoogleTest is missing"
    ;;

  *)
    echo "unknown scenario: $scenario"
    exit 2
    ;;
esac
echo "ok ($scenario)"
