#pragma once

// A production unit, as one operation: read the board seated in an opened device, check its
// serial against the store (a board that holds a serial this store wrote is a unit already),
// take its serial (the pool's next, the board's own for rework, or a fresh one with the unit it
// was marked replaced), seal the table with it, write and verify, record the outcome, and mark
// the old unit replaced. It returns a UnitReport with the reason code of a unit that did not
// pass; it prints nothing and asks nothing.
//
// Its order keeps the log whole: no serial is taken from a board that can't be read; a serial
// taken is never handed out again, and its unit is recorded (failed, or abandoned by a station
// that dies before the outcome); the outcome is recorded before the unit counts as done.
//
// Run may go on a thread of its own while the front end looks at Progress(); Interrupt, from
// another thread, records the unit as interrupted when a station must stop at once.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "production/store.h"
#include "production/unit_progress.h"
#include "production/unit_report.h"
#include "programming/device_session.h"

namespace production {

// What every unit of a run is to be.
struct UnitPlan {
    config::Configuration configuration;  // loaded with its serial to come
    std::optional<std::vector<std::uint8_t>> image;
    std::optional<std::string> pool;  // serials from this pool; with keepSerial, the pool the
                                      // board's serial must have come from
    bool keepSerial = false;          // the board keeps its serial (rework)
    bool newSerial = false;           // a board that is a unit already gets a fresh serial
    bool verify = true;               // each write read back and compared
    std::string station;
    std::string toolVersion;
};

// The opened device a unit works on: its key as the library reports it, and its name in
// messages ("device 1-2").
struct UnitDevice {
    const programming::DeviceSession& session;
    std::string key;
    std::string name;
};

class UnitOperation {
  public:
    using Clock = std::chrono::steady_clock;

    // The unit's duration counts from `started` (when its device was being opened).
    UnitOperation(Store& store, const UnitPlan& plan, UnitDevice device, Clock::time_point started);

    UnitReport Run();

    const UnitProgress& Progress() const { return progress; }

    // Records the unit as interrupted and returns its report, while Run may still be writing
    // (the board is then torn, as when it is pulled). None when there is nothing to interrupt:
    // no serial taken yet, or the outcome being recorded already.
    std::optional<UnitReport> Interrupt();

  private:
    struct Board {
        std::string previousTable;  // hexadecimal
        std::string serial;         // "" when its table holds no serial
        std::string state;          // what its table is, for messages
    };

    std::optional<Board> ReadBoard(UnitReport& report);
    std::optional<UnitSerial> TakeSerial(const Board& board, UnitReport& report,
                                         std::optional<IssuedSerial>& replaced);
    UnitOutcome WriteBoard(const Board& board, const UnitSerial& serial, UnitReport& report);
    bool Record(const UnitSerial& serial, UnitOutcome& outcome, UnitReport& report);
    void MarkReplaced(const IssuedSerial& replaced, const UnitSerial& serial, UnitReport& report);

    // Runs `work` on the store, its time counted as the unit's time in the store.
    template <typename Work>
    auto InStore(Work&& work);
    void Step(UnitReport& report, UnitPhase phase);
    UnitReport End(UnitReport report);
    void Fail(UnitReport& report, UnitFaultKind kind, std::string message, bool deviceGone = false);
    std::int64_t MsSinceStart() const;
    std::string InterruptedMessage() const;

    Store& store;
    const UnitPlan& plan;
    UnitDevice device;
    Clock::time_point started;
    UnitProgress progress;
    Clock::time_point stepStarted;

    // What Interrupt needs of the unit in progress, and the store's one user at a time.
    std::mutex storeMutex;
    std::optional<UnitSerial> taken;
    std::string previousTable;
    std::chrono::nanoseconds inStore{0};
    bool recording = false;
    bool interrupted = false;
};

// The report of a unit whose board went before it could be read (no serial taken, no row).
UnitReport UnitNotOpened(std::string message);

}  // namespace production
