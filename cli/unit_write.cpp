/*
 * Writes one production unit as separate steps run in order on this thread. WriteUnit opens the
 * store, returns early for a dry run, and then opens and locks the device. ReadBoard reads the
 * board's table. CheckNotSerialized refuses a board that already holds an issued serial.
 * TakeSerial records the unit's row with a kept or allocated serial, WriteUnitDevice writes and
 * gathers the outcome, and RecordUnit finishes the row. The board is read before a serial is
 * taken, so an unreadable board consumes none. The row is finished before any write failure is
 * thrown or the old unit is marked replaced, so a taken serial always gets an outcome unless
 * recording itself fails.
 */
#include "cli/unit_write.h"

#include <chrono>
#include <cstdio>

#include "cli/device_open.h"
#include "cli/firmware_input.h"
#include "cli/store_access.h"
#include "cli/table_view.h"
#include "config/table_decode.h"
#include "platform/system.h"
#include "platform/text_format.h"
#include "production/serial_number.h"
#include "vivuraz/vivuraz.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// The identity written, as the log keeps it: the fields as one JSON object.
std::string IdentityOf(const std::optional<config::ConfigTable>& table) {
    // With no table to write, the log's identity is an empty string.
    if (!table) {
        return "";
    }
    nlohmann::json identity = IdentityJson(config::DecodeConfigTable(*table));
    // Only the decoded fields stay; the checksum members and the table state are dropped from the
    // object.
    identity.erase("checksum");
    identity.erase("stored_checksum");
    identity.erase("state");
    // An indent of -1 dumps one compact line, and the replace handler substitutes invalid UTF-8
    // bytes instead of throwing.
    return identity.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::int64_t> FirstMismatch(const WriteResults& results) {
    // The configuration is checked before the firmware, so when both differ the configuration's
    // first mismatch is the one logged.
    for (const auto& outcome : {results.config, results.firmware}) {
        if (outcome && outcome->verification == programming::Verification::Differs) {
            return static_cast<std::int64_t>(outcome->firstMismatch);
        }
    }
    return std::nullopt;
}

// A write ended because the board was no longer there (pulled in the middle of it).
bool DeviceGone(const WriteResults& results) {
    for (const auto& outcome : {results.config, results.firmware}) {
        // A write counts as cut off when either its write status or its read-back status reports
        // no such device.
        if (outcome && (outcome->status == kVivuRAZErrorNoSuchDevice ||
                        outcome->readStatus == kVivuRAZErrorNoSuchDevice)) {
            return true;
        }
    }
    return false;
}

// Every write was read back and matched.
bool AllVerified(const WriteResults& results) {
    // `any` covers the empty case: with neither the configuration nor the firmware written, the
    // result is false rather than vacuously true.
    bool any = false;
    for (const auto& outcome : {results.config, results.firmware}) {
        if (outcome) {
            any = true;
            if (outcome->verification != programming::Verification::Verified) {
                return false;
            }
        }
    }
    return any;
}

}  // namespace

// Every code not listed, such as Usage or StoreUnusable, maps to "input-refused".
std::string ReasonCode(const Failure& failure) {
    switch (failure.Code()) {
        case ExitCode::VerifyDiffers:
            return "verify-mismatch";
        case ExitCode::NotVerified:
            return "not-verified";
        case ExitCode::LibraryFailed:
            return "library-status";
        case ExitCode::NoDevice:
            return "device-gone";
        default:
            break;
    }
    return "input-refused";
}

void RecordUnit(production::Store& store, const production::Allocation& unit,
                const production::UnitOutcome& outcome) {
    // A store error on Finish becomes StoreUnusable, and the message says whether the serial was
    // written.
    try {
        store.Finish(unit.unitId, outcome);
    } catch (const production::StoreError& error) {
        throw Failure(ExitCode::StoreUnusable,
                      "serial " + unit.serial + " was " +
                          (outcome.written ? "written" : "not written") +
                          ", but the production store can't record it: " + error.what());
    }
}

std::optional<production::IssuedSerial> CheckNotSerialized(production::Store& store,
                                                           const SeatedBoard& device,
                                                           const DeviceLabel& label,
                                                           const WriteRequest& request) {
    // A board with no valid serial cannot be an issued unit, so the store is not consulted.
    if (device.serial.empty()) {
        return std::nullopt;
    }
    auto issued = WithStore([&] { return store.FindIssued(device.serial); });
    // Found and no --new-serial: refused. Found with --new-serial: the old unit is returned to be
    // marked replaced. Not found: nullopt, and the board proceeds.
    if (issued && !request.newSerial) {
        throw Failure(ExitCode::InputRefused,
                      label.name + " holds serial " + device.serial + ", written to unit " +
                          std::to_string(issued->unitId) + " by station " + issued->station +
                          " on " + issued->time +
                          ": use --keep-serial to rework it, or --new-serial to give it a fresh "
                          "serial");
    }
    return issued;
}

namespace {

// --dry-run: the serial the unit would get, without taking it.
nlohmann::json DryRun(production::Store& store, const Plan& plan, const WriteRequest& request,
                      const Reporter& reporter) {
    // A kept serial is the device's own, which a dry run does not read, so the table is shown with
    // no serial.
    if (request.keepSerial) {
        TellPlan(plan, TableOf(plan, std::nullopt), reporter);
        reporter.Show({{"event", "serial"}, {"kept", true}},
                      "serial: the one the device holds (left empty above)");
        return {{"dry_run", true}};
    }
    const production::PoolStatus pool =
        WithStore([&] { return store.ShowPool(*request.serialFrom); });
    // An empty next serial means the pool has none left; the dry run fails with StoreUnusable.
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

production::Allocation TakeSerial(production::Store& store, const SeatedBoard& device,
                                  const DeviceLabel& label, const WriteRequest& request,
                                  const production::UnitOrigin& origin, const Reporter& reporter) {
    // Rework needs a serial already on the board; its state goes into the refusal, for example a
    // table that failed to decode.
    if (request.keepSerial) {
        if (device.serial.empty()) {
            throw Failure(ExitCode::InputRefused, label.name +
                                                      " holds no serial number to keep (its "
                                                      "configuration is " +
                                                      device.state + ")");
        }
        const auto unit = WithStore([&] {
            // With no --serial-from, the kept serial is recorded under an empty pool name.
            return store.RecordKeptSerial(request.serialFrom.value_or(""), device.serial, origin);
        });
        reporter.Tell(
            {{"event", "serial"}, {"serial", unit.serial}, {"kept", true}, {"unit", unit.unitId}},
            "serial " + unit.serial + " kept");
        return unit;
    }
    // A pool is required here, since serialFrom is dereferenced; Allocate both takes the serial
    // and creates the unit's row.
    const auto unit = WithStore([&] { return store.Allocate(*request.serialFrom, origin); });
    reporter.Tell({{"event", "serial"},
                   {"serial", unit.serial},
                   {"pool", *request.serialFrom},
                   {"unit", unit.unitId}},
                  "serial " + unit.serial + " from pool " + *request.serialFrom);
    return unit;
}

std::string ToolVersion() {
    // The version is the build-time MORLIND_VERSION macro.
    return MORLIND_VERSION;
}

SeatedBoard ReadBoard(const programming::DeviceSession& session, const DeviceLabel& label) {
    SeatedBoard board;
    // The board's table is read before anything touches the store, so a failed read leaves no row
    // behind.
    const auto previous = session.ReadConfig();
    if (!previous.Succeeded()) {
        throw Failure(ExitCode::NoDevice, label.name +
                                              ": the library can't read its configuration "
                                              "(status " +
                                              std::to_string(previous.status) +
                                              "), so no serial was taken");
    }
    // The raw bytes are kept as hex before decoding, so the log holds the previous table even when
    // it does not decode.
    board.previousTable = platform::HexBytes(previous.bytes.bytes);
    const config::DecodedTable decoded = config::DecodeConfigTable(previous.bytes);
    board.state = std::string(config::TableStateName(decoded.state));
    const std::string& serial = decoded.input.serialNumber;
    // A table that failed its verify still holds the serial it was written with.
    if (production::IsSerial(serial)) {
        board.serial = serial;
    }
    return board;
}

UnitWrites WriteUnitDevice(const programming::DeviceSession& session, const DeviceLabel& label,
                           const Plan& plan, const SeatedBoard& board,
                           const production::Allocation& unit, bool verify,
                           const Reporter& reporter, const StepNotice& onStep) {
    UnitWrites done;
    production::UnitOutcome& outcome = done.outcome;
    bool goneMidWrite = false;
    outcome.previousTable = board.previousTable;
    // With no firmware image, the hash is left empty.
    outcome.firmwareSha256 = plan.image ? Sha256(*plan.image) : "";
    // A Failure thrown by TableOf or WriteDevice is kept in done.failure rather than let out, so
    // the caller can still record the row.
    try {
        const std::optional<config::ConfigTable> table = TableOf(plan, unit.serial);
        outcome.identity = IdentityOf(table);
        const WriteResults results =
            WriteDevice(session, label, table, plan.image, verify, reporter, onStep);
        outcome.firstMismatch = FirstMismatch(results);
        outcome.verified = AllVerified(results);
        done.failure = results.failure;
        goneMidWrite = DeviceGone(results);
    } catch (const Failure& thrown) {
        done.failure = thrown;
    }
    // `written` is true only when nothing failed; a write that differed on verify carries a
    // failure and counts as not written.
    outcome.written = !done.failure;
    outcome.reason = done.failure ? done.failure->what() : "";
    // Device-gone overrides the mapping: a failure with exit LibraryFailed whose status was
    // no-such-device logs "device-gone" rather than "library-status".
    outcome.reasonCode = !done.failure  ? ""
                         : goneMidWrite ? "device-gone"
                                        : ReasonCode(*done.failure);
    return done;
}

void MarkReplaced(production::Store& store, const production::IssuedSerial& replaced,
                  const production::Allocation& unit, const Reporter& reporter) {
    WithStore([&] { store.MarkReplaced(replaced.unitId, unit.unitId); });
    reporter.Tell({{"event", "replaced"},
                   {"unit", replaced.unitId},
                   {"serial", replaced.serial},
                   {"by_unit", unit.unitId}},
                  "unit " + std::to_string(replaced.unitId) + " (serial " + replaced.serial +
                      ") marked replaced by unit " + std::to_string(unit.unitId));
}

nlohmann::json WriteUnit(const Plan& plan, const WriteRequest& request, const Common& common,
                         const Reporter& reporter) {
    const std::string station = request.station.empty() ? platform::HostName() : request.station;
    const auto store = OpenProductionStore(
        common.db, request.dryRun ? production::StoreAccess::Read : production::StoreAccess::Write);
    if (request.dryRun) {
        return DryRun(*store, plan, request, reporter);
    }
    const Clock::time_point started = Clock::now();
    const OpenedDevice device = OpenDevice(common.device, Locking(common, station));
    const SeatedBoard board = ReadBoard(*device.session, device.label);
    // Rework skips the issued-serial check, so a board holding one of this store's serials may
    // keep it.
    const auto replaced = request.keepSerial
                              ? std::nullopt
                              : CheckNotSerialized(*store, board, device.label, request);
    const production::UnitOrigin origin{station, device.label.key, ToolVersion()};
    const production::Allocation unit =
        TakeSerial(*store, board, device.label, request, origin, reporter);
    UnitWrites writes =
        WriteUnitDevice(*device.session, device.label, plan, board, unit, request.verify, reporter);
    // The duration runs from before the device was opened, so it includes opening, reading the
    // board and taking the serial.
    writes.outcome.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    // The row is finished before any failure is thrown, so a failed unit is still logged.
    RecordUnit(*store, unit, writes.outcome);
    const nlohmann::json identifies = {{"serial", unit.serial}, {"unit", unit.unitId}};
    if (writes.failure) {
        // The thrown failure names the serial and unit whose row now records it.
        throw writes.failure->WithResult(identifies);
    }
    // The old unit is marked replaced only after the new one was written without failure.
    if (replaced) {
        MarkReplaced(*store, *replaced, unit, reporter);
    }
    nlohmann::json result = identifies;
    result["verified"] = writes.outcome.verified;
    return result;
}

}  // namespace cli
