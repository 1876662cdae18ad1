/*
 * Counts units per group key in SQL and reads each group's median and 95th-percentile duration.
 * MakeCountStatements builds three statements from a CountKey's expressions and a WHERE clause.
 * The recorded statement groups finished units by kind and result. The open statement groups
 * unfinished units by kind, host, pid and an hour-old flag. The third keeps only two duration
 * ranks per group. CountUnits runs the first two and folds each row into a UnitCounts with
 * AddUnits. DurationsOf reads the third. Every select list puts the key columns first, so readers
 * find a row's other columns at offsets from n, the key's size.
 */
#include "production/unit_counts.h"

#include "production/log_rows.h"
#include "production/reason_codes.h"
#include "production/schema.h"
#include "production/sql_values.h"
#include "production/station_liveness.h"

namespace production {
namespace {

using sql::ToCount;
using sql::ToInt;
using sql::ToText;

// The key's expressions as a select list and a GROUP BY list: "k0, k1".
std::string KeyList(const CountKey& key) {
    std::string list;
    for (const std::string& part : key.parts) {
        // Puts a separator only between parts, so {"u.station", "substr(u.allocated_at, 1, 13)"}
        // gives "u.station, substr(u.allocated_at, 1, 13)".
        list += (list.empty() ? "" : ", ") + part;
    }
    return list;
}

// Takes the first `parts` columns as text; this works for all three statements because each
// selects the key columns first.
std::vector<std::string> KeyOf(const sql::Row& row, std::size_t parts) {
    std::vector<std::string> key;
    for (std::size_t i = 0; i < parts; ++i) {
        key.push_back(ToText(row[i]));
    }
    return key;
}

}  // namespace

// Checks run in order, so a rework unit counts only as reworked whatever its result. Comparing an
// empty optional with "written" is false, so a missing result falls through to the station test.
// Any other present result counts as failed.
void AddUnits(UnitCounts& counts, const std::string& kind, const std::optional<std::string>& result,
              bool stationMayBeWorking, std::uint64_t units) {
    if (kind == "rework") {
        counts.reworked += units;
    } else if (result == "written") {
        counts.written += units;
    } else if (result) {
        counts.failed += units;
    } else if (stationMayBeWorking) {
        counts.inProgress += units;
    } else {
        counts.abandoned += units;
    }
}

// Day keeps the first 10 characters of allocated_at and Hour the first 13 plus ":00". Reason is
// the only key that marks its part (index 0) as the reason code. For versions below 2 that part is
// a constant '', so all units fall in one group.
CountKey SummaryKey(SummaryBy by, int version) {
    switch (by) {
        case SummaryBy::Station:
            return {{"u.station"}, std::nullopt};
        case SummaryBy::Pool:
            return {{"COALESCE(p.name, '')"}, std::nullopt};
        case SummaryBy::Day:
            return {{"substr(u.allocated_at, 1, 10)"}, std::nullopt};
        case SummaryBy::Hour:
            return {{"substr(u.allocated_at, 1, 13) || ':00'"}, std::nullopt};
        case SummaryBy::Reason:
            break;
    }
    return {{version >= 2 ? "COALESCE(u.reason_code, '')" : "''"}, 0};
}

sql::CountStatements MakeCountStatements(const sql::Dialect& dialect, int version,
                                         const CountKey& key, const std::string& where) {
    const std::string keys = KeyList(key);
    sql::CountStatements statements;
    statements.recorded = "SELECT " + keys + ", u.kind, u.result, count(*)" + kLogRowsFrom +
                          "WHERE (" + where + ") AND u.result IS NOT NULL GROUP BY " + keys +
                          ", u.kind, u.result";
    // Few: units that have no outcome are all in the index of exceptional units, whose
    // condition names the units' columns unqualified (the pools have a kind too).
    const std::string longAgo =
        "CASE WHEN u.allocated_at < " + dialect.hourAgo + " THEN 1 ELSE 0 END";
    // Aliases the filtered units as u so the key expressions and `where` apply unchanged. The left
    // join keeps units without a pool, whose pool name COALESCE turns into ''.
    const std::string openUnits = " FROM (SELECT * FROM morlind_units WHERE " +
                                  std::string(ExceptionalUnitSql(version)) +
                                  " AND result IS NULL) u "
                                  "LEFT JOIN morlind_pools p ON p.id = u.pool_id ";
    // Columns after the keys are kind, host, pid, hour-old flag and count. These are what
    // CountUnits reads at n to n+4; host, pid and the flag are the inputs of StationMayBeWorking.
    statements.open = "SELECT " + keys + ", u.kind, u.host, u.pid, " + longAgo + ", count(*)" +
                      openUnits + "WHERE " + where + " GROUP BY " + keys +
                      ", u.kind, u.host, u.pid, " + longAgo;
    // Each group's durations in order, with their rank and the group's size; only the two
    // ranks wanted leave the database.
    const std::string ranked =
        "SELECT " + keys + ", u.duration_ms AS duration, row_number() OVER (PARTITION BY " + keys +
        " ORDER BY u.duration_ms) AS duration_rank, count(*) OVER (PARTITION BY " + keys +
        ") AS units" + kLogRowsFrom + "WHERE (" + where + ") AND u.duration_ms IS NOT NULL";
    // (units * p + 99) / 100 is the nearest rank, the ceiling of units * p / 100. For 7 units the
    // median is rank 4 and p95 is rank 7; for 1 unit both are rank 1, so a single row serves both.
    statements.durations = "SELECT * FROM (" + ranked +
                           ") r WHERE r.duration_rank = (r.units * 50 + 99) / 100 "
                           "OR r.duration_rank = (r.units * 95 + 99) / 100";
    return statements;
}

CountedGroups CountUnits(sql::Connection& db, const sql::CountStatements& statements,
                         const CountKey& key, CountPart part,
                         const std::vector<sql::Param>& params) {
    const std::size_t n = key.parts.size();
    CountedGroups groups;
    if (part != CountPart::Open) {
        for (const sql::Row& row : db.Run(statements.recorded, params)) {
            // Recorded rows always carry a result, so the false for station liveness is never
            // consulted.
            AddUnits(groups[KeyOf(row, n)], ToText(row[n]), row[n + 1], false, ToCount(row[n + 2]));
        }
    }
    if (part != CountPart::Recorded) {
        for (const sql::Row& row : db.Run(statements.open, params)) {
            // The flag column is "1" when the unit was allocated more than an hour ago.
            const bool working = StationMayBeWorking(ToText(row[n + 1]), ToInt(row[n + 2]),
                                                     ToText(row[n + 3]) == "1");
            std::vector<std::string> unitKey = KeyOf(row, n);
            if (key.reasonCode) {
                // Rewrites the reason-code part from the station's state. Open rows that differed
                // only in host or pid can then land in one group, and groups[] adds their units
                // together.
                unitKey[*key.reasonCode] = working ? "" : kAbandonedReasonCode;
            }
            AddUnits(groups[unitKey], ToText(row[n]), std::nullopt, working, ToCount(row[n + 4]));
        }
    }
    return groups;
}

std::map<std::vector<std::string>, Durations> DurationsOf(sql::Connection& db,
                                                          const sql::CountStatements& statements,
                                                          const CountKey& key,
                                                          const std::vector<sql::Param>& params) {
    const std::size_t n = key.parts.size();
    std::map<std::vector<std::string>, Durations> durations;
    // Each group yields one or two rows: one when both ranks fall on the same row. Groups without
    // any duration get no map entry.
    for (const sql::Row& row : db.Run(statements.durations, params)) {
        Durations& group = durations[KeyOf(row, n)];
        const std::int64_t value = ToInt(row[n]);
        const std::int64_t rank = ToInt(row[n + 1]);
        const std::int64_t units = ToInt(row[n + 2]);
        // Recomputes the SQL's rank formulas to tell which rank a row is. The two checks are not
        // exclusive, so one row can set both values.
        if (rank == (units * 50 + 99) / 100) {
            group.medianMs = value;
        }
        if (rank == (units * 95 + 99) / 100) {
            group.p95Ms = value;
        }
    }
    return durations;
}

}  // namespace production
