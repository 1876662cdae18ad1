/*
 * Reads what the dashboard shows from a read-only production store: overview counts, failure
 * groups, unit tables and the full log. ReadOverview combines three sources into per-station,
 * per-hour counts. Units without an outcome come straight from the log. Finished units of closed
 * hours come from a cache that is recounted only when its window or its set of open units changes.
 * The present hour and the last 60 minutes are counted from the log on every call. Failures and
 * FailedUnits share one WHERE clause built by FailureWhere. Units turns any WHERE clause into
 * LogRow values, and ForEachLogRow walks the log batch by batch after the last unit id seen.
 */
#include "dashboard/log_reader.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "dashboard/utc_time.h"
#include "production/log_rows.h"
#include "production/reason_codes.h"
#include "production/schema.h"
#include "production/sql_values.h"
#include "production/station_liveness.h"
#include "production/store_error.h"
#include "production/unit_counts.h"

namespace dashboard {
namespace {

using production::sql::Int;
using production::sql::Param;
using production::sql::Row;
using production::sql::Text;
using production::sql::TextOrNull;
using production::sql::ToCount;
using production::sql::ToInt;
using production::sql::ToText;

// A failed or abandoned unit's reason code as the failures page groups it, over
// production::kLogRowsFrom: "interrupted" for a unit without an outcome (the log's code for an
// abandoned one), kNoReasonCode for a failed unit recorded without one.
std::string ReasonCodeSql(int version) {
    // A unit with no result is grouped as abandoned. Stores older than schema version 2 have no
    // reason_code column, so every failure there falls back to kNoReasonCode.
    return std::string("CASE WHEN u.result IS NULL THEN '") + production::kAbandonedReasonCode +
           "' ELSE COALESCE(" + (version >= 2 ? "u.reason_code" : "NULL") + ", '" + kNoReasonCode +
           "') END";
}

}  // namespace

// Used as the exclusive upper bound, with the prefix as the lower one. For prefix "12" the end is
// "12G", and "12345" sorts between them because '3' is below 'G'.
std::string SerialRangeEnd(const std::string& prefix) {
    return prefix + "G";
}

// db is bound to the connection of the store being taken over, and the schema version is read once
// here, not on every query.
LogReader::LogReader(production::ReadOnlyStore store)
    : opened(std::move(store)),
      db(*opened.connection),
      version(production::ReadSchemaVersion(db)) {}

std::string LogReader::Now() {
    // at() throws if the clock query returns no row.
    const auto rows = db.Run("SELECT " + db.NowSql(), {});
    return ToText(rows.at(0).at(0));
}

std::vector<production::PoolStatus> LogReader::Pools() {
    return opened.store->ListPools();
}

namespace {

// The hours that are over keep their counts but for units that get an outcome late (those
// without one when they were counted) and units recorded late: a unit's time is taken when its
// row is inserted, and no insert takes ten minutes. Their counts are kept between requests,
// checked against the units without an outcome, so that a request counts only the present hour
// (and the last 60 minutes) from the log.
constexpr std::int64_t kHourClosedAfter = 10 * 60;

// Keeps "YYYY-MM-DDTHH", the hour key used throughout: "2026-12-12T20:31:05Z" becomes
// "2026-12-12T20".
std::string HourOf(const std::string& time) {
    return time.substr(0, 13);
}

// The overview's counts are per station and hour.
const production::CountKey kStationHour{{"u.station", "substr(u.allocated_at, 1, 13)"},
                                        std::nullopt};

}  // namespace

void LogReader::CountClosedHours(const std::string& from, const std::string& to,
                                 std::set<std::int64_t> open) {
    // Replaces the whole cache: recorded units allocated in [from, to), counted by station and
    // hour, together with the set of units that were still open at that time.
    closed =
        ClosedHours{from, to, std::move(open),
                    production::CountUnits(
                        db, version, kStationHour, production::CountPart::Recorded,
                        "u.allocated_at >= $1 AND u.allocated_at < $2", {Text(from), Text(to)})};
}

Overview LogReader::ReadOverview() {
    Overview overview;
    overview.now = Now();
    // If the store's clock cannot be parsed, every time below is computed from zero.
    const std::int64_t now = UtcSeconds(overview.now).value_or(0);
    const std::string hourAgo = UtcText(now - 3600);
    const std::string firstHour = UtcText(now - now % 3600 - 23 * 3600);
    const std::int64_t closedBefore = now - kHourClosedAfter;
    // For example, at 14:25 closedBefore is 14:15 and closedTo is 14:00. At 14:05 closedBefore is
    // 13:55, so closedTo is 13:00 and the 13:00 hour is still read from the log during the first
    // ten minutes after it ends.
    const std::string closedTo = UtcText(closedBefore - closedBefore % 3600);
    const std::string today = overview.now.substr(0, 10);

    // The units without an outcome (few: an index holds them): in progress, or abandoned by a
    // station gone or over an hour ago.
    production::CountedGroups hours;
    std::set<std::int64_t> openInClosedHours;
    // Column 5 is 1 when the unit is older than an hour. Together with host and pid it tells
    // StationMayBeWorking whether the open unit may still be in progress.
    for (const Row& row :
         db.Run("SELECT id, station, allocated_at, host, pid, "
                "CASE WHEN allocated_at < $2 THEN 1 ELSE 0 END, kind FROM morlind_units WHERE " +
                    std::string(production::ExceptionalUnitSql(version)) +
                    " AND result IS NULL AND allocated_at >= $1",
                {Text(firstHour), Text(hourAgo)})) {
        production::AddUnits(
            hours[{ToText(row[1]), HourOf(ToText(row[2]))}], ToText(row[6]), std::nullopt,
            production::StationMayBeWorking(ToText(row[3]), ToInt(row[4]), ToText(row[5]) == "1"),
            1);
        // The ids of open units in closed hours are the cache key: once one of them gets an
        // outcome, or a new one appears, the set differs and the closed hours are recounted.
        if (ToText(row[2]) < closedTo) {
            openInClosedHours.insert(ToInt(row[0]));
        }
    }
    // The cache is recounted on the first call, when the hour window moves, or when the set of
    // open units has changed.
    if (!closed || closed->from != firstHour || closed->to != closedTo ||
        closed->open != openInClosedHours) {
        CountClosedHours(firstHour, closedTo, std::move(openInClosedHours));
    }
    for (const auto& [key, counts] : closed->counts) {
        hours[key] += counts;
    }

    // The units of the present hour and of the last 60 minutes, from the index on time.
    std::map<std::string, std::string> poolNames;
    for (const Row& row : db.Run("SELECT id, name FROM morlind_pools", {})) {
        poolNames[ToText(row[0])] = ToText(row[1]);
    }
    std::map<std::string, StationCounts> stations;
    std::map<std::string, std::uint64_t> poolLastHour;
    // Starts from the earlier of closedTo and hourAgo, so one query covers both the hours not yet
    // closed and the full last 60 minutes.
    for (const Row& row :
         db.Run("SELECT station, pool_id, kind, substr(allocated_at, 1, 13), result, count(*), "
                "sum(CASE WHEN allocated_at >= $2 THEN 1 ELSE 0 END) FROM morlind_units "
                "WHERE allocated_at >= $1 GROUP BY station, pool_id, kind, "
                "substr(allocated_at, 1, 13), result",
                {Text(std::min(closedTo, hourAgo)), Text(hourAgo)})) {
        const std::string station = ToText(row[0]);
        const std::string hour = ToText(row[3]);
        const std::uint64_t lastHour = ToCount(row[6]);
        // Only rows with a result are added here, because units without one were already counted
        // in the first loop. Hours before closedTo are skipped because the cache already holds
        // them.
        if (row[4] && hour >= HourOf(closedTo)) {
            production::AddUnits(hours[{station, hour}], ToText(row[2]), row[4], false,
                                 ToCount(row[5]));
        }
        stations[station].lastHour += lastHour;
        // A pool's last-hour use counts only units of kind "new", the ones that were handed a
        // serial.
        if (ToText(row[2]) == "new") {
            poolLastHour[poolNames[ToText(row[1])]] += lastHour;
        }
    }

    for (const auto& [key, counts] : hours) {
        overview.hours.push_back({key.at(0), key.at(1), counts});
        // The hour key "2026-12-12T20" starts with the day "2026-12-12", which gives the today
        // column.
        if (key.at(1).compare(0, 10, today) == 0) {
            stations[key.at(0)].today += counts;
        }
    }
    for (auto& [name, counts] : stations) {
        counts.station = name;
        overview.stations.push_back(counts);
    }
    // Every listed pool appears, with 0 for the last hour when no new unit used it.
    for (production::PoolStatus& status : opened.store->ListPools()) {
        const std::uint64_t lastHour = poolLastHour[status.name];
        overview.pools.push_back({std::move(status), lastHour});
    }
    return overview;
}

std::vector<production::LogRow> LogReader::Units(const std::string& where,
                                                 const std::vector<Param>& params) {
    std::vector<production::LogRow> units;
    // The caller's clause follows the shared column list and FROM, so it may hold WHERE, ORDER BY
    // and LIMIT, with placeholders that match `params`.
    for (const Row& row : db.Run(
             "SELECT " + production::LogRowColumns(version, db) + production::kLogRowsFrom + where,
             params)) {
        units.push_back(production::LogRowOf(row));
    }
    return units;
}

std::vector<production::LogRow> LogReader::Latest(std::int64_t count) {
    return Units("ORDER BY u.id DESC LIMIT $1", {Int(count)});
}

std::string LogReader::FailureWhere() const {
    const std::string code = ReasonCodeSql(version);
    // $1 is the start time. $2 to $4 are optional: a NULL parameter turns its test off, so a
    // single query text serves every combination of filters.
    return "WHERE u.allocated_at >= $1 AND (u.result = 'failed' OR u.result IS NULL) "
           "AND ($2 IS NULL OR " +
           code +
           " = $2) AND ($3 IS NULL OR u.station = $3) "
           "AND ($4 IS NULL OR substr(u.allocated_at, 1, 13) = $4) ";
}

std::vector<FailureGroup> LogReader::Failures(const FailureFilter& filter, std::int64_t most) {
    const std::string code = ReasonCodeSql(version);
    const std::string longAgo =
        "CASE WHEN u.allocated_at < " + db.HourAgoSql() + " THEN 1 ELSE 0 END";
    // Host, pid and age are in the grouping only so that open units can be sorted out below; they
    // are merged away afterwards.
    const auto rows = db.Run(
        "SELECT " + code + ", u.station, substr(u.allocated_at, 1, 13), u.result, u.host, u.pid, " +
            longAgo + ", count(*) FROM morlind_units u " + FailureWhere() + "GROUP BY " + code +
            ", u.station, substr(u.allocated_at, 1, 13), u.result, u.host, u.pid, " + longAgo,
        {Text(filter.since), TextOrNull(filter.reasonCode), TextOrNull(filter.station),
         TextOrNull(filter.hour)});
    // Newest hour first, then the most units first.
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> groups;
    for (const Row& row : rows) {
        // A unit with no result whose station may still be working is in progress, not a failure,
        // and is left out.
        if (!row[3] &&
            production::StationMayBeWorking(ToText(row[4]), ToInt(row[5]), ToText(row[6]) == "1")) {
            continue;  // in progress: no failure yet
        }
        // Rows that differ only in result, host, pid or age are added into one group keyed by
        // hour, code and station.
        groups[{ToText(row[2]), ToText(row[0]), ToText(row[1])}] += ToCount(row[7]);
    }
    std::vector<FailureGroup> failures;
    for (auto& [key, units] : groups) {
        failures.push_back({std::get<1>(key), std::get<2>(key), std::get<0>(key), units});
    }
    // The stable sort keeps the map's order by code and station when both hour and count are
    // equal, so the output is repeatable. The cut to `most` happens after sorting, so it drops the
    // oldest and smallest groups.
    std::stable_sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
        return a.hour != b.hour ? a.hour > b.hour : a.units > b.units;
    });
    if (failures.size() > static_cast<std::size_t>(most)) {
        failures.resize(static_cast<std::size_t>(most));
    }
    return failures;
}

std::vector<production::LogRow> LogReader::FailedUnits(const FailureFilter& filter,
                                                       const Page& page) {
    // Pages count from 1: page 3 with a size of 50 skips 100 rows. $5 and $6 follow the four
    // filter parameters of FailureWhere.
    std::vector<production::LogRow> units =
        Units(FailureWhere() + "ORDER BY u.id DESC LIMIT $5 OFFSET $6",
              {Text(filter.since), TextOrNull(filter.reasonCode), TextOrNull(filter.station),
               TextOrNull(filter.hour), Int(page.size), Int((page.number - 1) * page.size)});
    // Units still in progress are removed after the LIMIT was applied.
    std::erase_if(units,
                  [](const production::LogRow& unit) { return unit.result == "in progress"; });
    return units;
}

std::vector<production::LogRow> LogReader::SerialSearch(const std::string& prefix,
                                                        const Page& page) {
    return Units(
        "WHERE " + std::string(kSerialRangeSql) + " ORDER BY u.serial, u.id LIMIT $3 OFFSET $4",
        {Text(prefix), Text(SerialRangeEnd(prefix)), Int(page.size),
         Int((page.number - 1) * page.size)});
}

// Looks up by primary id, so at most one row is expected; the first is returned.
std::optional<production::LogRow> LogReader::Unit(std::int64_t id) {
    std::vector<production::LogRow> units = Units("WHERE u.id = $1", {Int(id)});
    if (units.empty()) {
        return std::nullopt;
    }
    return std::move(units[0]);
}

void LogReader::ForEachLogRow(const production::LogFilter& filter, std::int64_t batch,
                              const std::function<bool(const production::LogRow&)>& take) {
    // Starts with no unit id and then asks for `batch` rows after the last unit taken, so each
    // query resumes where the previous one stopped instead of using an offset.
    production::LogBatch next{std::nullopt, batch};
    for (;;) {
        const std::vector<production::LogRow> rows = opened.store->Log(filter, next);
        for (const production::LogRow& row : rows) {
            if (!take(row)) {
                return;
            }
            next.afterUnit = row.unitId;
        }
        // A short batch means the log is exhausted. A full batch is always followed by another
        // query, which may come back empty.
        if (static_cast<std::int64_t>(rows.size()) < batch) {
            return;
        }
    }
}

}  // namespace dashboard
