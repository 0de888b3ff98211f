// Money as the screen shows it: the hundredths that "%.2f" prints for a
// single-precision value, exact ties to even; a limit passed when the total
// shows more than it; what a deduction leaves, the balance shown less the
// amount shown. Checked against printf itself on many values, the ties and
// the values a hair from a tie among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "app/core_logic/client.hpp"

namespace {

// The hundredths "%.2f" prints for `x`, read back from its text.
double centimesImprimes(float x) {
  char texte[64];
  std::snprintf(texte, sizeof texte, "%.2f", static_cast<double>(x));
  std::string chiffres;
  for (const char* c = texte; *c != '\0'; ++c)
    if (*c != '.') chiffres += *c;
  return std::stod(chiffres);
}

// Values of every kind the program meets: amounts typed to the cent or a
// little more, ties (k / 8), and values one step of a float from them.
float valeur(std::mt19937& alea) {
  std::uniform_int_distribution<int> genre(0, 3), cents(-2000000, 2000000);
  const int c = cents(alea);
  switch (genre(alea)) {
    case 0: return static_cast<float>(c) / 100.0f;
    case 1: return static_cast<float>(c) / 1000.0f;
    case 2: return static_cast<float>(c) / 8.0f / 100.0f;
    default: return std::nextafter(static_cast<float>(c) / 800.0f, c % 2 == 0 ? 1e9f : -1e9f);
  }
}

TEST(Centimes, AreWhatPrintfShows) {
  std::mt19937 alea(20261225);
  for (int i = 0; i < 200000; ++i) {
    const float x = valeur(alea);
    ASSERT_EQ(centimes(x), centimesImprimes(x)) << x;
  }
  for (const float x : {0.125f, 0.375f, 9.875f, 10.005f, 2.004f, 2.016f, 39.305f, -0.125f, 1e7f, 16777216.0f})
    EXPECT_EQ(centimes(x), centimesImprimes(x)) << x;
  EXPECT_EQ(centimes(std::numeric_limits<float>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(Centimes, ALimitIsPassedWhenTheTotalShowsMore) {
  std::mt19937 alea(7);
  std::uniform_int_distribution<int> pas(-300, 300);
  for (int i = 0; i < 200000; ++i) {
    const float limite = valeur(alea);
    // A total within a few cents of its limit, where rounding decides.
    const float total = limite + static_cast<float>(pas(alea)) / 10000.0f;
    ASSERT_EQ(depasse(total, limite), centimesImprimes(total) > centimesImprimes(limite)) << total << " " << limite;
  }
  EXPECT_FALSE(depasse(10.01f, 10.005f));
  EXPECT_TRUE(depasse(10.0f, 9.875f));
  EXPECT_TRUE(depasse(std::numeric_limits<float>::infinity(), 1e30f));
  EXPECT_FALSE(depasse(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()));
}

TEST(Centimes, TheExcessIsWhatTheTwoSidesShowApart) {
  EXPECT_EQ(au_dela(10.0f, 9.875f), 0.12);
  EXPECT_EQ(au_dela(2.016f, 2.004f), 0.02);
  EXPECT_EQ(au_dela(100000000.0f, 100.0f), 99999900.0);
  EXPECT_EQ(centimes_au_dela(10.0f, 9.875f), 12.0);
  EXPECT_TRUE(couvre(0.12f, centimes_au_dela(10.0f, 9.875f)));
  EXPECT_FALSE(couvre(0.11f, centimes_au_dela(10.0f, 9.875f)));
}

TEST(Centimes, WhatADeductionLeavesIsTheBalanceShownLessTheAmountShown) {
  std::mt19937 alea(11);
  for (int i = 0; i < 100000; ++i) {
    const float solde = std::fabs(valeur(alea)), montant = std::fabs(valeur(alea));
    const float reste = reste_apres(solde, montant);
    ASSERT_EQ(centimes(reste), centimesImprimes(solde) - centimesImprimes(montant)) << solde << " " << montant;
  }
  EXPECT_EQ(centimes(reste_apres(39.305f, 9.6f)), 2971.0);
  // The whole balance shown leaves exactly 0, never -0.
  for (const float solde : {39.305f, 3.4999998f, 0.004f, -0.004f}) {
    const float reste = reste_apres(solde, solde);
    EXPECT_EQ(reste, 0.0f);
    EXPECT_FALSE(std::signbit(reste)) << solde;
  }
  EXPECT_FALSE(std::signbit(reste_apres(-0.004f, 0.0f)));
}

}  // namespace
