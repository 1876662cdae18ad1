#pragma once

// How far a unit has got, for a front end that shows it while the unit runs on another thread:
// the unit's operation updates it, the front end looks at it (or waits for it to change).
// Every look returns all that happened so far, so a step that begins and ends between two looks
// is still seen.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "production/unit_report.h"

namespace production {

struct PhaseStart {
    UnitPhase phase = UnitPhase::Read;
    std::chrono::steady_clock::time_point at;
};

struct UnitProgressView {
    std::vector<PhaseStart> phases;  // each phase begun, in order
    std::optional<UnitSerial> serial;
    std::vector<programming::StepReport> writes;  // each write done, in order
    bool done = false;
    std::uint64_t changes = 0;  // grows with every change

    // The phase in progress; none before the first and once the unit is done.
    std::optional<PhaseStart> Current() const {
        if (done || phases.empty()) {
            return std::nullopt;
        }
        return phases.back();
    }
};

class UnitProgress {
  public:
    UnitProgressView Look() const;
    // Returns once the progress differs from the look that saw `changes`, or after `most`.
    UnitProgressView AwaitChange(std::uint64_t changes, std::chrono::milliseconds most) const;

    // The unit's operation tells what it does.
    void Begin(UnitPhase phase);
    void Took(const UnitSerial& serial);
    void Wrote(const programming::StepReport& write);
    void End();

  private:
    template <typename Change>
    void Update(Change change);

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    UnitProgressView view;
};

}  // namespace production
