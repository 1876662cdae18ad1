#include "cli/unit_write.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/device_open.h"
#include "cli/firmware_input.h"
#include "cli/hex_text.h"
#include "cli/store_access.h"
#include "cli/table_view.h"
#include "config/field_ops.h"
#include "config/table_decode.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string HostName() {
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The identity written, as the log keeps it: the fields as one JSON object.
std::string IdentityOf(const std::optional<config::ConfigTable>& table) {
    if (!table) {
        return "";
    }
    nlohmann::json identity = IdentityJson(config::DecodeConfigTable(*table));
    identity.erase("checksum");
    identity.erase("stored_checksum");
    identity.erase("state");
    return identity.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::int64_t> FirstMismatch(const WriteResults& results) {
    for (const auto& outcome : {results.config, results.firmware}) {
        if (outcome && outcome->verification == programming::Verification::Differs) {
            return static_cast<std::int64_t>(outcome->firstMismatch);
        }
    }
    return std::nullopt;
}

// A unit being programmed: its row in the log, the device, and what the device held before.
struct Unit {
    production::Allocation allocation;
    std::unique_ptr<programming::DeviceSession> session;
    std::string previousTable;  // hexadecimal; "" when it could not be read
    Clock::time_point started = Clock::now();
};

// Records the outcome; a store that can't take it ends the command with exit 8, naming the
// serial, since the unit's fate is then known only from this message.
void Record(production::Store& store, const Unit& unit, const production::UnitOutcome& outcome) {
    try {
        store.Finish(unit.allocation.unitId, outcome);
    } catch (const production::StoreError& error) {
        throw Failure(ExitCode::StoreUnusable,
                      "serial " + unit.allocation.serial + " was " +
                          (outcome.written ? "written" : "not written") +
                          ", but the production store can't record it: " + error.what());
    }
}

std::string PreviousTable(const programming::DeviceSession& session) {
    const auto previous = session.ReadConfig();
    return previous.Succeeded() ? HexBytes(previous.bytes.bytes) : "";
}

// A new unit: the pool's next serial, then the device. A device that can't be opened leaves the
// unit recorded as failed.
Unit NewUnit(production::Store& store, const WriteRequest& request, const std::string& station,
             const Common& common, const Reporter& reporter) {
    Unit unit;
    unit.allocation = WithStore([&] { return store.Allocate(*request.serialFrom, station); });
    reporter.Tell({{"event", "serial"},
                   {"serial", unit.allocation.serial},
                   {"pool", *request.serialFrom},
                   {"unit", unit.allocation.unitId}},
                  "serial " + unit.allocation.serial + " from pool " + *request.serialFrom);
    try {
        unit.session = OpenDevice(common.device);
    } catch (const Failure& failure) {
        production::UnitOutcome outcome;
        outcome.reason = failure.what();
        Record(store, unit, outcome);
        throw;
    }
    unit.previousTable = PreviousTable(*unit.session);
    return unit;
}

// A unit reworked: the serial its device holds, recorded against the pool when one is named.
Unit ReworkedUnit(production::Store& store, const WriteRequest& request, const std::string& station,
                  const Common& common, const Reporter& reporter) {
    Unit unit;
    unit.session = OpenDevice(common.device);
    const auto previous = unit.session->ReadConfig();
    const std::string device = DeviceName(common.device);
    if (!previous.Succeeded()) {
        throw Failure(ExitCode::LibraryFailed, device +
                                                   ": the library refused to read the serial to "
                                                   "keep (status " +
                                                   std::to_string(previous.status) + ")");
    }
    const config::DecodedTable decoded = config::DecodeConfigTable(previous.bytes);
    const std::string& serial = decoded.input.serialNumber;
    if (!config::IsHexDigits(serial) || serial.size() < 12 || serial.size() > 20) {
        throw Failure(ExitCode::InputRefused,
                      device + " holds no serial number to keep (its configuration is " +
                          std::string(config::TableStateName(decoded.state)) + ")");
    }
    unit.previousTable = HexBytes(previous.bytes.bytes);
    unit.allocation = WithStore(
        [&] { return store.RecordKeptSerial(request.serialFrom.value_or(""), serial, station); });
    reporter.Tell(
        {{"event", "serial"}, {"serial", serial}, {"kept", true}, {"unit", unit.allocation.unitId}},
        "serial " + serial + " kept");
    return unit;
}

// --dry-run: the serial the unit would get, without taking it.
nlohmann::json DryRun(production::Store& store, const Plan& plan, const WriteRequest& request,
                      const Reporter& reporter) {
    if (request.keepSerial) {
        TellPlan(plan, TableOf(plan, std::nullopt), reporter);
        reporter.Show({{"event", "serial"}, {"kept", true}},
                      "serial: the one the device holds (shown above as 000000000000)");
        return {{"dry_run", true}};
    }
    const production::PoolStatus pool =
        WithStore([&] { return store.ShowPool(*request.serialFrom); });
    if (pool.next.empty()) {
        throw Failure(ExitCode::StoreUnusable, "pool \"" + pool.name + "\" is exhausted");
    }
    TellPlan(plan, TableOf(plan, pool.next), reporter);
    reporter.Show(
        {{"event", "serial"}, {"serial", pool.next}, {"pool", pool.name}},
        "serial: " + pool.next + ", the next of pool " + pool.name + " (not taken by a dry run)");
    return {{"dry_run", true}, {"serial", pool.next}};
}

}  // namespace

nlohmann::json WriteUnit(const Plan& plan, const WriteRequest& request, const Common& common,
                         const Reporter& reporter) {
    const std::string station = request.station.empty() ? HostName() : request.station;
    const auto store = OpenStore(common.db);
    if (request.dryRun) {
        return DryRun(*store, plan, request, reporter);
    }
    const Unit unit = request.keepSerial ? ReworkedUnit(*store, request, station, common, reporter)
                                         : NewUnit(*store, request, station, common, reporter);
    const std::optional<config::ConfigTable> table = TableOf(plan, unit.allocation.serial);
    const WriteResults results =
        WriteDevice(*unit.session, table, plan.image, request.verify, common, reporter);

    production::UnitOutcome outcome;
    outcome.written = !results.failure;
    outcome.reason = results.failure ? results.failure->what() : "";
    outcome.identity = IdentityOf(table);
    outcome.firmwareSha256 = plan.image ? Sha256(*plan.image) : "";
    outcome.previousTable = unit.previousTable;
    outcome.firstMismatch = FirstMismatch(results);
    outcome.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unit.started).count();
    Record(*store, unit, outcome);
    if (results.failure) {
        throw *results.failure;
    }
    return {{"serial", unit.allocation.serial}, {"unit", unit.allocation.unitId}};
}

}  // namespace cli
