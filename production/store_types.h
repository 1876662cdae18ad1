#pragma once

// The values that go into and come out of the production store.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "production/serial_number.h"

namespace production {

// How a command uses the store.
enum class StoreAccess {
    Create,  // pool create, pool import: the store is created (file and tables) if absent
    Write,   // write: the store must exist; an older schema is upgraded first
    Read,    // log, pool list, pool show: the store must exist; opened read-only, never changed
};

// A serial pool as the user typed it: hexadecimal texts, either case. A serial is the prefix
// followed by a counter running from first to last, zero-padded to the width of last as typed.
struct PoolDefinition {
    std::string name;
    std::string prefix;  // may be empty
    std::string first;
    std::string last;
};

// A pool whose serials come from a list, handed out in its order (pool import). `lines` are
// the list's lines as read, without their line ends; blank lines are skipped.
struct PoolImport {
    std::string name;
    std::string source;  // how messages name the list: a file path or "standard input"
    std::vector<std::string> lines;
};

// A pool and what became of its serials. Counts are of serials handed out by the pool
// (allocated = written + failed + abandoned + inProgress); units that kept their serial (rework)
// are counted apart. `unverified` counts the written units whose writes were not read back.
// `skipped` counts the serials the pool drew for a unit whose row never committed (a station or
// the server stopped in between, a refused duplicate): never given to a device, never handed out
// again. size = allocated + skipped + remaining.
struct PoolStatus {
    std::string name;
    std::string kind;  // "counter" | "list"
    std::string prefix;
    std::string first;  // the first and last serials, prefix included
    std::string last;
    std::string next;  // the serial the next allocation gets; "" when exhausted
    Uint128 size = 0;  // exact, however wide the counter
    Uint128 remaining = 0;
    std::uint64_t allocated = 0;
    std::uint64_t skipped = 0;
    std::uint64_t written = 0;
    std::uint64_t unverified = 0;
    std::uint64_t failed = 0;
    std::uint64_t abandoned = 0;
    std::uint64_t inProgress = 0;
    std::uint64_t reworked = 0;
    std::uint64_t replaced = 0;
};

// A unit recorded in the production log, and the serial it is to be written with.
struct Allocation {
    std::int64_t unitId;
    std::string serial;
};

// Who records a unit: the station's name, the device's key as the library reports it, and the
// tool's version.
struct UnitOrigin {
    std::string station;
    std::string deviceKey;
    std::string toolVersion;
};

// What became of a unit.
struct UnitOutcome {
    bool written = false;
    bool verified = false;       // every write was read back and compared
    std::string reasonCode;      // why it failed (production/reason_codes.h); "" when written
    std::string reason;          // the failure as the front end told it; "" when written
    std::string identity;        // the identity written (production/unit_identity.h)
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
    // "written" | "written, not verified" | "failed" | "abandoned" | "in progress"
    std::string result;
    std::string
        reasonCode;  // one of kReasonCodes (reason_codes.h); "" when written or not recorded
    std::string reason;
    std::optional<std::int64_t> firstMismatch;
    std::optional<std::int64_t> durationMs;  // none until the unit has its outcome
    std::optional<bool> verified;            // none before the outcome, or in a version 1 row
    std::string deviceKey;
    std::string toolVersion;
    std::string finishedAt;
    std::optional<std::int64_t> replacedBy;  // the unit that took this unit's device
};

// Which rows the log returns; both given means both must hold.
struct LogFilter {
    std::optional<std::string> pool;
    std::optional<std::string> since;  // UTC: 2026-12-12, 2026-12-12T20:14, ...:22 or ...:22.123Z
};

// What became of a group of units, counted by one rule wherever units are counted (pools, the
// log's summary, the dashboard): a new unit is written (verified or not), failed, abandoned (no
// outcome, and its station stopped or an hour passed) or in progress; a rework unit is counted
// apart, whatever became of it.
struct UnitCounts {
    std::uint64_t written = 0;
    std::uint64_t failed = 0;
    std::uint64_t abandoned = 0;
    std::uint64_t inProgress = 0;
    std::uint64_t reworked = 0;

    // written / (written + failed + abandoned); none while no new unit has ended.
    std::optional<double> Yield() const {
        const std::uint64_t ended = written + failed + abandoned;
        return ended == 0
                   ? std::nullopt
                   : std::optional(static_cast<double>(written) / static_cast<double>(ended));
    }
    UnitCounts& operator+=(const UnitCounts& other) {
        written += other.written;
        failed += other.failed;
        abandoned += other.abandoned;
        inProgress += other.inProgress;
        reworked += other.reworked;
        return *this;
    }
};

// What the log's summary groups by. A unit's hour is "2026-12-12T20:00"; its reason code is ""
// when it has none (written, in progress, or failed in a version 1 store).
enum class SummaryBy { Station, Pool, Day, Hour, Reason };

// One group of the log's summary; durations are of the units that have an outcome (nearest
// rank).
struct SummaryGroup {
    std::string key;  // "" for units of no pool, or with no reason code
    UnitCounts counts;
    std::optional<std::int64_t> medianMs;
    std::optional<std::int64_t> p95Ms;
};

// A batch of a long log, read a batch at a time: the units after `afterUnit`, at most `most`.
struct LogBatch {
    std::optional<std::int64_t> afterUnit;
    std::optional<std::int64_t> most;
};

// A unit of this store that a device's serial belongs to.
struct IssuedSerial {
    std::int64_t unitId;
    std::string serial;
    std::string pool;
    std::string station;
    std::string time;
};

}  // namespace production
