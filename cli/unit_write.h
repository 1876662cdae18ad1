#pragma once

// `write` on a production line: the unit's serial from a pool (or, for rework, the one its
// device holds), the writes, and a row of the production log for the unit whatever happens.
// The steps are here one by one for the station, which runs them on a store and a library it
// keeps open for the whole shift; WriteUnit runs them for one unit.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/device_open.h"
#include "cli/write_plan.h"
#include "production/store.h"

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

// What a seated board holds before its unit is written.
struct SeatedBoard {
    std::string previousTable;  // hexadecimal
    std::string serial;         // "" when its table holds no serial
    std::string state;          // what its table is, for messages
};

// Reads the board's table; exit 3 when it can't be read, before any serial is taken.
SeatedBoard ReadBoard(const programming::DeviceSession& session, const DeviceLabel& label);

// A board holding a serial this store wrote is a unit already: exit 2 unless the request gives
// it a new serial, in which case the unit it was is returned (to be marked replaced).
std::optional<production::IssuedSerial> CheckNotSerialized(production::Store& store,
                                                           const SeatedBoard& board,
                                                           const DeviceLabel& label,
                                                           const WriteRequest& request);

// The unit's row: the serial the board keeps (--keep-serial), or the pool's next one.
production::Allocation TakeSerial(production::Store& store, const SeatedBoard& board,
                                  const DeviceLabel& label, const WriteRequest& request,
                                  const production::UnitOrigin& origin, const Reporter& reporter);

// The writes of a unit with its serial, and what the log is to record of them (all but the
// duration). The failure, if any, gives the exit code.
struct UnitWrites {
    production::UnitOutcome outcome;
    std::optional<Failure> failure;
};
UnitWrites WriteUnitDevice(const programming::DeviceSession& session, const DeviceLabel& label,
                           const Plan& plan, const SeatedBoard& board,
                           const production::Allocation& unit, bool verify,
                           const Reporter& reporter, const StepNotice& onStep = {});

// Records the outcome; a store that can't take it ends the command with exit 8, naming the
// serial, since the unit's fate is then known only from this message.
void RecordUnit(production::Store& store, const production::Allocation& unit,
                const production::UnitOutcome& outcome);

// Marks the unit a board was as replaced by the new one.
void MarkReplaced(production::Store& store, const production::IssuedSerial& replaced,
                  const production::Allocation& unit, const Reporter& reporter);

// The log's reason code for the failure a unit ended with (one of production::kReasonCodes).
std::string ReasonCode(const Failure& failure);

// The version of this program, as `--version` prints it and the log records it.
std::string ToolVersion();

}  // namespace cli
