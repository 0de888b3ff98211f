// The --parallele mode: rounds of sessions run at once on one directory
// (tour.hpp), each checked once all its sessions have ended
// (invariants.hpp).
#pragma once

namespace fuzz {

// Runs the rounds of seeds `graine` to `graine` + `tours` - 1, each wait
// bounded by `delai` seconds; prints the first failures in full, a line per
// round when `verbeux`, and a summary. Returns the exit status: 0 when every
// round held.
int executerTours(unsigned long long graine, unsigned long long tours, double delai, bool verbeux);

}  // namespace fuzz
