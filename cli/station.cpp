#include "cli/station.h"

#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/device_open.h"
#include "cli/log_text.h"
#include "cli/problem_text.h"
#include "cli/station_signals.h"
#include "cli/station_tally.h"
#include "cli/station_view.h"
#include "cli/store_access.h"
#include "cli/unit_hook.h"
#include "cli/unit_thread.h"
#include "cli/unit_view.h"
#include "cli/write_plan.h"
#include "platform/device_lock.h"
#include "programming/device_access.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// Exit status of a station stopped at once by a second SIGINT or SIGTERM while a unit was being
// written: 128 + SIGINT, as a shell reports a program ended by Ctrl-C.
constexpr int kInterruptedExit = 130;

// How often the loop looks at a unit in progress: its phases, as the unit's thread begins them.
constexpr std::chrono::milliseconds kUnitLook{20};

bool IsWrite(production::UnitPhase phase) {
    return phase == production::UnitPhase::Config || phase == production::UnitPhase::Firmware;
}

// Every unit of a station is verified; its serial comes from the pool or the board.
production::UnitPlan StationUnitPlan(const Plan& plan, const WriteRequest& write) {
    production::UnitPlan unit = UnitPlanOf(plan, write);
    unit.verify = true;
    return unit;
}

class StationLoop {
  public:
    StationLoop(const StationRequest& request, const Common& common)
        : request(request),
          common(common),
          view(common.json),
          plan(MakePlan(request.write,
                        Reporter(common.json, common.quiet, common.strict, common.iniEncoding))),
          unitPlan(StationUnitPlan(plan, request.write)),
          store(OpenProductionStore(common.db, production::StoreAccess::Write)),
          session(programming::UnloadPolicy::UnloadAtEnd) {}

    nlohmann::json Run();

  private:
    std::optional<std::string> WaitForBoard();
    void WaitForRemoval(const std::string& key);
    bool RunUnit(const std::string& key);
    production::UnitReport Program(const std::string& key, Clock::time_point started);
    production::UnitReport Watch(production::UnitOperation& operation, UnitThread& thread,
                                 const std::string& key);
    void ShowPhases(const production::UnitProgressView& seen, const std::string& key,
                    std::size_t& shown);
    [[noreturn]] void StopAtOnce(const production::UnitReport& interrupted, const std::string& key);
    void Finish(const std::string& key, const production::UnitReport& report);
    void AnswerSummaryRequest();
    void RunOnUnit(nlohmann::json& event, std::optional<std::int64_t> id);
    bool Stopping() const { return signals.StopRequests() > 0; }
    bool Claim(const std::string& key);

    const StationRequest& request;
    const Common& common;
    StationView view;
    StationSignals signals;
    const Plan plan;
    const production::UnitPlan unitPlan;
    std::unique_ptr<production::Store> store;
    programming::DeviceSession session;
    // The lock of the station's device: with --device, its port's for the whole run; without,
    // the board's it works on, from the moment it picks it until the board is removed.
    platform::DeviceLock held;
    ShiftTally tally;
    std::optional<Failure> lastFailure;
    bool stoppedAtOnce = false;  // no more --on-unit once the station must end now
};

void StationLoop::AnswerSummaryRequest() {
    if (signals.TakeSummaryRequest()) {
        view.Show(tally.Json(), tally.Text());
    }
}

// The key of the first board attached that --device allows; none once a stop is asked.
std::optional<std::string> StationLoop::WaitForBoard() {
    view.Show({{"event", "waiting"}}, "waiting for a board");
    while (!Stopping()) {
        AnswerSummaryRequest();
        for (const std::string& key : programming::ListAttachedDevices(session).keys) {
            if ((common.device.empty() || key == common.device) && Claim(key)) {
                return key;
            }
        }
        signals.Wait(request.poll);
    }
    return std::nullopt;
}

// Takes the board's lock when the station has none of its port's; false when another program
// holds it (that program's board, not this station's).
bool StationLoop::Claim(const std::string& key) {
    if (held.Held()) {
        return true;
    }
    auto lock = programming::TryLockDevice(key, request.write.station);
    if (!lock) {
        throw FailureOf(lock.error());
    }
    if (*lock) {
        held = std::move(**lock);
    }
    return held.Held();
}

void StationLoop::WaitForRemoval(const std::string& key) {
    while (!Stopping()) {
        AnswerSummaryRequest();
        const programming::AttachedDevices attached = programming::ListAttachedDevices(session);
        if (attached.status == 0 && !attached.Lists(key)) {
            view.Show({{"event", "removed"}, {"key", key}}, "board " + key + " removed");
            return;
        }
        signals.Wait(request.poll);
    }
}

// The unit's verdict. Its time in the store (checking the board's serial, taking one, recording
// the unit) shows a slow shared server apart from the device's time.
void StationLoop::Finish(const std::string& key, const production::UnitReport& report) {
    const std::optional<production::UnitFault>& fault = report.fault;
    const std::string serial = report.serial ? report.serial->serial : "";
    const std::optional<std::int64_t> id =
        report.serial ? std::optional(report.serial->unitId) : std::nullopt;
    nlohmann::json event = {
        {"event", "unit"},
        {"key", key},
        {"serial", serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(serial)},
        {"unit", id ? nlohmann::json(*id) : nlohmann::json(nullptr)},
        {"result", fault ? "fail" : "pass"},
        {"reason", fault ? nlohmann::json(report.reasonCode) : nlohmann::json(nullptr)},
        {"duration_ms", report.durationMs},
        {"store_ms", std::chrono::duration<double, std::milli>(report.inStore).count()}};
    if (fault) {
        event["message"] = fault->message;
        event["exit_code"] = static_cast<int>(ExitCodeOf(fault->kind));
        lastFailure = FailureOf(*fault);
    }
    RunOnUnit(event, id);
    std::string text = fault ? Printable(fault->message) : "";
    if (event.contains("on_unit")) {
        text += (text.empty() ? "" : "\n") + std::string("  --on-unit command failed: ") +
                Printable(event["on_unit"].get<std::string>());
    }
    view.Show(event, text);
    view.Verdict(!fault, serial, report.reasonCode, report.durationMs);
    tally.Add(!fault, report.reasonCode, report.durationMs);
}

// The line's command learns of the unit; its failure is told with the unit and noted in the
// unit's row, and never changes the unit's result.
void StationLoop::RunOnUnit(nlohmann::json& event, std::optional<std::int64_t> id) {
    if (request.onUnit.empty() || stoppedAtOnce) {
        return;
    }
    const std::optional<std::string> problem =
        RunUnitHook(request.onUnit,
                    event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!problem) {
        return;
    }
    event["on_unit"] = *problem;
    if (!id) {
        return;
    }
    try {
        store->NoteUnit(*id, "--on-unit command failed: " + *problem);
    } catch (const production::StoreError& error) {
        std::cerr << "morlind-cli: " << Printable(error.what()) << '\n';
    }
}

// The station is stopped at once: the unit's row says so, and the process ends while the
// library may still be writing (a torn EEPROM, as when the board is pulled).
void StationLoop::StopAtOnce(const production::UnitReport& interrupted, const std::string& key) {
    stoppedAtOnce = true;
    int code = kInterruptedExit;
    if (interrupted.unrecorded) {
        std::cerr << "morlind-cli: " << interrupted.unrecorded->message << '\n';
        code = static_cast<int>(ExitCodeOf(interrupted.unrecorded->kind));
    }
    Finish(key, interrupted);
    view.Show(tally.Json(), tally.Text());
    Reporter(common.json, false)
        .Finish(static_cast<ExitCode>(code), "stopped at once: serial " +
                                                 interrupted.serial->serial +
                                                 " interrupted during its write");
    std::cerr.flush();
    std::_Exit(code);
}

// The phases the unit has begun since the last look, each once, in order; its serial's phase
// once it has one (a unit that ends without one never shows it).
void StationLoop::ShowPhases(const production::UnitProgressView& seen, const std::string& key,
                             std::size_t& shown) {
    for (; shown < seen.phases.size(); ++shown) {
        const production::UnitPhase phase = seen.phases[shown].phase;
        nlohmann::json event = {
            {"event", "phase"}, {"key", key}, {"phase", production::PhaseName(phase)}};
        std::string text = std::string(production::PhaseWords(phase));
        if (phase == production::UnitPhase::Serial) {
            if (!seen.serial && !seen.done) {
                return;  // told once it is taken
            }
            if (!seen.serial) {
                continue;
            }
            text = "serial " + seen.serial->serial;
        }
        if (phase != production::UnitPhase::Read) {
            event["serial"] = seen.serial->serial;
        }
        view.Show(event, "  " + text);
    }
}

// Shows the unit's phases and the one in progress, and answers signals, until the unit is done.
production::UnitReport StationLoop::Watch(production::UnitOperation& operation, UnitThread& thread,
                                          const std::string& key) {
    std::size_t phasesShown = 0;
    bool stopTold = false;
    for (;;) {
        const production::UnitProgressView seen = operation.Progress().Look();
        ShowPhases(seen, key, phasesShown);
        if (seen.done) {
            return thread.Report();
        }
        if (signals.StopRequests() > 1) {
            if (const std::optional<production::UnitReport> interrupted = operation.Interrupt()) {
                StopAtOnce(*interrupted, key);
            }
        }
        if (signals.StopRequests() == 1 && !stopTold && seen.serial) {
            stopTold = true;
            view.Show({{"event", "stopping"}, {"key", key}, {"serial", seen.serial->serial}},
                      "stopping once this unit is done; Ctrl-C again stops at once");
        }
        AnswerSummaryRequest();
        if (const auto current = seen.Current(); current && IsWrite(current->phase)) {
            view.Progress(
                std::string(production::PhaseWords(current->phase)),
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - current->at),
                tally.MedianMs());
        }
        signals.Wait(kUnitLook);
    }
}

// The unit on the board `key`, on a thread of its own while the loop shows it.
production::UnitReport StationLoop::Program(const std::string& key, Clock::time_point started) {
    if (const auto opened = programming::OpenHeldDevice(session, held); !opened) {
        return production::UnitNotOpened("device " + key + ": gone before it was read");
    }
    production::UnitOperation operation(*store, unitPlan, {session, key, "device " + key}, started);
    UnitThread thread(operation, [this] { signals.Wake(); });
    return Watch(operation, thread, key);
}

// One unit on the board `key`. False when the station must stop: the store can't be used.
bool StationLoop::RunUnit(const std::string& key) {
    const Clock::time_point started = Clock::now();
    view.Show({{"event", "attached"}, {"key", key}}, "board " + key + " attached");
    const production::UnitReport report = Program(key, started);
    Finish(key, report);
    return !report.fault || ExitCodeOf(report.fault->kind) != ExitCode::StoreUnusable;
}

nlohmann::json StationLoop::Run() {
    if (!common.device.empty()) {
        // A station named for a port keeps it: a second program for it finds it busy.
        auto lock =
            programming::TakeDeviceLock(common.device, Locking(common, request.write.station));
        if (!lock) {
            throw FailureOf(lock.error());
        }
        held = std::move(*lock);
    }
    std::size_t units = 0;
    while (!Stopping() && (request.count == 0 || units < request.count)) {
        const std::optional<std::string> key = WaitForBoard();
        if (!key) {
            break;
        }
        const bool goOn = RunUnit(*key);
        ++units;
        if (!goOn || (request.count != 0 && units >= request.count)) {
            break;
        }
        WaitForRemoval(*key);
        if (common.device.empty()) {
            held.Release();
        }
    }
    view.Show(tally.Json(), tally.Text());
    if (lastFailure) {
        throw *lastFailure;
    }
    return {{"units", tally.Units()}, {"failed", tally.Failed()}};
}

}  // namespace

nlohmann::json Station(const StationRequest& request, const Common& common) {
    StationLoop loop(request, common);
    return loop.Run();
}

}  // namespace cli
