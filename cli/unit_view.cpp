/*
 * Runs one production unit for `write` through a production::UnitOperation on a UnitThread, and
 * turns what it reports into reporter events, a JSON result and an exit code. WriteUnit opens the
 * store, read-only for a dry run, builds the unit's plan, opens and locks the device and starts
 * the operation on its thread. Follow then polls the operation's progress on this thread until it
 * is done, telling the serial and each write as they appear. Conclude reads the thread's final
 * report and either throws the unit's failure or returns its serial and unit. ExitCodeOf and
 * FailureOf map a unit's fault kind to the command's exit code.
 */
#include "cli/unit_view.h"

#include <chrono>

#include "cli/device_open.h"
#include "cli/store_access.h"
#include "cli/unit_thread.h"
#include "platform/system.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// --dry-run: the serial the unit would get, without taking it.
nlohmann::json DryRun(production::Store& store, const Plan& plan, const WriteRequest& request,
                      const Reporter& reporter) {
    // With --keep-serial there is no pool serial to show, so the table is shown without one and
    // the store is not read.
    if (request.keepSerial) {
        TellPlan(plan, TableOf(plan, std::nullopt), reporter);
        reporter.Show({{"event", "serial"}, {"kept", true}},
                      "serial: the one the device holds (left empty above)");
        return {{"dry_run", true}};
    }
    // The store is open for reading only, so the pool's next serial is looked at and not taken; a
    // second dry run shows the same one.
    const production::PoolStatus pool =
        WithStore([&] { return store.ShowPool(*request.serialFrom); });
    // An empty next serial is read as an exhausted pool and ends the dry run with StoreUnusable.
    if (pool.next.empty()) {
        throw Failure(ExitCode::StoreUnusable, "pool \"" + pool.name + "\" is exhausted");
    }
    TellPlan(plan, TableOf(plan, pool.next), reporter);
    reporter.Show(
        {{"event", "serial"}, {"serial", pool.next}, {"pool", pool.name}},
        "serial: " + pool.next + ", the next of pool " + pool.name + " (not taken by a dry run)");
    return {{"dry_run", true}, {"serial", pool.next}};
}

// A kept serial comes from no pool, so its event carries kept:true in place of the pool's name.
void TellSerial(const production::UnitSerial& taken, const Reporter& reporter) {
    if (taken.kept) {
        reporter.Tell(
            {{"event", "serial"}, {"serial", taken.serial}, {"kept", true}, {"unit", taken.unitId}},
            "serial " + taken.serial + " kept");
        return;
    }
    reporter.Tell({{"event", "serial"},
                   {"serial", taken.serial},
                   {"pool", taken.pool},
                   {"unit", taken.unitId}},
                  "serial " + taken.serial + " from pool " + taken.pool);
}

// Tells what the unit did as it happens: its serial once taken, each write once done.
void Follow(const production::UnitProgress& progress, const DeviceLabel& device, bool verify,
            const Reporter& reporter) {
    // The view starts default-constructed, and its change count is passed back to each
    // AwaitChange, which waits at most one second; the loop ends once a view reports done.
    production::UnitProgressView seen;
    bool serialTold = false;
    // Writes from index writesTold onward are the ones not yet told, so a write that is still
    // listed in later views is told once.
    std::size_t writesTold = 0;
    std::optional<Failure> first;
    while (!seen.done) {
        seen = progress.AwaitChange(seen.changes, std::chrono::seconds(1));
        // Every later view still carries the serial, and serialTold keeps it from being told
        // again.
        if (seen.serial && !serialTold) {
            serialTold = true;
            TellSerial(*seen.serial, reporter);
        }
        for (; writesTold < seen.writes.size(); ++writesTold) {
            TellWrite(seen.writes[writesTold], device, verify, reporter, first);
        }
    }
}

nlohmann::json Conclude(const production::UnitReport& report, const Reporter& reporter) {
    if (report.fault) {
        const Failure failure = FailureOf(*report.fault);
        // A unit whose writes failed is in the log: the result names it.
        const bool writesFailed = report.recorded && report.serial &&
                                  report.steps.back().phase != production::UnitPhase::Replace;
        // A fault is thrown with the serial and unit only when the row was recorded, a serial was
        // taken and the last step was not in the Replace phase; a fault in Replace is thrown bare.
        if (writesFailed) {
            throw failure.WithResult(
                {{"serial", report.serial->serial}, {"unit", report.serial->unitId}});
        }
        throw failure;
    }
    // A unit that ended with no fault must carry its serial, since it is dereferenced here without
    // a check.
    const production::UnitSerial& unit = *report.serial;
    // The replaced event is told only after a unit with no fault, and names the old unit and the
    // new one.
    if (report.replaced) {
        const production::IssuedSerial& replaced = *report.replaced;
        reporter.Tell({{"event", "replaced"},
                       {"unit", replaced.unitId},
                       {"serial", replaced.serial},
                       {"by_unit", unit.unitId}},
                      "unit " + std::to_string(replaced.unitId) + " (serial " + replaced.serial +
                          ") marked replaced by unit " + std::to_string(unit.unitId));
    }
    return {{"serial", unit.serial}, {"unit", unit.unitId}, {"verified", report.verified}};
}

}  // namespace

ExitCode ExitCodeOf(production::UnitFaultKind kind) {
    using production::UnitFaultKind;
    // Interrupted shares LibraryFailed's exit code. StoreUnusable breaks to the return below,
    // which also covers any value the switch does not list.
    switch (kind) {
        case UnitFaultKind::InputRefused:
            return ExitCode::InputRefused;
        case UnitFaultKind::NoDevice:
            return ExitCode::NoDevice;
        case UnitFaultKind::LibraryFailed:
        case UnitFaultKind::Interrupted:
            return ExitCode::LibraryFailed;
        case UnitFaultKind::Differs:
            return ExitCode::VerifyDiffers;
        case UnitFaultKind::NotVerified:
            return ExitCode::NotVerified;
        case UnitFaultKind::StoreUnusable:
            break;
    }
    return ExitCode::StoreUnusable;
}

Failure FailureOf(const production::UnitFault& fault) {
    return Failure(ExitCodeOf(fault.kind), fault.message);
}

production::UnitPlan UnitPlanOf(const Plan& plan, const WriteRequest& request) {
    production::UnitPlan unit;
    // plan.config is dereferenced, so a unit's plan must carry a configuration.
    unit.configuration = *plan.config;  // a unit's serial goes into a configuration
    unit.image = plan.image;
    unit.pool = request.serialFrom;
    unit.keepSerial = request.keepSerial;
    unit.newSerial = request.newSerial;
    unit.verify = request.verify;
    // An empty --station falls back to the host name, so every unit names a station.
    unit.station = request.station.empty() ? platform::HostName() : request.station;
    unit.toolVersion = ToolVersion();
    return unit;
}

nlohmann::json WriteUnit(const Plan& plan, const WriteRequest& request, const Common& common,
                         const Reporter& reporter) {
    // Only a dry run opens the store read-only, and it returns before any device is opened.
    const auto store = OpenProductionStore(
        common.db, request.dryRun ? production::StoreAccess::Read : production::StoreAccess::Write);
    if (request.dryRun) {
        return DryRun(*store, plan, request, reporter);
    }
    const production::UnitPlan unitPlan = UnitPlanOf(plan, request);
    const Clock::time_point started = Clock::now();
    const OpenedDevice device = OpenDevice(common.device, Locking(common, unitPlan.station));
    production::UnitOperation operation(
        *store, unitPlan, {*device.session, device.label.key, device.label.name}, started);
    // The operation runs on the UnitThread while Follow runs here, and the report is read only
    // after Follow has seen the progress marked done.
    UnitThread thread(operation, [] {});
    Follow(operation.Progress(), device.label, request.verify, reporter);
    return Conclude(thread.Report(), reporter);
}

}  // namespace cli
