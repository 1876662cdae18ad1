#pragma once

// What a reader of the store (the dashboard) reads besides pools and the log: aggregates the
// database computes and tables a page at a time, never every unit at once. Read-only; each read
// is one declared statement (reader_statements.h), its values parameterised. One reader per
// connection, used from one thread at a time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "production/reader_statements.h"
#include "production/reason_codes.h"
#include "production/sql_connection.h"
#include "production/store_types.h"
#include "production/unit_counts.h"

namespace production {

using sql::SerialRangeEnd;

// A unit without an outcome.
struct OpenUnit {
    std::int64_t id = 0;
    std::string station;
    std::string time;  // allocated, UTC
    std::string kind;
    bool stationMayBeWorking = false;  // in progress; else abandoned
};

// Units of one station, pool, kind, hour ("2026-12-12T20") and result (none yet: nullopt).
struct RecentUnits {
    std::string station;
    std::string poolId;
    std::string kind;
    std::string hour;
    std::optional<std::string> result;
    std::uint64_t units = 0;
    std::uint64_t sinceHourAgo = 0;  // of them, allocated since the time given
};

struct FailureFilter {
    std::string since;                      // UTC, full form
    std::optional<std::string> reasonCode;  // one of kReasonCodes, or kNoReasonCode
    std::optional<std::string> station;
    std::optional<std::string> hour;
};

// Failed units, or units without an outcome, with the same reason code, station and hour.
struct FailureCount {
    std::string reasonCode;
    std::string station;
    std::string hour;
    bool inProgress = false;  // without an outcome, and its station may still be working on it
    std::uint64_t units = 0;
};

class StoreReader {
  public:
    // Reads the store's schema version; throws sql::Failure.
    explicit StoreReader(sql::Connection& db);

    // The store's clock, UTC, full form.
    std::string Now();
    // The units without an outcome allocated from `from` on; those allocated before `hourAgo`
    // are abandoned when their station is no longer known to be working.
    std::vector<OpenUnit> OpenUnitsSince(const std::string& from, const std::string& hourAgo);
    // The units with an outcome allocated from `from` until `to`, per station and hour.
    CountedGroups RecordedByStationHour(const std::string& from, const std::string& to);
    // Pool names by id.
    std::map<std::string, std::string> PoolNames();
    std::vector<RecentUnits> RecentUnitsSince(const std::string& from, const std::string& hourAgo);

    std::vector<LogRow> Latest(std::int64_t count);
    std::vector<FailureCount> FailureCounts(const FailureFilter& filter);
    // The filter's failed and abandoned units, and those still in progress, newest first.
    std::vector<LogRow> FailedUnits(const FailureFilter& filter, std::int64_t rows,
                                    std::int64_t skip);
    // Every row of every unit whose serial starts with `prefix`, by serial, then in order.
    std::vector<LogRow> SerialSearch(const std::string& prefix, std::int64_t rows,
                                     std::int64_t skip);
    std::optional<LogRow> Unit(std::int64_t id);

  private:
    std::vector<LogRow> Units(const std::string& statement, const std::vector<sql::Param>& params);

    sql::Connection& db;
    sql::ReaderStatements statements;
};

}  // namespace production
