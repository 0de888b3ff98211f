// Reading the keyboard: one value at a time from standard input, the retry
// pattern every dialogue follows, the echo switched off for a password, and
// the end of input, which ends the program.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// Each read below takes one value from standard input and returns whether it
// was converted. When standard input ends or fails, the program ends at once
// with status 0 (see reglerFinDeSaisie), saving nothing and printing nothing more (but, when both
// standard input and output are terminals, a line feed, so that the shell's
// prompt starts on its own line). When standard input is a terminal,
// standard output is flushed first so that the prompt is on screen.
// A real takes a decimal comma for its point, as a French keyboard user
// types it.
bool lireEntier(int& valeur);
bool lireReel(float& valeur);
bool lireDouble(double& valeur);
// A word as "%s" reads it (see lireMotDans), with the terminal's echo off
// while it is typed; the end of input ends the program.
std::size_t lireMotSecret(char* mot, std::size_t taille);
// Discards the rest of the line, its line feed included.
void viderLigne();
// Reads the rest of the line, its line feed included, and tells whether it
// held nothing but blanks. The end of input ends the line here, not the
// program: the value before it was read whole.
bool resteDeLigneVide();

// Ends the program for an input that has ended.
[[noreturn]] void finDeSaisie();

// For a dialogue whose whole job the end of input cancels: from now on the
// end of input, once the terminal is put right, calls `dire` (when given)
// to say so on standard error, and ends the program with `statut` instead
// of 0. reglerFinDeSaisie(0, nullptr) puts the rule back.
void reglerFinDeSaisie(int statut, void (*dire)());

// While a session holds changes that only it can save, it sets here what
// tells whether it does: at a terminal, the end of input then asks
// `modifie(session)` and, when it answers true, writes `perte` (one line,
// its line feed included) on standard error, to say what is lost. Input
// from a pipe or a file ends as ever. Cleared with nullptr.
void surveillerPertes(bool (*modifie)(const void* session), const void* session, std::string_view perte = {});

/* ==== The retry pattern ==== */

// What a dialogue does with a refused entry: optionally discard the line
// first, print `avantTexte` (a menu), write its text, discard the line if not
// done yet, then print `apres` (a prompt).
struct Refus {
  std::FILE* flux;
  std::string_view texte;
  bool viderAvant = false;
  void (*avantTexte)() = nullptr;
  void (*apres)() = nullptr;
};

// Read until one value is converted and satisfies `regle`; the rest of the
// line after the accepted value stays in the input.
int demanderEntier(bool (*regle)(int), const Refus& refus);
float demanderReel(bool (*regle)(float), const Refus& refus);
double demanderDouble(bool (*regle)(double), const Refus& refus);

// Rules shared by many dialogues.
constexpr bool estPositifOuNul(int v) { return v >= 0; }
constexpr bool estStrictementPositif(int v) { return v > 0; }
constexpr bool estOuiNon(int v) { return v == 0 || v == 1; }
constexpr bool estReelPositifOuNul(float v) { return v >= 0.0f; }
constexpr bool estReelStrictementPositif(float v) { return v > 0.0f; }
