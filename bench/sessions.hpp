// Long scripted sessions for the benchmark: the data files of a shop and the
// keyboard input of one customer visit or one manager session of N
// operations. One operation is one menu choice with all its answers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace banc {

enum class Genre { client, responsable };

struct Fichier {
  std::string chemin;  // relative to the working directory
  std::string contenu;
};

// The files under donnee/ that both sessions start from: 50 articles, a few
// customers and the manager password "demo" stored with a shift of 3.
std::vector<Fichier> donnees();

// Writes the whole standard input of a session of `operations` menu choices
// (at least 1; the last one is the way out) to `sortie`.
// Returns false when writing fails.
bool ecrireSession(Genre genre, long operations, std::FILE* sortie);

// "client" / "responsable".
const char* nom(Genre genre);
bool genreDepuis(const std::string& texte, Genre& genre);

}  // namespace banc
