#pragma once

// A production unit as morlind-cli tells it: `write --serial-from` and `--keep-serial` run the
// unit's operation (production/unit_operation.h) and render its report as events, lines and an
// exit code; the station renders the same report its own way. The one table of a unit's exit
// codes is here.

#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/write_plan.h"
#include "production/unit_operation.h"

namespace cli {

// The exit code of a unit that ended with `kind`.
ExitCode ExitCodeOf(production::UnitFaultKind kind);

// The failure a unit's fault ends a command with.
Failure FailureOf(const production::UnitFault& fault);

// What every unit of the run is to be, from a plan made for a unit's serial.
production::UnitPlan UnitPlanOf(const Plan& plan, const WriteRequest& request);

// `write` of one unit: the device is opened and locked, the unit run, each event told as it
// happens (the serial taken, each write, the unit replaced). Throws the unit's failure, with its
// serial and unit when its row was recorded. --dry-run tells the serial the unit would get and
// the bytes it would write, and touches no device.
nlohmann::json WriteUnit(const Plan& plan, const WriteRequest& request, const Common& common,
                         const Reporter& reporter);

}  // namespace cli
