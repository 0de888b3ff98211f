// A seed replays on any machine: the generator's outputs are fixed by its
// algorithm alone, and so are the sessions drawn from them. A change to the
// generator or to the drawing of sessions changes the values below; it
// also means that a seed found before it no longer replays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alea.hpp"
#include "generer.hpp"
#include "tour.hpp"

namespace {

using fuzz::Alea;

// The published first outputs of splitmix64 from the state 0.
TEST(Alea, FirstOutputsAreSplitmix64s) {
  Alea a(0);
  EXPECT_EQ(a.suivant(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(a.suivant(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(a.suivant(), 0x06c45d188009454fULL);
}

// The first draws after the seed of the fuzzing tests, mapped onto a die, the
// whole 32-bit range and a probability of 0.3.
TEST(Alea, TheFuzzingTestsSeedGivesTheseDraws) {
  Alea a(20260101);
  EXPECT_EQ(a.suivant(), 0xf2acd20ec0fad03aULL);
  std::vector<int> des, larges;
  for (int i = 0; i < 12; ++i) des.push_back(fuzz::entre(a, 1, 6));
  for (int i = 0; i < 4; ++i) larges.push_back(fuzz::entre(a, -2147483647 - 1, 2147483647));
  std::string pieces;
  for (int i = 0; i < 16; ++i) pieces += fuzz::chance(a, 0.3) ? 'x' : '.';
  EXPECT_EQ(des, (std::vector<int>{3, 5, 4, 3, 4, 4, 2, 6, 3, 5, 3, 6}));
  EXPECT_EQ(larges, (std::vector<int>{1254598288, -1304855187, 1362003460, 63062184}));
  EXPECT_EQ(pieces, "...........xx...");
}

// Every value of a small range comes, and nothing outside it.
TEST(Alea, ARangeIsCoveredAndKept) {
  Alea a(7);
  std::vector<int> vus(5, 0);
  for (int i = 0; i < 1000; ++i) {
    const int x = fuzz::entre(a, -2, 2);
    ASSERT_GE(x, -2);
    ASSERT_LE(x, 2);
    ++vus.at(x + 2);
  }
  for (const int n : vus) EXPECT_GT(n, 150);
  EXPECT_EQ(fuzz::entre(a, 4, 4), 4);
}

// FNV-1a over the bytes of several sessions and rounds.
std::uint64_t empreinte(const std::string& s, std::uint64_t h) {
  for (const unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// The sessions and rounds of the fuzzing tests' first 50 seeds, data files
// and input, as one digest.
TEST(Alea, TheFuzzingTestsSeedGivesTheseSessions) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned long long g = 20260101; g < 20260101 + 50; ++g) {
    const fuzz::Cas c = fuzz::generer(g);
    for (const auto& [chemin, contenu] : c.fichiers) h = empreinte(chemin + "=" + contenu + ";", h);
    for (const auto& d : c.dossiers) h = empreinte(d + "/;", h);
    h = empreinte(c.entree, h);
    const fuzz::Tour t = fuzz::genererTour(g);
    for (const auto& [chemin, contenu] : t.fichiers) h = empreinte(chemin + "=" + contenu + ";", h);
    for (const auto& s : t.sessions) h = empreinte(s.script.debut + "|" + s.script.suite + ";", h);
    h = empreinte(t.gestionsDAbord ? "d" : "e", h);
  }
  EXPECT_EQ(h, 0xbe2de64af6eac348ULL);
}

}  // namespace
