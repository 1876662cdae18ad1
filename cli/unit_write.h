#pragma once

// `write` on a production line: the unit's serial from a pool (or, for rework, the one its
// device holds), the writes, and a row of the production log for the unit whatever happens.

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/write_plan.h"

namespace cli {

// A serial from a pool is consumed when it is handed out: a unit that fails, or a station that
// dies before the result, keeps its row (failed, or abandoned) and the serial is never handed out
// again. The serial is taken before the device is opened, so a station that is killed while it
// waits for the device leaves its serial recorded, not lost.
nlohmann::json WriteUnit(const Plan& plan, const WriteRequest& request, const Common& common,
                         const Reporter& reporter);

}  // namespace cli
