/*
 * Builds the text of the reader's SQL statements for one dialect and schema version. The failure
 * statements share ReasonCodeSql and FailureWhere, so the counts and the listed rows take the same
 * units under the same grouping code.
 */
#include "production/reader_statements.h"

#include "production/log_rows.h"
#include "production/reason_codes.h"
#include "production/schema.h"
#include "production/unit_counts.h"

namespace production::sql {
namespace {

// A failed or abandoned unit's reason code as failures are grouped, over kLogRowsFrom:
// "interrupted" for a unit without an outcome (the log's code for an abandoned one),
// kNoReasonCode for a failed unit recorded without one.
std::string ReasonCodeSql(int version) {
    // Stores before version 2 have no reason_code column, so NULL is used and their failed units
    // group under kNoReasonCode. An open unit groups under kAbandonedReasonCode in every version.
    return std::string("CASE WHEN u.result IS NULL THEN '") + kAbandonedReasonCode +
           "' ELSE COALESCE(" + (version >= 2 ? "u.reason_code" : "NULL") + ", '" + kNoReasonCode +
           "') END";
}

// The failed units and those without an outcome that a filter takes: $1 to $4.
std::string FailureWhere(const std::string& code) {
    // Each filter from $2 to $4 is skipped when its parameter is NULL, so one prepared text serves
    // every combination. The hour filter compares the first 13 characters of allocated_at, as the
    // grouping does.
    return "WHERE u.allocated_at >= $1 AND (u.result = 'failed' OR u.result IS NULL) "
           "AND ($2 IS NULL OR " +
           code +
           " = $2) AND ($3 IS NULL OR u.station = $3) "
           "AND ($4 IS NULL OR substr(u.allocated_at, 1, 13) = $4) ";
}

void DeclareOverview(ReaderStatements& s, const Dialect& dialect, int version) {
    s.now = "SELECT " + dialect.now;
    // The condition is ExceptionalUnitSql's text word for word, so that the database can read the
    // index it matches.
    s.openUnitsSince =
        "SELECT id, station, allocated_at, host, pid, "
        "CASE WHEN allocated_at < $2 THEN 1 ELSE 0 END, kind FROM morlind_units WHERE " +
        std::string(ExceptionalUnitSql(version)) + " AND result IS NULL AND allocated_at >= $1";
    s.recordedByStationHour = MakeCountStatements(dialect, version, kStationHourKey,
                                                  "u.allocated_at >= $1 AND u.allocated_at < $2");
    s.poolNames = "SELECT id, name FROM morlind_pools";
    // The conditional sum counts the group's units allocated from $2 on, so one scan gives both
    // windows.
    s.recentUnits =
        "SELECT station, pool_id, kind, substr(allocated_at, 1, 13), result, count(*), "
        "sum(CASE WHEN allocated_at >= $2 THEN 1 ELSE 0 END) FROM morlind_units "
        "WHERE allocated_at >= $1 GROUP BY station, pool_id, kind, "
        "substr(allocated_at, 1, 13), result";
}

void DeclareUnits(ReaderStatements& s, const Dialect& dialect, int version) {
    const std::string units = "SELECT " + LogRowColumns(version, dialect) + kLogRowsFrom;
    s.latestUnits = units + "ORDER BY u.id DESC LIMIT $1";
    s.serialSearch =
        units + "WHERE " + kSerialRangeSql + " ORDER BY u.serial, u.id LIMIT $3 OFFSET $4";
    s.unit = units + "WHERE u.id = $1";
    const std::string code = ReasonCodeSql(version);
    // dialect.hourAgo is SQL text, so it is evaluated by the database when the statement runs.
    const std::string longAgo =
        "CASE WHEN u.allocated_at < " + dialect.hourAgo + " THEN 1 ELSE 0 END";
    s.failureCounts =
        "SELECT " + code + ", u.station, substr(u.allocated_at, 1, 13), u.result, u.host, u.pid, " +
        longAgo + ", count(*) FROM morlind_units u " + FailureWhere(code) + "GROUP BY " + code +
        ", u.station, substr(u.allocated_at, 1, 13), u.result, u.host, u.pid, " + longAgo;
    s.failedUnits = units + FailureWhere(code) + "ORDER BY u.id DESC LIMIT $5 OFFSET $6";
}

}  // namespace

// Serial digits sort below 'G', so for prefix "0A1B" the range from "0A1B" up to "0A1BG" holds
// every serial that starts with it.
std::string SerialRangeEnd(const std::string& prefix) {
    return prefix + "G";
}

ReaderStatements MakeReaderStatements(const Dialect& dialect, int version) {
    ReaderStatements statements;
    DeclareOverview(statements, dialect, version);
    DeclareUnits(statements, dialect, version);
    return statements;
}

}  // namespace production::sql
