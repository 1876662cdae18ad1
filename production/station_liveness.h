#pragma once

// Whether the station that was handed a serial may still be working on its unit: a unit with
// no outcome is "in progress" while it may, "abandoned" once it cannot.

#include <cstdint>
#include <string>

namespace production {

// This machine's name, as stored with each unit.
const std::string& ThisHost();

// False once the unit was allocated more than an hour ago (allocatedLongAgo), or when it was
// allocated on this machine by a process that no longer runs.
bool StationMayBeWorking(const std::string& host, std::int64_t pid, bool allocatedLongAgo);

}  // namespace production
