#pragma once

// What a production unit did (production/unit_operation.h): the serial it took, each of its
// steps with its time, the writes as the device reported them, and why it did not pass, with
// the reason code chosen for it. Front ends render it and decide nothing from it but their own
// codes and words.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "production/store_types.h"
#include "production/unit_fault.h"
#include "programming/download.h"

namespace production {

// A unit's steps, in their order; a unit that stops early has begun only the first ones.
enum class UnitPhase {
    Read,      // the board's table, to learn the serial it holds
    Serial,    // the store: the board checked, its serial taken
    Config,    // the configuration EEPROM written (and read back)
    Firmware,  // the firmware EEPROM written (and read back)
    Record,    // the store: the outcome recorded
    Replace,   // the store: the unit the board was marked replaced
};

namespace detail {
struct PhaseText {
    std::string_view name;
    std::string_view words;
};

// Each phase's name and words, in the order of UnitPhase.
inline constexpr PhaseText kPhaseTexts[] = {
    {"read", "reading its table"},           {"serial", "taking its serial"},
    {"config", "writing the configuration"}, {"firmware", "writing the firmware"},
    {"record", "recording the unit"},        {"replace", "marking the board's old unit replaced"},
};
static_assert(std::size(kPhaseTexts) == static_cast<std::size_t>(UnitPhase::Replace) + 1);
}  // namespace detail

// "read", "serial", "config", "firmware", "record", "replace": the phase as scripts name it.
constexpr std::string_view PhaseName(UnitPhase phase) {
    return detail::kPhaseTexts[static_cast<std::size_t>(phase)].name;
}

// The phase in words for the person at the station ("writing the firmware").
constexpr std::string_view PhaseWords(UnitPhase phase) {
    return detail::kPhaseTexts[static_cast<std::size_t>(phase)].words;
}

// The serial a unit took.
struct UnitSerial {
    std::string serial;
    std::int64_t unitId = 0;
    std::string pool;   // the pool it came from, or that a kept serial was checked against
    bool kept = false;  // the board's own serial (rework)
};

struct UnitStepTime {
    UnitPhase phase = UnitPhase::Read;
    std::chrono::nanoseconds took{0};
};

struct UnitReport {
    std::optional<UnitSerial> serial;      // none when the unit ended before it took one
    std::optional<IssuedSerial> replaced;  // the unit the board was, marked replaced by this one
    std::vector<UnitStepTime> steps;       // each step begun, with its time
    std::vector<programming::StepReport> writes;
    std::optional<UnitFault> fault;  // none when the unit passed
    std::string reasonCode;          // production/reason_codes.h; "" when the unit passed
    // The unit is interrupted and the store could not take its row either.
    std::optional<UnitFault> unrecorded;
    bool boardWritten = false;            // its writes ran: the board may hold its serial now
    bool written = false;                 // every write was kept
    bool verified = false;                // every write was read back and matched
    bool recorded = false;                // its outcome is in the log
    std::int64_t durationMs = 0;          // from the device's opening to the outcome
    std::chrono::nanoseconds inStore{0};  // checking the board, taking a serial, recording

    bool Passed() const { return !fault; }
};

}  // namespace production
