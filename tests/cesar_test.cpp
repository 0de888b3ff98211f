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
      {"empty", "", 5, ""},
      {"one forward", "abc", 1, "bcd"},
      {"wrap lower case", "xyz", 3, "abc"},
      {"wrap upper case", "XYZ", 3, "ABC"},
      {"z to a", "zZ", 1, "aA"},
      {"case kept", "PaTrOn", 3, "SdWuRq"},
      {"shift 0", "Patron", 0, "Patron"},
      {"shift 25", "abz", 25, "zay"},
      {"shift 26", "Patron", 26, "Patron"},
      {"shift 27", "Patron", 27, "Qbuspo"},
      {"shift 52", "xyz", 52, "xyz"},
      {"digits and punctuation", "a1-b2_c3!", 1, "b1-c2_d3!"},
      {"bytes around the letters", "@[`{", 7, "@[`{"},
      {"blank and controls", " \t\n\x7f", 4, " \t\n\x7f"},
      {"UTF-8 accents", "caf\xc3\xa9 \xc3\x89t\xc3\xa9", 2, "ech\xc3\xa9 \xc3\x89v\xc3\xa9"},
      {"every high byte", "\x80\xa0\xc1\xda\xe1\xfa\xff", 13, "\x80\xa0\xc1\xda\xe1\xfa\xff"},
      // 2147483647 = 26 x 82595524 + 23.
      {"INT_MAX", "acdzACDZ", INT_MAX, "xzawXZAW"},
      // Offset + INT_MIN is negative: 'a' + (0 - 2147483648) % 26 = 'a' - 24.
      {"INT_MIN", "acdzACDZ", INT_MIN, "IKLH)+,("},
      // Offset + shift negative: 'a' or 'A' plus the negative remainder.
      {"negative, below the first letter", "abcABC", -5, "\\]^<=>"},
      {"negative, still a letter", "fgzFGZ", -5, "abuABU"},
      {"minus 26", "abzA", -26, "aH`A"},
      {"minus 1", "aAbB", -1, "`@aA"},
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
