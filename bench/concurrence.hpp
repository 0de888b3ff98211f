// The figure for saves that contend: many sessions of the real program on
// one directory, customer visits and manager sessions mixed, all loaded and
// held, then all quitting at the same instant. Every save then waits its
// turn for the file's lock and re-reads the file under it.
#pragma once

#include <string>

namespace banc {

// Runs `sessions` sessions at once (three visits for every manager
// session) `repetitions` times and prints the wall time from the release
// to the last exit: median, fastest and slowest run. Each run is checked:
// every session ended by itself with status 0, its goodbye last and
// nothing on standard error (no failed save), and the customer file holds
// every customer the managers added. Returns false when a run was not right.
bool mesurerConcurrence(const std::string& programme, int sessions, int repetitions);

}  // namespace banc
