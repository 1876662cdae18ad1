#include "cli/unit_write.h"

#include <chrono>
#include <cstdio>

#include "cli/device_open.h"
#include "cli/firmware_input.h"
#include "cli/hex_text.h"
#include "cli/store_access.h"
#include "cli/table_view.h"
#include "config/field_ops.h"
#include "config/table_decode.h"
#include "platform/system.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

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

// Every write was read back and matched.
bool AllVerified(const WriteResults& results) {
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

// The log's reason code for the failure a unit ended with (one of production::kReasonCodes).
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

// The device as the unit found it: its table, and the serial it holds if it holds one.
struct Device {
    std::unique_ptr<programming::DeviceSession> session;
    std::string previousTable;  // hexadecimal
    std::string serial;         // "" when its table holds no serial
    std::string state;          // what its table is, for messages
};

// Opens the device and reads its table; exit 3 when it can't be opened or read, before any
// serial is taken.
Device ReadDevice(int number) {
    Device device;
    device.session = OpenDevice(number);
    const auto previous = device.session->ReadConfig();
    if (!previous.Succeeded()) {
        throw Failure(ExitCode::NoDevice, DeviceName(number) +
                                              ": the library can't read its configuration "
                                              "(status " +
                                              std::to_string(previous.status) +
                                              "), so no serial was taken");
    }
    device.previousTable = HexBytes(previous.bytes.bytes);
    const config::DecodedTable decoded = config::DecodeConfigTable(previous.bytes);
    device.state = std::string(config::TableStateName(decoded.state));
    const std::string& serial = decoded.input.serialNumber;
    // A table that failed its verify still holds the serial it was written with.
    if (config::IsHexDigits(serial) && serial.size() >= 12 && serial.size() <= 20) {
        device.serial = serial;
    }
    return device;
}

// Records the outcome; a store that can't take it ends the command with exit 8, naming the
// serial, since the unit's fate is then known only from this message.
void Record(production::Store& store, const production::Allocation& unit,
            const production::UnitOutcome& outcome) {
    try {
        store.Finish(unit.unitId, outcome);
    } catch (const production::StoreError& error) {
        throw Failure(ExitCode::StoreUnusable,
                      "serial " + unit.serial + " was " +
                          (outcome.written ? "written" : "not written") +
                          ", but the production store can't record it: " + error.what());
    }
}

// A device holding a serial this store wrote is a unit already: giving it another serial is
// asked for, never done by accident.
std::optional<production::IssuedSerial> CheckNotSerialized(production::Store& store,
                                                           const Device& device,
                                                           const WriteRequest& request,
                                                           const Common& common) {
    if (device.serial.empty()) {
        return std::nullopt;
    }
    auto issued = WithStore([&] { return store.FindIssued(device.serial); });
    if (issued && !request.newSerial) {
        throw Failure(ExitCode::InputRefused,
                      DeviceName(common.device) + " holds serial " + device.serial +
                          ", written to unit " + std::to_string(issued->unitId) + " by station " +
                          issued->station + " on " + issued->time +
                          ": use --keep-serial to rework it, or --new-serial to give it a fresh "
                          "serial");
    }
    return issued;
}

// --dry-run: the serial the unit would get, without taking it.
nlohmann::json DryRun(production::Store& store, const Plan& plan, const WriteRequest& request,
                      const Reporter& reporter) {
    if (request.keepSerial) {
        TellPlan(plan, TableOf(plan, std::nullopt), reporter);
        reporter.Show({{"event", "serial"}, {"kept", true}},
                      "serial: the one the device holds (left empty above)");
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

// The unit's row: the serial the device keeps, or the pool's next one.
production::Allocation TakeSerial(production::Store& store, const Device& device,
                                  const WriteRequest& request, const Common& common,
                                  const production::UnitOrigin& origin, const Reporter& reporter) {
    if (request.keepSerial) {
        if (device.serial.empty()) {
            throw Failure(ExitCode::InputRefused, DeviceName(common.device) +
                                                      " holds no serial number to keep (its "
                                                      "configuration is " +
                                                      device.state + ")");
        }
        const auto unit = WithStore([&] {
            return store.RecordKeptSerial(request.serialFrom.value_or(""), device.serial, origin);
        });
        reporter.Tell(
            {{"event", "serial"}, {"serial", unit.serial}, {"kept", true}, {"unit", unit.unitId}},
            "serial " + unit.serial + " kept");
        return unit;
    }
    const auto unit = WithStore([&] { return store.Allocate(*request.serialFrom, origin); });
    reporter.Tell({{"event", "serial"},
                   {"serial", unit.serial},
                   {"pool", *request.serialFrom},
                   {"unit", unit.unitId}},
                  "serial " + unit.serial + " from pool " + *request.serialFrom);
    return unit;
}

}  // namespace

// Until the device library reports keys of its own, a device's key is its number.
std::string DeviceKey(int number) {
    return std::to_string(number);
}

std::string ToolVersion() {
    return MORLIND_VERSION;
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
    const Device device = ReadDevice(common.device);
    const auto replaced =
        request.keepSerial ? std::nullopt : CheckNotSerialized(*store, device, request, common);
    const production::UnitOrigin origin{station, DeviceKey(common.device), ToolVersion()};
    const production::Allocation unit =
        TakeSerial(*store, device, request, common, origin, reporter);
    const nlohmann::json identifies = {{"serial", unit.serial}, {"unit", unit.unitId}};

    production::UnitOutcome outcome;
    outcome.previousTable = device.previousTable;
    outcome.firmwareSha256 = plan.image ? Sha256(*plan.image) : "";
    std::optional<Failure> failure;
    try {
        const std::optional<config::ConfigTable> table = TableOf(plan, unit.serial);
        outcome.identity = IdentityOf(table);
        const WriteResults results =
            WriteDevice(*device.session, table, plan.image, request.verify, common, reporter);
        outcome.firstMismatch = FirstMismatch(results);
        outcome.verified = AllVerified(results);
        failure = results.failure;
    } catch (const Failure& thrown) {
        failure = thrown;
    }
    outcome.written = !failure;
    outcome.reason = failure ? failure->what() : "";
    outcome.reasonCode = failure ? ReasonCode(*failure) : "";
    outcome.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    Record(*store, unit, outcome);
    if (failure) {
        throw failure->WithResult(identifies);
    }
    if (replaced) {
        WithStore([&] { store->MarkReplaced(replaced->unitId, unit.unitId); });
        reporter.Tell({{"event", "replaced"},
                       {"unit", replaced->unitId},
                       {"serial", replaced->serial},
                       {"by_unit", unit.unitId}},
                      "unit " + std::to_string(replaced->unitId) + " (serial " + replaced->serial +
                          ") marked replaced by unit " + std::to_string(unit.unitId));
    }
    nlohmann::json result = identifies;
    result["verified"] = outcome.verified;
    return result;
}

}  // namespace cli
