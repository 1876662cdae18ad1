#pragma once

// `morlind-cli station`: a production station's whole shift in one program. It waits for a
// board, programs it as `write --serial-from` (or `--keep-serial`) does, shows PASS or FAIL,
// waits for the board to be taken away, and starts again, on one store connection and one
// loaded device library for the whole run.

#include <chrono>
#include <nlohmann/json.hpp>

#include "cli/commands.h"

namespace cli {

struct StationRequest {
    WriteRequest write;     // the configuration, firmware, pool or kept serial, station
    std::size_t count = 0;  // stop after this many units; 0: until stopped
    std::chrono::milliseconds poll{100};  // how often the library is asked for boards
    std::string onUnit;  // the line's command run after each unit with its JSON; "" for none
};

// Runs the station until `count` units, a SIGINT or SIGTERM, or a store that can't be used.
// Returns the summary; throws the failure of the last unit that failed (its exit code), or the
// failure that stopped the station.
nlohmann::json Station(const StationRequest& request, const Common& common);

}  // namespace cli
