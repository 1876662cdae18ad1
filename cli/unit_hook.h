#pragma once

// The line's own command for each unit a station finishes (`station --on-unit`): a label
// printer, an MES. It learns of the unit from the unit's JSON line on its standard input; what
// it prints goes to the station's standard error, so the station's own output stays clean.

#include <chrono>
#include <optional>
#include <string>

namespace cli {

// How long a unit's command may run before the station stops it and goes on.
inline constexpr std::chrono::seconds kUnitHookLimit{30};

// Runs `command` with /bin/sh, `unitLine` on its standard input. Nothing when it exited with 0;
// otherwise what went wrong ("exit 3", "killed by signal 9", "did not finish within 30 s",
// "could not be started: ...").
std::optional<std::string> RunUnitHook(const std::string& command, const std::string& unitLine,
                                       std::chrono::milliseconds limit = kUnitHookLimit);

}  // namespace cli
