// Pauses of the storage floor: the clock and the drawn pauses that the
// lock's wait sleeps, and the patience that waits out a network client's
// cache.
//
// A client of a network file system (NFS, GlusterFS's FUSE client) caches
// names and attributes for a while: for a file that another client
// replaced it answers ESTALE, or the name still leads to the file that was
// replaced, until its cache period ends. A save or a load that meets either
// starts again after a pause that grows, doubling from about 5 ms to half a
// second, until its pauses add up to PATIENCE_CACHE: longer than
// GlusterFS's second and NFS's acregmin of 3 s. A save's waits for the lock
// between them do not count: under many saves at once they are the others'
// turns, not the cache. On one machine none of this happens, but for a lock
// file deleted by hand or a file replaced by a program that does not take
// its lock: a save there starts again at once, a few times (see
// remplacement.hpp).
//
// The calling sequence, for one save or one load:
//
//   Patience cache;
//   for (;;) {
//     ... a try; done, or a failure `e` that is no moment of a cache: stop ...
//     if (!momentDeCache(e)) break;
//     if (!patienter(cache)) { refuserRemplace(e, reseau); break; }  // the bound passed
//   }
#pragma once

#include <chrono>
#include <cstdint>

#include "echec.hpp"

/* ==== The clock and its pauses ==== */

// The next number of a small pseudo-random sequence (a linear congruential
// generator), 31 bits of it; `graine` moves on. For the names of temporary
// files and the pauses between tries for a lock: nothing secret.
std::uint32_t tirer(std::uint64_t& graine);
// A seed that differs from process to process and from call to call.
std::uint64_t graineNeuve();

// CLOCK_MONOTONIC, in nanoseconds.
std::int64_t maintenantNs();
// Sleeps `duree` ns; a signal only cuts the sleep short.
void dormirNs(std::int64_t duree);
// A pause drawn between half and one and a half times `ms`, `graine` moved
// on (see tirer). Processes that started waiting at one
// instant would otherwise all try again at the same instants.
std::int64_t pauseNs(int ms, std::uint64_t& graine);

/* ==== A client's cache ==== */

// How long the pauses of a save or a load that wait a client's cache out
// add up to, at most.
inline constexpr std::chrono::milliseconds PATIENCE_CACHE{5000};

// PATIENCE_CACHE, or, for tests that would otherwise sleep it out, the
// milliseconds that the environment variable DRIVE_PATIENCE_CACHE_MS gives
// (from 10 ms to 10 minutes; read once). Meant for tests only.
std::chrono::milliseconds patienceCache();

// The milliseconds that the environment variable `variable` gives, when it
// is a whole number from `min` to `max`; otherwise `defaut`.
std::chrono::milliseconds dureeReglee(const char* variable, std::chrono::milliseconds defaut,
                                      std::chrono::milliseconds min, std::chrono::milliseconds max);

// The pauses of one save or one load so far, and how long they may add up
// to.
struct Patience {
  std::int64_t dormi = 0;  // their length, in ns
  int pauses = 0;
  std::chrono::milliseconds borne = patienceCache();
};

// Whether the failure `e` is a client's cache showing a file that is no
// longer there: ESTALE from the system, not a refusal of the floor's own.
bool momentDeCache(const Echec& e);

// Whether a read of a file that opened failed as a client's cache makes it
// fail: ESTALE, or ENOENT, which no read of a local file gives.
bool lectureEnCache(int erreur);

// Sleeps the next pause of `p` and returns true, or returns false, sleeping
// nothing, once its pauses add up to its bound.
bool patienter(Patience& p);

// Records in `e` the failure of a save or a load that kept meeting a
// replaced file: on a network file system (`reseau`), ESTALE with the motif
// remplaceOuCache, a client's cache or a program that does not take the
// lock; on a local one, where no cache holds anything back, EBUSY with the
// motif remplaceSansVerrou. Returns false.
bool refuserRemplace(Echec& e, bool reseau);
