#pragma once

// A station stopped between taking its serial and writing its device, so that a test can kill
// it or stop its store right there: its device read, its serial taken, its write waiting for
// the simulated controller's lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace clitest {

// Starts the station with `start` and returns once it holds a serial of `pool` in the store
// `db` and waits in the device library: the returned descriptor holds the controller's lock
// (in the state folder `simFolder`); closing it lets the station go on. -1 when the station did
// not get there within 30 seconds.
// True once `condition` holds, asked every 5 ms; false when it did not within 30 seconds.
bool WaitFor(const std::function<bool()>& condition);

int HoldStationAfterItsSerial(const std::filesystem::path& simFolder, const std::string& db,
                              const std::string& pool, const std::function<void()>& start);

}  // namespace clitest
