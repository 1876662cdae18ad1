#pragma once

// `write` on a production line: the unit's serial from a pool (or, for rework, the one its
// device holds), the writes, and a row of the production log for the unit whatever happens.

#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/write_plan.h"

namespace cli {

// The device is opened and its table read before a serial is taken: a station with no board
// seated, or a board that does not answer, takes no serial and leaves no row (exit 3). A device
// that already holds a serial this store wrote to a unit is refused (exit 2) unless the request
// keeps its serial (rework) or gives it a new one (the old unit is then marked replaced).
// A serial from a pool is consumed when it is handed out: a unit that fails, or a station that
// dies before the result, keeps its row (failed, or abandoned) and the serial is never handed out
// again.
nlohmann::json WriteUnit(const Plan& plan, const WriteRequest& request, const Common& common,
                         const Reporter& reporter);

// The version of this program, as `--version` prints it and the log records it.
std::string ToolVersion();

}  // namespace cli
