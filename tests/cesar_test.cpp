// The Caesar shift of the password file: letters rotate within their case
// by the shift (the remainder truncated toward zero), other bytes stay.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/core_logic/responsable.hpp"

namespace {

std::string chiffre(std::string texte, int decalage) {
  chiffrementCesar(texte.data(), decalage);
  return texte;
}

std::string dechiffre(std::string texte, int decalage) {
  dechiffrerCesar(texte.data(), decalage);
  return texte;
}

struct Cas {
  const char* nom;
  std::string texte;
  int decalage;
  std::string attendu;
};

TEST(Cesar, TableOfShifts) {
  const std::vector<Cas> cas = {
      {.nom = "empty", .texte = "", .decalage = 5, .attendu = ""},
      {.nom = "one forward", .texte = "abc", .decalage = 1, .attendu = "bcd"},
      {.nom = "wrap lower case", .texte = "xyz", .decalage = 3, .attendu = "abc"},
      {.nom = "wrap upper case", .texte = "XYZ", .decalage = 3, .attendu = "ABC"},
      {.nom = "z to a", .texte = "zZ", .decalage = 1, .attendu = "aA"},
      {.nom = "case kept", .texte = "PaTrOn", .decalage = 3, .attendu = "SdWuRq"},
      {.nom = "shift 0", .texte = "Patron", .decalage = 0, .attendu = "Patron"},
      {.nom = "shift 25", .texte = "abz", .decalage = 25, .attendu = "zay"},
      {.nom = "shift 26", .texte = "Patron", .decalage = 26, .attendu = "Patron"},
      {.nom = "shift 27", .texte = "Patron", .decalage = 27, .attendu = "Qbuspo"},
      {.nom = "shift 52", .texte = "xyz", .decalage = 52, .attendu = "xyz"},
      {.nom = "digits and punctuation", .texte = "a1-b2_c3!", .decalage = 1, .attendu = "b1-c2_d3!"},
      {.nom = "bytes around the letters", .texte = "@[`{", .decalage = 7, .attendu = "@[`{"},
      {.nom = "blank and controls", .texte = " \t\n\x7f", .decalage = 4, .attendu = " \t\n\x7f"},
      {.nom = "UTF-8 accents",
       .texte = "caf\xc3\xa9 \xc3\x89t\xc3\xa9",
       .decalage = 2,
       .attendu = "ech\xc3\xa9 \xc3\x89v\xc3\xa9"},
      {.nom = "every high byte",
       .texte = "\x80\xa0\xc1\xda\xe1\xfa\xff",
       .decalage = 13,
       .attendu = "\x80\xa0\xc1\xda\xe1\xfa\xff"},
      // 2147483647 = 26 x 82595524 + 23.
      {.nom = "INT_MAX", .texte = "acdzACDZ", .decalage = INT_MAX, .attendu = "xzawXZAW"},
      // Offset + INT_MIN is negative: 'a' + (0 - 2147483648) % 26 = 'a' - 24.
      {.nom = "INT_MIN", .texte = "acdzACDZ", .decalage = INT_MIN, .attendu = "IKLH)+,("},
      // Offset + shift negative: 'a' or 'A' plus the negative remainder.
      {.nom = "negative, below the first letter", .texte = "abcABC", .decalage = -5, .attendu = "\\]^<=>"},
      {.nom = "negative, still a letter", .texte = "fgzFGZ", .decalage = -5, .attendu = "abuABU"},
      {.nom = "minus 26", .texte = "abzA", .decalage = -26, .attendu = "aH`A"},
      {.nom = "minus 1", .texte = "aAbB", .decalage = -1, .attendu = "`@aA"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(chiffre(c.texte, c.decalage), c.attendu);
    EXPECT_EQ(dechiffre(c.texte, c.decalage), c.attendu);
  }
}

// The rotation by k then by 26 - k gives the text back, for every letter.
TEST(Cesar, ForwardThenComplementRestores) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int k = 0; k <= 26; ++k) {
    SCOPED_TRACE(k);
    const std::string decale = chiffre(alphabet, k);
    EXPECT_EQ(decale.size(), alphabet.size());
    EXPECT_EQ(chiffre(decale, 26 - k), alphabet);
    // Same as one rotation of k modulo 26 further along.
    EXPECT_EQ(chiffre(alphabet, k + 26 * 1000), decale);
  }
}

// Only the bytes before the terminating zero are touched.
TEST(Cesar, StopsAtTheTerminatingZero) {
  char texte[] = {'a', 'b', '\0', 'c', '\0'};
  chiffrementCesar(texte, 1);
  EXPECT_EQ(std::string(texte, sizeof texte), std::string("bc\0c\0", 5));
}

}  // namespace
