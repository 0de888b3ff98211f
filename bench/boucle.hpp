// Sessions that save in a loop on one machine: many visits of the real
// program on one shop, each slot starting the next visit as soon as its
// last one ended, for a set time. The figures are the saves made, those
// that failed and those that gave up waiting for the lock, while the lock
// never stops changing hands.
#pragma once

#include <string>

namespace banc {

// Keeps `sessions` visits running at once in one temporary directory for
// `duree` seconds, each adding one article and paying (one save of
// client.txt), and prints how many saved, failed and gave up. Returns false
// when a visit ended otherwise than its script says, a failed save apart.
bool mesurerBoucle(const std::string& programme, int sessions, double duree);

}  // namespace banc
