/*
 * Paces the retries of a save or a load that met a stale file. patienter picks a pause that grows
 * with each call, has pauseNs spread it at random, sleeps it and adds it to the caller's Patience
 * until the bound is used up. Totals live with the caller; only the configured bound is kept here
 * between calls.
 */
#include "patience.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <unistd.h>

std::uint32_t tirer(std::uint64_t& graine) {
  graine = graine * 6364136223846793005u + 1442695040888963407u;
  // The low bits of such a generator repeat with short periods, so the result comes from the top
  // ones.
  return static_cast<std::uint32_t>(graine >> 33);
}

std::uint64_t graineNeuve() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const auto ns = static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
  return ns ^ (static_cast<std::uint64_t>(getpid()) << 32);
}

std::int64_t maintenantNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void dormirNs(std::int64_t duree) {
  const timespec t{static_cast<time_t>(duree / 1000000000), static_cast<long>(duree % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
}

std::int64_t pauseNs(int ms, std::uint64_t& graine) {
  const std::int64_t moyenne = std::int64_t{ms} * 1000000;
  // For 5 ms this gives 2.5 ms up to just under 7.5 ms; ms must be above 0, as it becomes the
  // divisor.
  return moyenne / 2 + static_cast<std::int64_t>(tirer(graine) % static_cast<std::uint64_t>(moyenne));
}

namespace {

constexpr int kPremierePauseMs = 5;
constexpr int kPauseMaxMs = 500;

}  // namespace

std::chrono::milliseconds dureeReglee(const char* variable, std::chrono::milliseconds defaut,
                                      std::chrono::milliseconds min, std::chrono::milliseconds max) {
  const char* texte = std::getenv(variable);
  if (texte == nullptr) return defaut;
  const std::string_view valeur = texte;
  long long ms = 0;
  const auto [fin, erreur] = std::from_chars(valeur.data(), valeur.data() + valeur.size(), ms);
  // The number must fill the whole text: "50ms" falls back to the default.
  if (erreur != std::errc{} || fin != valeur.data() + valeur.size() || ms < min.count() || ms > max.count())
    return defaut;
  return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds patienceCache() {
  static const std::chrono::milliseconds reglee =
      dureeReglee("DRIVE_PATIENCE_CACHE_MS", PATIENCE_CACHE, std::chrono::milliseconds(10), std::chrono::minutes(10));
  return reglee;
}

bool momentDeCache(const Echec& e) { return e.erreur == ESTALE && !e.refuse(); }

bool lectureEnCache(int erreur) { return erreur == ESTALE || erreur == ENOENT; }

bool patienter(Patience& p) {
  const std::int64_t reste = std::chrono::nanoseconds(p.borne).count() - p.dormi;
  if (reste <= 0) return false;
  // Gives 5, 10, 20 and so on to 320 ms, then 500; capping the shift at 10 keeps the int from
  // overflowing.
  const int ms = std::min(kPauseMaxMs, kPremierePauseMs << std::min(p.pauses, 10));
  std::uint64_t graine = graineNeuve();
  // The last pause is cut to what remains, so dormi never passes the bound.
  const std::int64_t pause = std::min(reste, pauseNs(ms, graine));
  ++p.pauses;
  p.dormi += pause;
  dormirNs(pause);
  return true;
}

bool refuserRemplace(Echec& e, bool reseau) {
  return reseau ? motiver(e, ESTALE, Motif::remplaceOuCache, "%s", "")
                : motiver(e, EBUSY, Motif::remplaceSansVerrou, "%s", "");
}
