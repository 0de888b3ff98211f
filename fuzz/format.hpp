// What a data file may hold after a save, judged from the files' formats
// alone: the fuzzer reads the old file the way the formats define, not by
// the program's own loader, so that the code under test never judges itself.
//
// A table file is read record by record: articles as "%d %f %f %f"
// (reference, weight, volume, price), customers as "%d %f %d" (number,
// kitty, card state), any white space between the fields. Reading stops at
// the end of the file, at a record that does not yield all its values (a
// field that is not a number, an integer outside 32 bits, a real that is
// not finite), or at a complete record once 100 are stored; the unread part
// then starts at that record's first byte. A save writes each row in the
// writer's format ("\t %d\t  %.2f\t %.2f\t %.2f\n", "%d %.2f %d\n"), then
// the unread part byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fuzz {

// The data files, relative to the working directory.
inline const std::string kArticles = "donnee/articles.txt";
inline const std::string kClients = "donnee/client.txt";
inline const std::string kMdp = "donnee/mdp.txt";

enum class Table { articles, clients };

// The rows a table holds at most.
inline constexpr std::size_t kCapacite = 100;

// The whole-number fields of one record: its key, and for a customer its
// card state (0 for an article).
struct Cles {
  int cle = 0;
  int etat = 0;
  bool operator==(const Cles&) const = default;
};

struct Lecture {
  std::vector<Cles> lignes;               // the records stored, in file order
  std::size_t reste = std::string::npos;  // where the unread part starts; npos when all was read
};

// Reads `contenu` as the table file of `table`.
Lecture lire(Table table, const std::string& contenu);

// Whether `nouveau` may be what a save of `table` left when the file held
// `ancien` before the session (nullptr when there was none): rows in the
// writer's format, at most 100, then the unread part of `ancien` byte for
// byte. A customer visit (`visite`) writes back the rows it loaded, with
// their numbers and card states. Returns what is wrong, or "".
std::string verifierTable(Table table, const std::string& nouveau, const std::string* ancien, bool visite);

// Whether `contenu` is a password file as the program writes it: a word of
// 1 to 20 bytes, one blank, a shift of 0 or more in decimal, and nothing
// after. Returns what is wrong, or "".
std::string verifierMdp(const std::string& contenu);

}  // namespace fuzz
