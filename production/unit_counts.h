#pragma once

// Units counted by the database, by one rule (UnitCounts) for every reader: the log's summary
// and the dashboard's tables. Counts are grouped by SQL expressions over the units `u` and
// their pools `p` (production::kLogRowsFrom), of the units a WHERE clause takes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "production/sql_connection.h"
#include "production/store_statements.h"
#include "production/store_types.h"

namespace production {

// A unit's share of the counts: `units` units of one kind ("new" or "rework") and result
// ("written", "failed", or none yet); a unit without an outcome is in progress while its station
// may still be working on it (StationMayBeWorking), abandoned once not.
void AddUnits(UnitCounts& counts, const std::string& kind, const std::optional<std::string>& result,
              bool stationMayBeWorking, std::uint64_t units);

// Which units a count reads: those with an outcome (found by the index on time alone), those
// without one (found by the index of exceptional units), or both.
enum class CountPart { Recorded, Open, All };

// How units are grouped: one SQL expression per part of the key. `reasonCode` marks the part
// that is the unit's reason code, which for a unit without an outcome depends on its station:
// "" while in progress, "interrupted" once abandoned.
struct CountKey {
    std::vector<std::string> parts;
    std::optional<std::size_t> reasonCode;
};
// Per station and hour ("2026-12-12T20"): the dashboard's overview.
inline const CountKey kStationHourKey{{"u.station", "substr(u.allocated_at, 1, 13)"}, std::nullopt};
// The key of a summary grouping, for a store of schema `version`.
CountKey SummaryKey(SummaryBy by, int version);

using CountedGroups = std::map<std::vector<std::string>, UnitCounts>;

// The statements that count the units `where` (SQL over u and p, its values $1...) takes per
// key, on `dialect` for a store of schema `version`.
sql::CountStatements MakeCountStatements(const sql::Dialect& dialect, int version,
                                         const CountKey& key, const std::string& where);

// The units that `statements` take with `params`, counted per key.
CountedGroups CountUnits(sql::Connection& db, const sql::CountStatements& statements,
                         const CountKey& key, CountPart part,
                         const std::vector<sql::Param>& params);

// The median and 95th percentile duration (nearest rank) of the units with an outcome that
// `statements` take, per key (the key's reason code part as recorded).
struct Durations {
    std::optional<std::int64_t> medianMs;
    std::optional<std::int64_t> p95Ms;
};
std::map<std::vector<std::string>, Durations> DurationsOf(sql::Connection& db,
                                                          const sql::CountStatements& statements,
                                                          const CountKey& key,
                                                          const std::vector<sql::Param>& params);

}  // namespace production
