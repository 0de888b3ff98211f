// The figure for saves that contend: many sessions of the real program on
// one directory, customer visits and manager sessions mixed, all loaded and
// held, then all quitting at the same instant. Every save then waits its
// turn for the file's lock and re-reads the file under it.
#pragma once

#include <string>
#include <vector>

namespace banc {

// Runs `sessions` sessions at once (three visits for every manager
// session) `repetitions` times and prints the wall time from the release
// to the last exit: median, fastest and slowest run. Each run is checked:
// every session ended by itself with status 0, its goodbye last and
// nothing on standard error (no failed save), and the customer file holds
// every customer the managers added. Returns false when a run was not right.
//
// With `montages` (the mount points of one shared volume, as scripts/gluster
// makes them), a second row follows: the same sessions over one shop on
// that volume, session i working through mount i modulo their number, as
// kiosks on that many machines.
bool mesurerConcurrence(const std::string& programme, int sessions, int repetitions,
                        const std::vector<std::string>& montages = {});

}  // namespace banc
