#include "dashboard/log_reader.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "dashboard/utc_time.h"
#include "production/schema.h"
#include "production/station_liveness.h"
#include "production/store_error.h"

namespace dashboard {
namespace {

using production::sql::Param;
using production::sql::Row;

Param Text(const std::string& value) {
    return std::optional<std::string>(value);
}
Param TextOrNull(const std::optional<std::string>& value) {
    return value;
}
Param Int(std::int64_t value) {
    return std::optional<std::int64_t>(value);
}

std::string ToText(const std::optional<std::string>& value) {
    return value.value_or("");
}
std::int64_t ToInt(const std::optional<std::string>& value) {
    return value ? std::stoll(*value) : 0;
}
std::uint64_t ToCount(const std::optional<std::string>& value) {
    return static_cast<std::uint64_t>(ToInt(value));
}
std::optional<std::int64_t> ToOptionalInt(const std::optional<std::string>& value) {
    return value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt;
}

// The columns every unit table reads, and the result of a unit without an outcome as the store
// tells it: in progress while its station may still be working on it, abandoned once not.
const char* const kUnitColumns =
    "u.id, u.allocated_at, u.station, COALESCE(p.name, ''), u.serial, u.kind, u.result, "
    "u.reason, u.first_mismatch, u.duration_ms, u.host, u.pid, "
    "CASE WHEN u.allocated_at < $1 THEN 1 ELSE 0 END";
const char* const kUnitsFrom =
    " FROM morlind_units u LEFT JOIN morlind_pools p ON p.id = u.pool_id ";

std::string ResultOf(const std::optional<std::string>& result, const std::string& host,
                     std::int64_t pid, bool allocatedLongAgo) {
    if (result) {
        return *result;
    }
    return production::StationMayBeWorking(host, pid, allocatedLongAgo) ? "in progress"
                                                                        : "abandoned";
}

UnitSummary SummaryOf(const Row& row) {
    UnitSummary unit;
    unit.id = ToInt(row[0]);
    unit.time = ToText(row[1]);
    unit.station = ToText(row[2]);
    unit.pool = ToText(row[3]);
    unit.serial = ToText(row[4]);
    unit.kind = ToText(row[5]);
    unit.result = ResultOf(row[6], ToText(row[10]), ToInt(row[11]), ToText(row[12]) == "1");
    unit.reason = ToText(row[7]);
    unit.firstMismatch = ToOptionalInt(row[8]);
    unit.durationMs = ToOptionalInt(row[9]);
    return unit;
}

// Failed units, and units without an outcome (the caller drops those still in progress).
const char* const kFailureWhere =
    "WHERE u.allocated_at >= $2 AND (u.result = 'failed' OR u.result IS NULL) "
    "AND ($3 IS NULL OR COALESCE(u.reason, 'abandoned') = $3) "
    "AND ($4 IS NULL OR u.station = $4) "
    "AND ($5 IS NULL OR substr(u.allocated_at, 1, 13) = $5) ";

}  // namespace

LogReader::LogReader(production::ReadOnlyStore store)
    : opened(std::move(store)),
      db(*opened.connection),
      version(production::ReadSchemaVersion(db)) {}

std::string LogReader::Now() {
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

std::string HourOf(const std::string& time) {
    return time.substr(0, 13);
}

}  // namespace

void LogReader::CountClosedHours(const std::string& from, const std::string& to,
                                 std::set<std::int64_t> open) {
    ClosedHours counted{from, to, std::move(open), {}};
    for (const Row& row :
         db.Run("SELECT station, substr(allocated_at, 1, 13), result, count(*) FROM morlind_units "
                "WHERE allocated_at >= $1 AND allocated_at < $2 AND result IS NOT NULL "
                "GROUP BY station, substr(allocated_at, 1, 13), result",
                {Text(from), Text(to)})) {
        HourCounts& counts = counted.counts[{ToText(row[0]), ToText(row[1])}];
        (ToText(row[2]) == "written" ? counts.written : counts.failed) += ToCount(row[3]);
    }
    closed = std::move(counted);
}

Overview LogReader::ReadOverview() {
    Overview overview;
    overview.now = Now();
    const std::int64_t now = UtcSeconds(overview.now).value_or(0);
    const std::string hourAgo = UtcText(now - 3600);
    const std::string firstHour = UtcText(now - now % 3600 - 23 * 3600);
    const std::int64_t closedBefore = now - kHourClosedAfter;
    const std::string closedTo = UtcText(closedBefore - closedBefore % 3600);
    const std::string today = overview.now.substr(0, 10);

    // The units without an outcome (few: an index holds them): in progress, or abandoned by a
    // station gone or over an hour ago.
    std::map<std::pair<std::string, std::string>, HourCounts> hours;
    std::set<std::int64_t> openInClosedHours;
    for (const Row& row :
         db.Run("SELECT id, station, allocated_at, host, pid, "
                "CASE WHEN allocated_at < $2 THEN 1 ELSE 0 END FROM morlind_units WHERE " +
                    std::string(production::ExceptionalUnitSql(version)) +
                    " AND result IS NULL AND allocated_at >= $1",
                {Text(firstHour), Text(hourAgo)})) {
        HourCounts& counts = hours[{ToText(row[1]), HourOf(ToText(row[2]))}];
        ++(production::StationMayBeWorking(ToText(row[3]), ToInt(row[4]), ToText(row[5]) == "1")
               ? counts.inProgress
               : counts.abandoned);
        if (ToText(row[2]) < closedTo) {
            openInClosedHours.insert(ToInt(row[0]));
        }
    }
    if (!closed || closed->from != firstHour || closed->to != closedTo ||
        closed->open != openInClosedHours) {
        CountClosedHours(firstHour, closedTo, std::move(openInClosedHours));
    }
    for (const auto& [key, counts] : closed->counts) {
        hours[key].written += counts.written;
        hours[key].failed += counts.failed;
    }

    // The units of the present hour and of the last 60 minutes, from the index on time.
    std::map<std::string, std::string> poolNames;
    for (const Row& row : db.Run("SELECT id, name FROM morlind_pools", {})) {
        poolNames[ToText(row[0])] = ToText(row[1]);
    }
    std::map<std::string, StationCounts> stations;
    std::map<std::string, std::uint64_t> poolLastHour;
    for (const Row& row :
         db.Run("SELECT station, pool_id, kind, substr(allocated_at, 1, 13), result, count(*), "
                "sum(CASE WHEN allocated_at >= $2 THEN 1 ELSE 0 END) FROM morlind_units "
                "WHERE allocated_at >= $1 GROUP BY station, pool_id, kind, "
                "substr(allocated_at, 1, 13), result",
                {Text(std::min(closedTo, hourAgo)), Text(hourAgo)})) {
        const std::string station = ToText(row[0]);
        const std::string hour = ToText(row[3]);
        const std::uint64_t lastHour = ToCount(row[6]);
        if (row[4] && hour >= HourOf(closedTo)) {
            HourCounts& counts = hours[{station, hour}];
            (ToText(row[4]) == "written" ? counts.written : counts.failed) += ToCount(row[5]);
        }
        stations[station].lastHour += lastHour;
        if (ToText(row[2]) == "new") {
            poolLastHour[poolNames[ToText(row[1])]] += lastHour;
        }
    }

    for (auto& [key, counts] : hours) {
        counts.station = key.first;
        counts.hour = key.second;
        overview.hours.push_back(counts);
        StationCounts& perStation = stations[key.first];
        if (key.second.compare(0, 10, today) == 0) {
            perStation.today +=
                counts.written + counts.failed + counts.abandoned + counts.inProgress;
            perStation.writtenToday += counts.written;
            perStation.failedToday += counts.failed + counts.abandoned;
        }
    }
    for (auto& [name, counts] : stations) {
        counts.station = name;
        overview.stations.push_back(counts);
    }
    for (production::PoolStatus& status : opened.store->ListPools()) {
        const std::uint64_t lastHour = poolLastHour[status.name];
        overview.pools.push_back({std::move(status), lastHour});
    }
    return overview;
}

std::vector<UnitSummary> LogReader::Units(const std::string& where, std::vector<Param> params) {
    params.insert(params.begin(), Text(UtcText(UtcSeconds(Now()).value_or(0) - 3600)));
    std::vector<UnitSummary> units;
    for (const Row& row :
         db.Run("SELECT " + std::string(kUnitColumns) + kUnitsFrom + where, params)) {
        units.push_back(SummaryOf(row));
    }
    return units;
}

std::vector<UnitSummary> LogReader::Latest(std::int64_t count) {
    return Units("ORDER BY u.id DESC LIMIT $2", {Int(count)});
}

std::vector<FailureGroup> LogReader::Failures(const FailureFilter& filter, std::int64_t most) {
    const auto rows = db.Run(
        "SELECT COALESCE(u.reason, 'abandoned'), u.station, substr(u.allocated_at, 1, 13), "
        "u.result, u.host, u.pid, CASE WHEN u.allocated_at < $1 THEN 1 ELSE 0 END, count(*) "
        "FROM morlind_units u " +
            std::string(kFailureWhere) +
            "GROUP BY COALESCE(u.reason, 'abandoned'), u.station, "
            "substr(u.allocated_at, 1, 13), u.result, u.host, u.pid, "
            "CASE WHEN u.allocated_at < $1 THEN 1 ELSE 0 END",
        {Text(UtcText(UtcSeconds(Now()).value_or(0) - 3600)), Text(filter.since),
         TextOrNull(filter.reason), TextOrNull(filter.station), TextOrNull(filter.hour)});
    // Newest hour first, then the most units first.
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> groups;
    for (const Row& row : rows) {
        if (ResultOf(row[3], ToText(row[4]), ToInt(row[5]), ToText(row[6]) == "1") ==
            "in progress") {
            continue;
        }
        groups[{ToText(row[2]), ToText(row[0]), ToText(row[1])}] += ToCount(row[7]);
    }
    std::vector<FailureGroup> failures;
    for (auto& [key, units] : groups) {
        failures.push_back({std::get<1>(key), std::get<2>(key), std::get<0>(key), units});
    }
    std::stable_sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
        return a.hour != b.hour ? a.hour > b.hour : a.units > b.units;
    });
    if (failures.size() > static_cast<std::size_t>(most)) {
        failures.resize(static_cast<std::size_t>(most));
    }
    return failures;
}

std::vector<UnitSummary> LogReader::FailedUnits(const FailureFilter& filter, const Page& page) {
    std::vector<UnitSummary> units =
        Units(kFailureWhere + std::string("ORDER BY u.id DESC LIMIT $6 OFFSET $7"),
              {Text(filter.since), TextOrNull(filter.reason), TextOrNull(filter.station),
               TextOrNull(filter.hour), Int(page.size), Int((page.number - 1) * page.size)});
    std::erase_if(units, [](const UnitSummary& unit) { return unit.result == "in progress"; });
    return units;
}

std::vector<UnitSummary> LogReader::SerialSearch(const std::string& prefix, const Page& page) {
    return Units(
        "WHERE substr(u.serial, 1, length($2)) = $2 ORDER BY u.serial, u.id LIMIT $3 OFFSET $4",
        {Text(prefix), Int(page.size), Int((page.number - 1) * page.size)});
}

std::optional<UnitDetail> LogReader::Unit(std::int64_t id) {
    const auto rows =
        db.Run("SELECT " + std::string(kUnitColumns) +
                   ", u.identity_written, u.firmware_sha256, u.previous_table, u.finished_at" +
                   kUnitsFrom + "WHERE u.id = $2",
               {Text(UtcText(UtcSeconds(Now()).value_or(0) - 3600)), Int(id)});
    if (rows.empty()) {
        return std::nullopt;
    }
    const Row& row = rows[0];
    return UnitDetail{SummaryOf(row), ToText(row[13]), ToText(row[14]), ToText(row[15]),
                      ToText(row[16])};
}

void LogReader::ForEachLogRow(const production::LogFilter& filter, std::int64_t batch,
                              const std::function<bool(const production::LogRow&)>& take) {
    production::LogBatch next{std::nullopt, batch};
    for (;;) {
        const std::vector<production::LogRow> rows = opened.store->Log(filter, next);
        for (const production::LogRow& row : rows) {
            if (!take(row)) {
                return;
            }
            next.afterUnit = row.unitId;
        }
        if (static_cast<std::int64_t>(rows.size()) < batch) {
            return;
        }
    }
}

}  // namespace dashboard
