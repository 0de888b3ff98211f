// The patience of a save or a load that a network client's cache holds
// back: pauses that grow from a few milliseconds, so that one machine's
// rare new start costs nothing, to half a second, and end once
// PATIENCE_CACHE has passed, longer than the cache periods of GlusterFS (a
// second) and NFS (acregmin, 3 s). The saves and loads over a real shared
// directory are tested in tests/gluster/.
#include <gtest/gtest.h>

#include <chrono>

#include "app/core_logic/fichier.hpp"

namespace {

using Horloge = std::chrono::steady_clock;

double secondesDepuis(Horloge::time_point t) { return std::chrono::duration<double>(Horloge::now() - t).count(); }

TEST(PatienceCache, PausesGrowFromMillisecondsAndEndAfterTheBound) {
  Patience p;
  const auto debut = Horloge::now();
  ASSERT_TRUE(patienter(p));
  EXPECT_LT(secondesDepuis(debut), 0.05) << "the first pause is a few milliseconds";
  int pauses = 1;
  while (patienter(p)) ++pauses;
  const double total = secondesDepuis(debut);
  const double borne = std::chrono::duration<double>(PATIENCE_CACHE).count();
  EXPECT_GE(total, borne - 0.01);
  EXPECT_LT(total, borne + 1.0);
  // Doubling to half a second: about fifteen pauses, not a tight loop.
  EXPECT_GE(pauses, 8);
  EXPECT_LE(pauses, 30);
  const auto apres = Horloge::now();
  EXPECT_FALSE(patienter(p)) << "a patience spent stays spent";
  EXPECT_LT(secondesDepuis(apres), 0.01);
}

}  // namespace
