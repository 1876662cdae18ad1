#include "cli/station.h"

#include <fmt/format.h>
#include <pthread.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/device_open.h"
#include "cli/log_text.h"
#include "cli/problem_text.h"
#include "cli/station_signals.h"
#include "cli/station_tally.h"
#include "cli/station_view.h"
#include "cli/store_access.h"
#include "cli/unit_hook.h"
#include "cli/unit_write.h"
#include "cli/write_plan.h"
#include "platform/device_lock.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// Exit status of a station stopped at once by a second SIGINT or SIGTERM while a unit was being
// written: 128 + SIGINT, as a shell reports a program ended by Ctrl-C.
constexpr int kInterruptedExit = 130;

std::int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What `work` returns, adding the time it took to `spent`.
template <typename Work>
auto Timed(Clock::duration& spent, Work&& work) {
    struct Adder {
        Clock::duration& spent;
        Clock::time_point start = Clock::now();
        ~Adder() { spent += Clock::now() - start; }
    } adder{spent};
    return work();
}

// The device writes of one unit, run beside the station's loop so that the loop stays free to
// show progress and to answer signals while the library works.
class UnitWriter {
  public:
    UnitWriter(const StationSignals& signals) : signals(signals) {}
    ~UnitWriter() {
        if (worker.joinable()) {
            worker.join();
        }
    }

    void Start(std::function<UnitWrites(const StepNotice&)> work) {
        // The worker takes no signal: they all reach the loop.
        sigset_t blocked;
        sigset_t previous;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        worker = std::thread([this, work = std::move(work)] {
            UnitWrites done = work([this](programming::Eeprom eeprom) {
                const std::lock_guard lock(mutex);
                phases.push_back(eeprom);
                signals.Wake();
            });
            const std::lock_guard lock(mutex);
            result = std::move(done);
            signals.Wake();
        });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    // The EEPROMs whose writes began, in order; a write can begin and end between two looks.
    std::vector<programming::Eeprom> Phases() const {
        const std::lock_guard lock(mutex);
        return phases;
    }

    // The writes' result once they are done.
    std::optional<UnitWrites> Result() {
        const std::lock_guard lock(mutex);
        if (result && worker.joinable()) {
            worker.join();
        }
        return result;
    }

  private:
    const StationSignals& signals;
    mutable std::mutex mutex;
    std::vector<programming::Eeprom> phases;
    std::optional<UnitWrites> result;
    std::thread worker;
};

// A unit's reason: the log's reason code; for a store that could not be used, whether the
// board had been written by then (its serial is on the board, but not in the log).
std::string StationReason(const Failure& failure, bool boardWritten) {
    if (failure.Code() != ExitCode::StoreUnusable) {
        return ReasonCode(failure);
    }
    return boardWritten ? "store-unreachable-after-write" : "store";
}

std::string PhaseText(programming::Eeprom eeprom) {
    return eeprom == programming::Eeprom::Config ? "writing the configuration"
                                                 : "writing the firmware";
}

class StationLoop {
  public:
    StationLoop(const StationRequest& request, const Common& common)
        : request(request),
          common(common),
          view(common.json),
          plan(MakePlan(request.write,
                        Reporter(common.json, common.quiet, common.strict, common.iniEncoding))),
          store(OpenProductionStore(common.db, production::StoreAccess::Write)),
          session(programming::UnloadPolicy::UnloadAtEnd) {}

    nlohmann::json Run();

  private:
    std::optional<std::string> WaitForBoard();
    void WaitForRemoval(const std::string& key);
    bool RunUnit(const std::string& key);
    UnitWrites WriteBoard(const DeviceLabel& label, const SeatedBoard& board,
                          const production::Allocation& unit, Clock::time_point started);
    void Interrupt(const production::Allocation& unit, const DeviceLabel& label,
                   const SeatedBoard& board, Clock::time_point started);
    void Finish(const std::string& key, const std::string& serial, std::optional<std::int64_t> id,
                const std::optional<Failure>& failure, const std::string& reason,
                std::int64_t durationMs);
    void AnswerSummaryRequest();
    void RunOnUnit(nlohmann::json& event, std::optional<std::int64_t> id);
    bool Stopping() const { return signals.StopRequests() > 0; }
    bool Claim(const std::string& key);

    const StationRequest& request;
    const Common& common;
    StationView view;
    StationSignals signals;
    const Plan plan;
    std::unique_ptr<production::Store> store;
    programming::DeviceSession session;
    // The lock of the station's device: with --device, its port's for the whole run; without,
    // the board's it works on, from the moment it picks it until the board is removed.
    platform::DeviceLock held;
    ShiftTally tally;
    std::optional<Failure> lastFailure;
    bool stoppedAtOnce = false;  // no more --on-unit once the station must end now
    // The unit's time in the store (checking the board's serial, taking one, recording the
    // unit): a slow shared server shows here, apart from the device's time.
    Clock::duration unitInStore{};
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
        session.Open();
        for (const device::Device& attached : session.Found().devices) {
            if ((common.device.empty() || attached.Key() == common.device) &&
                Claim(attached.Key())) {
                return attached.Key();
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
    auto lock = platform::LockDevice(key, request.write.station);
    if (!lock && lock.error().kind != platform::ProblemKind::DeviceBusy) {
        throw FailureOf(lock.error());
    }
    if (lock) {
        held = std::move(*lock);
    }
    return static_cast<bool>(lock);
}

void StationLoop::WaitForRemoval(const std::string& key) {
    while (!Stopping()) {
        AnswerSummaryRequest();
        session.Open();
        const device::OpenedDevices& found = session.Found();
        if (found.status == 0 && !found.Find(key)) {
            view.Show({{"event", "removed"}, {"key", key}}, "board " + key + " removed");
            return;
        }
        signals.Wait(request.poll);
    }
}

void StationLoop::Finish(const std::string& key, const std::string& serial,
                         std::optional<std::int64_t> id, const std::optional<Failure>& failure,
                         const std::string& reason, std::int64_t durationMs) {
    nlohmann::json event = {
        {"event", "unit"},
        {"key", key},
        {"serial", serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(serial)},
        {"unit", id ? nlohmann::json(*id) : nlohmann::json(nullptr)},
        {"result", failure ? "fail" : "pass"},
        {"reason", failure ? nlohmann::json(reason) : nlohmann::json(nullptr)},
        {"duration_ms", durationMs},
        {"store_ms", std::chrono::duration<double, std::milli>(unitInStore).count()}};
    if (failure) {
        event["message"] = failure->what();
        event["exit_code"] = static_cast<int>(failure->Code());
        lastFailure = failure;
    }
    RunOnUnit(event, id);
    std::string text = failure ? Printable(failure->what()) : "";
    if (event.contains("on_unit")) {
        text += (text.empty() ? "" : "\n") + std::string("  --on-unit command failed: ") +
                Printable(event["on_unit"].get<std::string>());
    }
    view.Show(event, text);
    view.Verdict(!failure, serial, reason, durationMs);
    tally.Add(!failure, reason, durationMs);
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
void StationLoop::Interrupt(const production::Allocation& unit, const DeviceLabel& label,
                            const SeatedBoard& board, Clock::time_point started) {
    production::UnitOutcome outcome;
    outcome.previousTable = board.previousTable;
    stoppedAtOnce = true;
    outcome.reasonCode = "interrupted";
    outcome.reason = label.name + ": the station was stopped during the write";
    outcome.durationMs = MsSince(started);
    int code = kInterruptedExit;
    try {
        Timed(unitInStore, [&] { RecordUnit(*store, unit, outcome); });
    } catch (const Failure& failure) {
        std::cerr << "morlind-cli: " << failure.what() << '\n';
        code = static_cast<int>(failure.Code());
    }
    Finish(label.key, unit.serial, unit.unitId, Failure(ExitCode::LibraryFailed, outcome.reason),
           "interrupted", outcome.durationMs);
    view.Show(tally.Json(), tally.Text());
    Reporter(common.json, false)
        .Finish(static_cast<ExitCode>(code),
                "stopped at once: serial " + unit.serial + " interrupted during its write");
    std::cerr.flush();
    std::_Exit(code);
}

UnitWrites StationLoop::WriteBoard(const DeviceLabel& label, const SeatedBoard& board,
                                   const production::Allocation& unit, Clock::time_point started) {
    UnitWriter writer(signals);
    const Reporter silent(false, true);
    writer.Start([&](const StepNotice& onStep) {
        return WriteUnitDevice(session, label, plan, board, unit, true, silent, onStep);
    });
    std::optional<programming::Eeprom> shown;
    std::size_t phasesShown = 0;
    bool stopTold = false;
    Clock::time_point phaseStarted = Clock::now();
    for (;;) {
        std::optional<UnitWrites> done = writer.Result();
        for (const std::vector<programming::Eeprom> phases = writer.Phases();
             phasesShown < phases.size(); ++phasesShown) {
            shown = phases[phasesShown];
            phaseStarted = Clock::now();
            view.Show({{"event", "phase"},
                       {"key", label.key},
                       {"phase", programming::EepromName(*shown)},
                       {"serial", unit.serial}},
                      "  " + PhaseText(*shown));
        }
        if (done) {
            return *done;
        }
        if (signals.StopRequests() > 1) {
            Interrupt(unit, label, board, started);
        }
        if (signals.StopRequests() == 1 && !stopTold) {
            stopTold = true;
            view.Show({{"event", "stopping"}, {"key", label.key}, {"serial", unit.serial}},
                      "stopping once this unit is done; Ctrl-C again stops at once");
        }
        AnswerSummaryRequest();
        if (shown) {
            view.Progress(
                PhaseText(*shown),
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - phaseStarted),
                tally.MedianMs());
        }
        signals.Wait(std::chrono::milliseconds(100));
    }
}

// One unit on the board `key`. False when the station must stop: the store can't be used.
bool StationLoop::RunUnit(const std::string& key) {
    const Clock::time_point started = Clock::now();
    view.Show({{"event", "attached"}, {"key", key}}, "board " + key + " attached");
    std::string serial;
    std::optional<std::int64_t> unitId;
    bool boardWritten = false;
    unitInStore = {};
    try {
        if (const auto opened = session.OpenKeyed(key); !opened) {
            throw Failure(ExitCode::NoDevice, "device " + key + ": gone before it was read");
        }
        const DeviceLabel label = LabelOf(session, "device " + key);
        view.Show({{"event", "phase"}, {"key", key}, {"phase", "read"}}, "  reading its table");
        const SeatedBoard board = ReadBoard(session, label);
        const Reporter silent(false, true);
        const production::UnitOrigin origin{request.write.station, label.key, ToolVersion()};
        const production::Allocation unit = Timed(unitInStore, [&] {
            if (!request.write.keepSerial) {
                CheckNotSerialized(*store, board, label, request.write);
            }
            return TakeSerial(*store, board, label, request.write, origin, silent);
        });
        serial = unit.serial;
        unitId = unit.unitId;
        view.Show({{"event", "phase"}, {"key", key}, {"phase", "serial"}, {"serial", serial}},
                  "  serial " + serial);
        UnitWrites writes = WriteBoard(label, board, unit, started);
        boardWritten = true;
        view.Show({{"event", "phase"}, {"key", key}, {"phase", "record"}, {"serial", serial}},
                  "  recording the unit");
        writes.outcome.durationMs = MsSince(started);
        Timed(unitInStore, [&] { RecordUnit(*store, unit, writes.outcome); });
        Finish(key, serial, unitId, writes.failure, writes.outcome.reasonCode,
               writes.outcome.durationMs);
        return true;
    } catch (const Failure& failure) {
        const bool storeFailed = failure.Code() == ExitCode::StoreUnusable;
        Finish(key, serial, unitId, failure, StationReason(failure, boardWritten),
               MsSince(started));
        return !storeFailed;
    }
}

nlohmann::json StationLoop::Run() {
    if (!common.device.empty()) {
        // A station named for a port keeps it: a second program for it finds it busy.
        auto lock =
            platform::LockDevice(common.device, request.write.station, Locking(common).wait);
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
