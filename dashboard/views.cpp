/*
 * Turns the log reader's results into the dashboard's Tables: pools with a run-out projection,
 * stations, hourly yield, unit lists, failure groups, one unit and the full log. Counts pass
 * through Count, which clamps them to a number cell's int64, or ExactCount, which falls back to
 * decimal text. Units link to /unit/ID, and failure groups link back to /failures with their own
 * filters.
 */
#include "dashboard/views.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "dashboard/text.h"
#include "dashboard/utc_time.h"
#include "production/log_csv.h"
#include "production/serial_range.h"

namespace dashboard {
namespace {

Value Count(std::uint64_t count) {
    // Counts above the int64 maximum are clamped to it rather than wrapping to negative numbers.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max()));
}

// A pool's size or remaining count can pass 2^64 (a 20-digit counter): above what a number
// cell holds it is shown exactly, as decimal text.
Value ExactCount(production::Uint128 count) {
    if (count <= static_cast<production::Uint128>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(count);
    }
    // The cell is then text: HTML shows it without the number class and JSON as a string.
    return production::ToDecimal(count);
}

Value Optional(const std::optional<std::int64_t>& value) {
    // An absent value becomes the empty cell: blank in HTML and CSV, null in JSON.
    return value ? Value(*value) : Value();
}

std::string UnitLink(std::int64_t id) {
    return "/unit/" + std::to_string(id);
}

}  // namespace

Value Yield(const production::UnitCounts& units) {
    const std::optional<double> yield = units.Yield();
    return yield ? Value(*yield) : Value();
}

std::string Projection(const PoolUse& pool, const std::string& now) {
    // Checked before the rate, so a pool with nothing left reads exhausted even while it is still
    // in use.
    if (pool.status.remaining == 0) {
        return "exhausted";
    }
    if (pool.lastHour == 0) {
        return "not in use";
    }
    // Hours at the last hour's rate. For example, 200 remaining at 60 an hour gives 3.33 hours,
    // which is 200 minutes, "in 3 h 20 min".
    const double hours =
        static_cast<double>(pool.status.remaining) / static_cast<double>(pool.lastHour);
    // The 100-year cap keeps the minute count, and the seconds added to now, well within int64.
    if (hours > 24.0 * 365 * 100) {
        return "not within 100 years";
    }
    const auto minutes = static_cast<std::int64_t>(hours * 60);
    std::string text = "in ";
    // From two days on only whole days are shown; 3000 minutes gives "in 2 days".
    if (minutes >= 48 * 60) {
        text += std::to_string(minutes / (24 * 60)) + " days";
    } else if (minutes >= 60) {
        text += std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
    } else {
        text += std::to_string(minutes) + " min";
    }
    const std::string when = UtcText(UtcSeconds(now).value_or(0) + minutes * 60);
    // Cutting to 16 characters drops the seconds and milliseconds, leaving the time to the minute.
    return text + " (" + when.substr(0, 16) + "Z)";
}

Table PoolsTable(const Overview& overview) {
    Table table{"pools",
                {"pool", "first", "last", "next", "used", "remaining", "written", "failed",
                 "abandoned", "in_progress", "reworked", "last_hour", "runs_out"},
                {},
                {}};
    for (const PoolUse& pool : overview.pools) {
        const production::PoolStatus& s = pool.status;
        table.rows.push_back({s.name, s.first, s.last, s.next, Count(s.allocated),
                              ExactCount(s.remaining), Count(s.written), Count(s.failed),
                              Count(s.abandoned), Count(s.inProgress), Count(s.reworked),
                              Count(pool.lastHour), Projection(pool, overview.now)});
    }
    return table;
}

Table StationsTable(const Overview& overview) {
    Table table{"stations",
                {"station", "last_hour", "today", "written_today", "failed_today", "reworked_today",
                 "yield_today"},
                {},
                {}};
    for (const StationCounts& s : overview.stations) {
        const production::UnitCounts& t = s.today;
        // today counts the day's units in all five states; failed_today counts failed and
        // abandoned together.
        table.rows.push_back({s.station, Count(s.lastHour),
                              Count(t.written + t.failed + t.abandoned + t.inProgress + t.reworked),
                              Count(t.written), Count(t.failed + t.abandoned), Count(t.reworked),
                              Yield(t)});
    }
    return table;
}

Table YieldTable(const Overview& overview) {
    Table table{
        "yield",
        {"station", "hour", "written", "failed", "abandoned", "in_progress", "reworked", "yield"},
        {},
        {}};
    for (const HourCounts& h : overview.hours) {
        const production::UnitCounts& u = h.units;
        table.rows.push_back({h.station, h.hour, Count(u.written), Count(u.failed),
                              Count(u.abandoned), Count(u.inProgress), Count(u.reworked),
                              Yield(u)});
    }
    return table;
}

Table UnitsTable(const std::string& name, const std::vector<production::LogRow>& units) {
    Table table{name,
                {"unit", "time", "station", "pool", "serial", "kind", "result", "reason_code",
                 "reason", "first_mismatch", "duration_ms"},
                {},
                {}};
    for (const production::LogRow& u : units) {
        table.rows.push_back({u.unitId, u.time, u.station, u.pool, u.serial, u.kind, u.result,
                              u.reasonCode, u.reason, Optional(u.firstMismatch),
                              Optional(u.durationMs)});
        // One link per row, so links stays as long as rows.
        table.links.push_back(UnitLink(u.unitId));
    }
    return table;
}

Table FailuresTable(const std::vector<FailureGroup>& groups, const std::string& since) {
    Table table{"failures", {"reason_code", "station", "hour", "units"}, {}, {}};
    for (const FailureGroup& g : groups) {
        table.rows.push_back({g.reasonCode, g.station, g.hour, Count(g.units)});
        // The group's units, listed below the groups on the same page.
        table.links.push_back(
            "/failures?since=" + UrlQueryValue(since) + "&reason=" + UrlQueryValue(g.reasonCode) +
            "&station=" + UrlQueryValue(g.station) + "&hour=" + UrlQueryValue(g.hour) + "#units");
    }
    return table;
}

Table UnitTable(const production::LogRow& unit) {
    Table table = UnitsTable("unit", {unit});
    // The single-unit table links nowhere; its first cell shows as plain text.
    table.links.clear();
    table.columns.insert(table.columns.end(),
                         {"identity", "firmware_sha256", "previous_table", "finished_at"});
    table.rows[0].insert(table.rows[0].end(),
                         {unit.identity, unit.firmwareSha256, unit.previousTable, unit.finishedAt});
    return table;
}

Table LogTable() {
    return {
        "log", {std::begin(production::kLogColumns), std::end(production::kLogColumns)}, {}, {}};
}

// The values of production::LogFields, numbers as numbers for JSON.
void AddLogRow(Table& table, const production::LogRow& r) {
    std::vector<Value> row;
    for (std::string& field : production::LogFields(r)) {
        // An empty field becomes the empty cell rather than an empty string.
        row.push_back(field.empty() ? Value() : Value(std::move(field)));
    }
    // These fixed positions follow the order of production::LogFields. The unit id, first
    // mismatch, duration and replaced-by are set back as numbers, so the indexes must follow any
    // change to that order.
    row[0] = r.unitId;
    row[11] = Optional(r.firstMismatch);
    row[12] = Optional(r.durationMs);
    row[18] = Optional(r.replacedBy);
    table.rows.push_back(std::move(row));
}

}  // namespace dashboard
