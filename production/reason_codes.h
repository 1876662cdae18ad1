#pragma once

// The reason codes of a unit that did not pass, each with its words for people, and the rule
// that chooses one. The log keeps the codes marked `logged` (a closed set, documented with the
// log); the others are told by a station and never reach a row, since the store could not take
// the row when they happen.

#include <array>
#include <cstddef>
#include <string_view>

#include "production/unit_fault.h"

namespace production {

struct ReasonCode {
    const char* code;
    const char* words;  // what happened to the unit, for an operator or a supervisor
    bool logged;
};

inline constexpr ReasonCode kReasons[] = {
    {"verify-mismatch", "a read-back differed from what was written", true},
    {"not-verified", "the library could not read back, and the write was to be verified", true},
    {"library-status", "the device library reported a failure status", true},
    {"device-gone", "the device could not be opened or found during the unit", true},
    {"input-refused", "the unit's table or firmware could not be built", true},
    {"interrupted", "the station stopped before recording the outcome", true},
    {"store", "the production store could not be used; the board was not written", false},
    {"store-unreachable-after-write",
     "the board was written, but the production store could not record it", false},
};

// The code of a unit abandoned without an outcome: its station stopped, or died, before it
// recorded one.
inline constexpr const char* kAbandonedReasonCode = "interrupted";

// The code a failure is grouped by when it has none: a failed unit recorded without one (by a
// version 1 store).
inline constexpr const char* kNoReasonCode = "none";

namespace detail {
constexpr std::size_t LoggedReasonCount() {
    std::size_t count = 0;
    for (const ReasonCode& reason : kReasons) {
        count += reason.logged ? 1 : 0;
    }
    return count;
}
}  // namespace detail

// The codes a unit's row may carry, in the order above.
inline constexpr std::array<const char*, detail::LoggedReasonCount()> kReasonCodes = [] {
    std::array<const char*, detail::LoggedReasonCount()> codes{};
    std::size_t next = 0;
    for (const ReasonCode& reason : kReasons) {
        if (reason.logged) {
            codes[next++] = reason.code;
        }
    }
    return codes;
}();

// The reason code of a unit that ended with `kind`: `boardWritten` when its writes had run (a
// store that fails then leaves a board holding a serial the log lacks), `deviceGone` when the
// board was no longer there during a write, whatever the first failure was.
std::string_view ReasonCodeFor(UnitFaultKind kind, bool boardWritten, bool deviceGone);

// The words for people of a reason code; "" for a text that is none of them.
std::string_view ReasonWords(std::string_view code);

}  // namespace production
