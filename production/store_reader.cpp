/*
 * StoreReader answers the dashboard's reads with statements built once in its constructor for the
 * connection's dialect and the store's schema version, then maps each result row to a struct by
 * column position. Every method binds its inputs as parameters and runs exactly one statement.
 * Open units and failure counts pass three liveness columns to StationMayBeWorking to tell a unit
 * in progress from an abandoned one. All log-row reads go through Units, which converts each row
 * with LogRowOf.
 */
#include "production/store_reader.h"

#include "production/log_rows.h"
#include "production/schema.h"
#include "production/sql_values.h"
#include "production/station_liveness.h"

namespace production {
namespace {

using sql::Int;
using sql::Param;
using sql::Row;
using sql::Text;
using sql::TextOrNull;
using sql::ToCount;
using sql::ToInt;
using sql::ToText;

// The order is the statement's: since, reason code, station, hour as $1 to $4, and an unset
// optional binds NULL; FailedUnits appends its page values after these.
std::vector<Param> FilterValues(const FailureFilter& filter) {
    return {Text(filter.since), TextOrNull(filter.reasonCode), TextOrNull(filter.station),
            TextOrNull(filter.hour)};
}

}  // namespace

// The schema version is read only here, so the statements keep matching the version seen at
// construction.
StoreReader::StoreReader(sql::Connection& db)
    : db(db), statements(sql::MakeReaderStatements(db.Words(), ReadSchemaVersion(db))) {}

std::string StoreReader::Now() {
    // The statement yields one row of one column; at() throws if it returns none.
    return ToText(db.Run(statements.now, {}).at(0).at(0));
}

std::vector<OpenUnit> StoreReader::OpenUnitsSince(const std::string& from,
                                                  const std::string& hourAgo) {
    std::vector<OpenUnit> units;
    for (const Row& row : db.Run(statements.openUnitsSince, {Text(from), Text(hourAgo)})) {
        // Kind comes from column 6, after the three liveness columns 3 to 5; the last of those
        // counts as set only when it reads "1".
        units.push_back(
            {ToInt(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[6]),
             StationMayBeWorking(ToText(row[3]), ToInt(row[4]), ToText(row[5]) == "1")});
    }
    return units;
}

CountedGroups StoreReader::RecordedByStationHour(const std::string& from, const std::string& to) {
    return CountUnits(db, statements.recordedByStationHour, kStationHourKey, CountPart::Recorded,
                      {Text(from), Text(to)});
}

std::map<std::string, std::string> StoreReader::PoolNames() {
    std::map<std::string, std::string> names;
    for (const Row& row : db.Run(statements.poolNames, {})) {
        names[ToText(row[0])] = ToText(row[1]);
    }
    return names;
}

std::vector<RecentUnits> StoreReader::RecentUnitsSince(const std::string& from,
                                                       const std::string& hourAgo) {
    std::vector<RecentUnits> groups;
    for (const Row& row : db.Run(statements.recentUnits, {Text(from), Text(hourAgo)})) {
        groups.push_back({ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3]), row[4],
                          ToCount(row[5]), ToCount(row[6])});
    }
    return groups;
}

std::vector<LogRow> StoreReader::Units(const std::string& statement,
                                       const std::vector<Param>& params) {
    std::vector<LogRow> units;
    for (const Row& row : db.Run(statement, params)) {
        units.push_back(LogRowOf(row));
    }
    return units;
}

std::vector<LogRow> StoreReader::Latest(std::int64_t count) {
    return Units(statements.latestUnits, {Int(count)});
}

std::vector<FailureCount> StoreReader::FailureCounts(const FailureFilter& filter) {
    std::vector<FailureCount> counts;
    for (const Row& row : db.Run(statements.failureCounts, FilterValues(filter))) {
        // Only a row whose column 3 is empty (no outcome) can be in progress; a failed row is
        // never.
        const bool inProgress =
            !row[3] && StationMayBeWorking(ToText(row[4]), ToInt(row[5]), ToText(row[6]) == "1");
        counts.push_back(
            {ToText(row[0]), ToText(row[1]), ToText(row[2]), inProgress, ToCount(row[7])});
    }
    return counts;
}

std::vector<LogRow> StoreReader::FailedUnits(const FailureFilter& filter, std::int64_t rows,
                                             std::int64_t skip) {
    std::vector<Param> params = FilterValues(filter);
    params.push_back(Int(rows));
    // With four filter values first, rows and skip bind as $5 and $6.
    params.push_back(Int(skip));
    return Units(statements.failedUnits, params);
}

std::vector<LogRow> StoreReader::SerialSearch(const std::string& prefix, std::int64_t rows,
                                              std::int64_t skip) {
    return Units(statements.serialSearch,
                 {Text(prefix), Text(sql::SerialRangeEnd(prefix)), Int(rows), Int(skip)});
}

std::optional<LogRow> StoreReader::Unit(std::int64_t id) {
    // No row gives nullopt; of several rows, the first is kept.
    std::vector<LogRow> units = Units(statements.unit, {Int(id)});
    if (units.empty()) {
        return std::nullopt;
    }
    return std::move(units[0]);
}

}  // namespace production
