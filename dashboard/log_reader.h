#pragma once

// What the dashboard reads from the production store, through the store's read-only interface:
// the overview's counts (the hours that are over kept between requests), failures, and tables a
// page at a time. One reader per connection, used from one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "production/read_only_store.h"
#include "production/store_reader.h"
#include "production/store_types.h"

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
using production::kNoReasonCode;
struct FailureGroup {
    std::string reasonCode;
    std::string station;
    std::string hour;
    std::uint64_t units = 0;
};

using production::FailureFilter;

struct Page {
    std::int64_t number = 1;  // from 1
    std::int64_t size = 50;
};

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
    // The times an overview counts from, all UTC.
    struct OverviewTimes {
        std::string hourAgo;
        std::string firstHour;  // the first of the 24 hours shown
        std::string closedTo;   // the start of the first hour that is not closed yet
        std::string today;      // the day, "2026-12-12"
    };
    // The units without an outcome, counted by station and hour: in progress, or abandoned.
    // `openInClosedHours` takes those of the closed hours.
    production::CountedGroups CountOpenUnits(const OverviewTimes& times,
                                             std::set<std::int64_t>& openInClosedHours);
    // The closed hours' counts, counted again when they could have changed.
    const production::CountedGroups& ClosedHourCounts(const OverviewTimes& times,
                                                      std::set<std::int64_t> openInClosedHours);
    // The units of the present hour and of the last 60 minutes, added to `hours` and to the
    // stations' and pools' last hour.
    void CountRecentUnits(const OverviewTimes& times, production::CountedGroups& hours,
                          std::map<std::string, StationCounts>& stations,
                          std::map<std::string, std::uint64_t>& poolLastHour);

    production::ReadOnlyStore opened;
    production::StoreReader& reader;
    std::optional<ClosedHours> closed;
};

}  // namespace dashboard
