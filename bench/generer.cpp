// Writes one benchmark session to a directory, for replaying or profiling
// the program by hand:
//
//   drive_bench_generer client|responsable N DIR
//   cd DIR && drive < entree.txt > sortie.txt
//
// DIR receives donnee/ (articles, customers, password "demo") and
// entree.txt, the keyboard input of N operations.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sessions.hpp"

int main(int argc, char** argv) {
  banc::Genre genre;
  if (argc != 4 || !banc::genreDepuis(argv[1], genre) || std::atol(argv[2]) < 1) {
    std::fputs("usage: drive_bench_generer client|responsable N DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dossier = argv[3];
  std::filesystem::create_directories(dossier / "donnee");
  for (const auto& [chemin, contenu] : banc::donnees()) {
    std::FILE* f = std::fopen((dossier / chemin).c_str(), "w");
    if (f == nullptr || std::fputs(contenu.c_str(), f) < 0 || std::fclose(f) != 0) {
      std::perror(chemin.c_str());
      return 1;
    }
  }
  std::FILE* f = std::fopen((dossier / "entree.txt").c_str(), "w");
  if (f == nullptr || !banc::ecrireSession(genre, std::atol(argv[2]), f) || std::fclose(f) != 0) {
    std::perror("entree.txt");
    return 1;
  }
  return 0;
}
