#pragma once

// What the dashboard reads from the production store: aggregates computed by the database,
// tables a page at a time, never every unit at once. Read-only; every query is parameterised.
// One reader per connection, used from one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "production/read_only_store.h"
#include "production/store_types.h"
#include "production/unit_counts.h"

namespace dashboard {

// Units of one station in one hour ("2026-12-12T20"), by what became of them.
struct HourCounts {
    std::string station;
    std::string hour;
    production::UnitCounts units;
};

struct StationCounts {
    std::string station;
    std::uint64_t lastHour = 0;    // units recorded in the last 60 minutes
    production::UnitCounts today;  // since 00:00 UTC
};

struct PoolUse {
    production::PoolStatus status;
    std::uint64_t lastHour = 0;  // serials handed out in the last 60 minutes
};

struct Overview {
    std::string now;  // the store's clock, UTC
    std::vector<PoolUse> pools;
    std::vector<StationCounts> stations;
    std::vector<HourCounts> hours;  // the last 24 hours, the current one included
};

// Failed and abandoned units with the same reason code, station and hour. An abandoned unit's
// code is "interrupted"; kNoReasonCode stands for a failed unit recorded without a code (by a
// version 1 store).
inline constexpr const char* kNoReasonCode = "none";
struct FailureGroup {
    std::string reasonCode;
    std::string station;
    std::string hour;
    std::uint64_t units = 0;
};

struct FailureFilter {
    std::string since;                      // UTC, full form
    std::optional<std::string> reasonCode;  // one of production::kReasonCodes, or kNoReasonCode
    std::optional<std::string> station;
    std::optional<std::string> hour;
};

struct Page {
    std::int64_t number = 1;  // from 1
    std::int64_t size = 50;
};

// A serial search's units, over production::kLogRowsFrom: a range of the index on serials, from
// the digits given ($1) to SerialRangeEnd of them ($2).
inline constexpr const char* kSerialRangeSql = "u.serial >= $1 AND u.serial < $2";
// Serials are upper-case hexadecimal digits, all of which sort before 'G' (in byte order and in
// the collations of every locale): every serial that starts with `prefix` sorts from `prefix`
// up to, not including, `prefix` followed by 'G'.
std::string SerialRangeEnd(const std::string& prefix);

class LogReader {
  public:
    explicit LogReader(production::ReadOnlyStore store);

    // The store's clock, UTC, full form.
    std::string Now();
    Overview ReadOverview();
    std::vector<production::LogRow> Latest(std::int64_t count);
    std::vector<FailureGroup> Failures(const FailureFilter& filter, std::int64_t most);
    std::vector<production::LogRow> FailedUnits(const FailureFilter& filter, const Page& page);
    // Every row of every unit whose serial starts with `prefix`, by serial, then in order.
    std::vector<production::LogRow> SerialSearch(const std::string& prefix, const Page& page);
    std::optional<production::LogRow> Unit(std::int64_t id);
    // The log as `morlind-cli log` gives it, `batch` rows at a time in the order the units were
    // recorded, while `take` returns true.
    void ForEachLogRow(const production::LogFilter& filter, std::int64_t batch,
                       const std::function<bool(const production::LogRow&)>& take);
    std::vector<production::PoolStatus> Pools();

  private:
    // The finished units of the hours from `from` to `to` (hour starts, UTC), counted by
    // station and hour, and the units of those hours that had no outcome when they were counted.
    struct ClosedHours {
        std::string from;
        std::string to;
        std::set<std::int64_t> open;
        production::CountedGroups counts;  // by station and hour
    };
    void CountClosedHours(const std::string& from, const std::string& to,
                          std::set<std::int64_t> open);

    std::vector<production::LogRow> Units(const std::string& where,
                                          const std::vector<production::sql::Param>& params);
    // The failed units and those without an outcome that the filter takes, as SQL over
    // production::kLogRowsFrom with the filter's values as $1 to $4.
    std::string FailureWhere() const;

    production::ReadOnlyStore opened;
    production::sql::Connection& db;
    int version;  // of the store's schema
    std::optional<ClosedHours> closed;
};

}  // namespace dashboard
