#pragma once

// The values that go into and come out of the production store.

#include <cstdint>
#include <optional>
#include <string>

namespace production {

// A serial pool as the user typed it: hexadecimal texts, either case. A serial is the prefix
// followed by a counter running from first to last, zero-padded to the width of last as typed.
struct PoolDefinition {
    std::string name;
    std::string prefix;  // may be empty
    std::string first;
    std::string last;
};

// A pool and what became of its serials. Counts are of serials handed out by the pool
// (allocated = written + failed + abandoned + inProgress); units that kept their serial (rework)
// are counted apart.
struct PoolStatus {
    std::string name;
    std::string prefix;
    std::string first;  // the first and last serials, prefix included
    std::string last;
    std::string next;         // the serial the next allocation gets; "" when exhausted
    std::uint64_t remaining;  // saturates at the largest 64-bit number for very wide pools
    std::uint64_t allocated;
    std::uint64_t written;
    std::uint64_t failed;
    std::uint64_t abandoned;
    std::uint64_t inProgress;
    std::uint64_t reworked;
};

// A unit recorded in the production log, and the serial it is to be written with.
struct Allocation {
    std::int64_t unitId;
    std::string serial;
};

// What became of a unit.
struct UnitOutcome {
    bool written = false;
    std::string reason;          // why it failed; "" when written
    std::string identity;        // the identity written, as the front end renders it
    std::string firmwareSha256;  // hexadecimal digest of the firmware image; "" for none
    std::string previousTable;   // the device's table before the write, hexadecimal; "" if unread
    std::optional<std::int64_t> firstMismatch;  // offset of the first byte that did not verify
    std::int64_t durationMs = 0;
};

// One row of the production log: one unit.
struct LogRow {
    std::int64_t unitId;
    std::string time;  // when the serial was allocated, UTC: "2026-12-12T20:14:22.123Z"
    std::string station;
    std::string pool;  // "" for a kept serial recorded without a pool
    std::string serial;
    std::string kind;  // "new" | "rework"
    std::string identity;
    std::string firmwareSha256;
    std::string previousTable;
    std::string result;  // "written" | "failed" | "abandoned" | "in progress"
    std::string reason;
    std::optional<std::int64_t> firstMismatch;
    std::optional<std::int64_t> durationMs;  // none until the unit has its outcome
};

// Which rows the log returns; both given means both must hold.
struct LogFilter {
    std::optional<std::string> pool;
    std::optional<std::string> since;  // UTC: 2026-12-12, 2026-12-12T20:14, ...:22 or ...:22.123Z
};

}  // namespace production
