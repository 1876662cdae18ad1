/*
 * Runs one production unit through its phases: read the board, take a serial, write, record, and
 * mark any replaced unit. Run calls them in that order and stops after the first that leaves a
 * fault. Each phase opens with Step, which times the previous step and tells Progress. storeMutex
 * serializes store calls between Run and Interrupt and guards taken, recording and interrupted. So
 * Interrupt can finish the row only between the serial being taken and Record starting. InStore
 * adds each store call's time to inStore.
 */
#include "production/unit_operation.h"

#include <fmt/format.h>

#include "config/table_decode.h"
#include "platform/sha256.h"
#include "platform/text_format.h"
#include "production/reason_codes.h"
#include "production/serial_number.h"
#include "production/unit_identity.h"
#include "programming/configuration_load.h"
#include "programming/write_fault.h"

namespace production {
namespace {

// Any problem kind not listed here is reported as InputRefused.
UnitFaultKind FaultKindOf(platform::ProblemKind kind) {
    switch (kind) {
        case platform::ProblemKind::NoDevice:
            return UnitFaultKind::NoDevice;
        case platform::ProblemKind::LibraryFailed:
            return UnitFaultKind::LibraryFailed;
        case platform::ProblemKind::Differs:
            return UnitFaultKind::Differs;
        case platform::ProblemKind::NotVerified:
            return UnitFaultKind::NotVerified;
        default:
            break;
    }
    return UnitFaultKind::InputRefused;
}

// A store refusal is treated as bad input; any other store error means the store can't be used.
UnitFault StoreFault(const StoreError& error) {
    return {IsRefusal(error.kind()) ? UnitFaultKind::InputRefused : UnitFaultKind::StoreUnusable,
            error.what()};
}

// A write ended because the board was no longer there (pulled in the middle of it).
bool DeviceGone(const std::vector<programming::StepReport>& writes) {
    // A missing device in either the write status or the read-back status counts.
    for (const programming::StepReport& write : writes) {
        if (write.outcome.status == device::kStatusNoSuchDevice ||
            write.outcome.readStatus == device::kStatusNoSuchDevice) {
            return true;
        }
    }
    return false;
}

// Every write was read back and matched.
bool AllVerified(const std::vector<programming::StepReport>& writes) {
    for (const programming::StepReport& write : writes) {
        if (write.outcome.verification != programming::Verification::Verified) {
            return false;
        }
    }
    // An empty list is not verified, so a unit that wrote nothing never reads as verified.
    return !writes.empty();
}

// Gives the offset of the first write that read back differently; later mismatches are ignored.
std::optional<std::int64_t> FirstMismatch(const std::vector<programming::StepReport>& writes) {
    for (const programming::StepReport& write : writes) {
        if (write.outcome.verification == programming::Verification::Differs) {
            return static_cast<std::int64_t>(write.outcome.firstMismatch);
        }
    }
    return std::nullopt;
}

std::string NotRecordedMessage(const std::string& serial, bool written, const StoreError& error) {
    return fmt::format("serial {} was {}, but the production store can't record it: {}", serial,
                       written ? "written" : "not written", error.what());
}

}  // namespace

UnitOperation::UnitOperation(Store& store, const UnitPlan& plan, UnitDevice device,
                             Clock::time_point started)
    : store(store), plan(plan), device(std::move(device)), started(started) {}

std::int64_t UnitOperation::MsSinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

// The step being closed took from its own start until now; the first step has nothing to close.
void UnitOperation::Step(UnitReport& report, UnitPhase phase) {
    const Clock::time_point now = Clock::now();
    if (!report.steps.empty()) {
        report.steps.back().took = now - stepStarted;
    }
    stepStarted = now;
    report.steps.push_back({phase, {}});
    progress.Begin(phase);
}

// The Adder's destructor adds the elapsed time even when `work` throws, so failed store calls
// count too. Callers hold storeMutex, which guards inStore.
template <typename Work>
auto UnitOperation::InStore(Work&& work) {
    struct Adder {
        std::chrono::nanoseconds& spent;
        Clock::time_point start = Clock::now();
        ~Adder() { spent += Clock::now() - start; }
    } adder{inStore};
    return work();
}

// The reason code depends on whether the board was written yet and whether the device went. A
// later Fail replaces an earlier fault.
void UnitOperation::Fail(UnitReport& report, UnitFaultKind kind, std::string message,
                         bool deviceGone) {
    report.reasonCode = std::string(ReasonCodeFor(kind, report.boardWritten, deviceGone));
    report.fault = UnitFault{kind, std::move(message)};
}

std::string UnitOperation::InterruptedMessage() const {
    return device.name + ": the station was stopped during the write";
}

// When the unit was not recorded, its duration runs until now. The lock is needed because
// Interrupt may be adding to inStore at the same time.
UnitReport UnitOperation::End(UnitReport report) {
    if (!report.steps.empty()) {
        report.steps.back().took = Clock::now() - stepStarted;
    }
    if (!report.recorded) {
        report.durationMs = MsSinceStart();
    }
    {
        const std::lock_guard lock(storeMutex);
        report.inStore = inStore;
    }
    progress.End();
    return report;
}

// A board that can't be read fails here, before any serial is taken.
std::optional<UnitOperation::Board> UnitOperation::ReadBoard(UnitReport& report) {
    Step(report, UnitPhase::Read);
    const auto previous = device.session.ReadConfig();
    if (!previous.Succeeded()) {
        Fail(report, UnitFaultKind::NoDevice,
             fmt::format("{}: the library can't read its configuration (status {}), so no serial "
                         "was taken",
                         device.name, previous.status));
        return std::nullopt;
    }
    Board board;
    board.previousTable = platform::HexBytes(previous.bytes.bytes);
    const config::DecodedTable decoded = config::DecodeConfigTable(previous.bytes);
    board.state = std::string(config::TableStateName(decoded.state));
    // A table that failed its verify still holds the serial it was written with.
    if (IsSerial(decoded.input.serialNumber)) {
        board.serial = decoded.input.serialNumber;
    }
    return board;
}

std::optional<UnitSerial> UnitOperation::TakeSerial(const Board& board, UnitReport& report,
                                                    std::optional<IssuedSerial>& replaced) {
    Step(report, UnitPhase::Serial);
    const UnitOrigin origin{plan.station, device.key, plan.toolVersion};
    const std::string pool = plan.pool.value_or("");
    // The keep-serial refusal happens before the store is touched or the lock is taken.
    if (plan.keepSerial && board.serial.empty()) {
        Fail(report, UnitFaultKind::InputRefused,
             fmt::format("{} holds no serial number to keep (its configuration is {})", device.name,
                         board.state));
        return std::nullopt;
    }
    // The lock is held through allocation, so Interrupt sees `taken` either unset or set together
    // with its allocated unit.
    const std::lock_guard lock(storeMutex);
    try {
        return InStore([&]() -> std::optional<UnitSerial> {
            // Only a board serial known to the store is checked. `replaced` stays set when
            // newSerial lets the unit go on, so Run can mark it later.
            if (!plan.keepSerial && !board.serial.empty()) {
                replaced = store.FindIssued(board.serial);
                if (replaced && !plan.newSerial) {
                    Fail(report, UnitFaultKind::InputRefused,
                         fmt::format("{} holds serial {}, written to unit {} by station {} on {}: "
                                     "use --keep-serial to rework it, or --new-serial to give it "
                                     "a fresh serial",
                                     device.name, board.serial, replaced->unitId, replaced->station,
                                     replaced->time));
                    return std::nullopt;
                }
            }
            const Allocation unit = plan.keepSerial
                                        ? store.RecordKeptSerial(pool, board.serial, origin)
                                        : store.Allocate(pool, origin);
            // From here Interrupt has what it needs to record this unit.
            taken = UnitSerial{unit.serial, unit.unitId, pool, plan.keepSerial};
            previousTable = board.previousTable;
            return taken;
        });
    } catch (const StoreError& error) {
        const UnitFault fault = StoreFault(error);
        Fail(report, fault.kind, fault.message);
        return std::nullopt;
    }
}

UnitOutcome UnitOperation::WriteBoard(const Board& board, const UnitSerial& serial,
                                      UnitReport& report) {
    UnitOutcome outcome;
    outcome.previousTable = board.previousTable;
    // Without an image the firmware hash is "".
    outcome.firmwareSha256 = plan.image ? platform::Sha256Hex(*plan.image) : "";
    auto withSerial = programming::WithSerial(plan.configuration, serial.serial);
    if (!withSerial) {
        // Words as every refusal of a serial reads: the serial first.
        Fail(report, UnitFaultKind::InputRefused,
             fmt::format("serial {}: {}", serial.serial, withSerial.error().detail));
    } else {
        const std::optional<config::ConfigTable> table = config::SealedTable(*withSerial);
        outcome.identity = StoredIdentity(IdentityOf(*table));
        const auto check =
            plan.verify ? programming::WriteCheck::ReadBack : programming::WriteCheck::None;
        std::optional<platform::Problem> first;
        // Every planned step runs even after one has a problem; only the first problem becomes the
        // unit's fault.
        for (const programming::DownloadStep& step : programming::PlanDownload(table, plan.image)) {
            Step(report, step.eeprom == programming::Eeprom::Config ? UnitPhase::Config
                                                                    : UnitPhase::Firmware);
            report.writes.push_back(programming::RunStep(device.session, step, check));
            progress.Wrote(report.writes.back());
            if (!first) {
                first = programming::WriteProblem(report.writes.back().outcome, step.eeprom,
                                                  device.name, plan.verify);
            }
        }
        outcome.firstMismatch = FirstMismatch(report.writes);
        outcome.verified = AllVerified(report.writes);
        if (first) {
            Fail(report, FaultKindOf(first->kind), first->detail, DeviceGone(report.writes));
        }
    }
    report.boardWritten = true;
    // written is true only when no fault was set at any point before.
    report.written = !report.fault;
    report.verified = outcome.verified;
    outcome.written = report.written;
    outcome.reason = report.fault ? report.fault->message : "";
    outcome.reasonCode = report.reasonCode;
    return outcome;
}

bool UnitOperation::Record(const UnitSerial& serial, UnitOutcome& outcome, UnitReport& report) {
    Step(report, UnitPhase::Record);
    const std::lock_guard lock(storeMutex);
    // The duration is taken under the lock, so it can't interleave with Interrupt's.
    outcome.durationMs = MsSinceStart();
    report.durationMs = outcome.durationMs;
    // Interrupt has already finished this unit's row, so nothing is written again; the report
    // takes the interrupted fault instead.
    if (interrupted) {
        // Interrupt recorded the unit: its report is the interrupted unit's.
        report.recorded = true;
        Fail(report, UnitFaultKind::Interrupted, InterruptedMessage());
        return false;
    }
    // Set under the lock before the store call, so any Interrupt from now on returns none.
    recording = true;
    try {
        InStore([&] { store.Finish(serial.unitId, outcome); });
        report.recorded = true;
        return true;
    } catch (const StoreError& error) {
        // Any failure to record counts as StoreUnusable, and the message says whether the board
        // was written.
        Fail(report, UnitFaultKind::StoreUnusable,
             NotRecordedMessage(serial.serial, outcome.written, error));
        return false;
    }
}

void UnitOperation::MarkReplaced(const IssuedSerial& replaced, const UnitSerial& serial,
                                 UnitReport& report) {
    // Run only calls this after the new unit was recorded without a fault. A store error here sets
    // a fault on the report, but the new unit's row is already recorded.
    Step(report, UnitPhase::Replace);
    const std::lock_guard lock(storeMutex);
    try {
        InStore([&] { store.MarkReplaced(replaced.unitId, serial.unitId); });
        report.replaced = replaced;
    } catch (const StoreError& error) {
        const UnitFault fault = StoreFault(error);
        Fail(report, fault.kind, fault.message);
    }
}

UnitReport UnitOperation::Run() {
    UnitReport report;
    const std::optional<Board> board = ReadBoard(report);
    if (!board) {
        return End(std::move(report));
    }
    std::optional<IssuedSerial> replaced;
    const std::optional<UnitSerial> serial = TakeSerial(*board, report, replaced);
    if (!serial) {
        return End(std::move(report));
    }
    report.serial = serial;
    progress.Took(*serial);
    UnitOutcome outcome = WriteBoard(*board, *serial, report);
    // A unit that failed to write or to record never marks the old unit replaced.
    if (!Record(*serial, outcome, report) || report.fault) {
        return End(std::move(report));
    }
    if (replaced) {
        MarkReplaced(*replaced, *serial, report);
    }
    return End(std::move(report));
}

std::optional<UnitReport> UnitOperation::Interrupt() {
    const std::lock_guard lock(storeMutex);
    // Nothing to do before a serial is taken, once Record has started, or after a first Interrupt.
    if (!taken || recording || interrupted) {
        return std::nullopt;
    }
    interrupted = true;
    UnitReport report;
    report.serial = taken;
    Fail(report, UnitFaultKind::Interrupted, InterruptedMessage());
    UnitOutcome outcome;
    outcome.previousTable = previousTable;
    outcome.reasonCode = report.reasonCode;
    outcome.reason = report.fault->message;
    outcome.durationMs = MsSinceStart();
    report.durationMs = outcome.durationMs;
    // Timed by hand rather than through InStore; the lock is already held.
    const Clock::time_point start = Clock::now();
    try {
        store.Finish(taken->unitId, outcome);
        report.recorded = true;
    } catch (const StoreError& error) {
        // A recording failure goes to `unrecorded`, leaving the interrupted fault as the unit's
        // fault.
        report.unrecorded = UnitFault{UnitFaultKind::StoreUnusable,
                                      NotRecordedMessage(taken->serial, false, error)};
    }
    inStore += Clock::now() - start;
    report.inStore = inStore;
    return report;
}

// Gives the NoDevice reason code with the board unwritten and the device not reported gone.
UnitReport UnitNotOpened(std::string message) {
    UnitReport report;
    report.reasonCode = std::string(ReasonCodeFor(UnitFaultKind::NoDevice, false, false));
    report.fault = UnitFault{UnitFaultKind::NoDevice, std::move(message)};
    return report;
}

}  // namespace production
