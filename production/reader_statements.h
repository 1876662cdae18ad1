#pragma once

// The statements a reader of the store runs besides the store's own (the dashboard's pages), by
// name, declared once for a database's dialect and a store's schema version.

#include <string>

#include "production/store_statements.h"

namespace production::sql {

struct ReaderStatements {
    std::string now;  // the store's clock
    // The units without an outcome allocated from $1 on: id, station, time, host, pid,
    // allocated before $2, kind.
    std::string openUnitsSince;
    // The units with an outcome allocated from $1 until $2, counted per station and hour.
    CountStatements recordedByStationHour;
    std::string poolNames;  // id, name
    // The units allocated from $1 on, counted per station, pool, kind, hour and result, with
    // how many of them were allocated from $2 on.
    std::string recentUnits;
    // The log's rows (log_rows.h): the latest $1; those of a serial's search, $1 to $2, $3 rows
    // from row $4; the one of unit $1.
    std::string latestUnits;
    std::string serialSearch;
    std::string unit;
    // Failed and abandoned units allocated from $1 on, of reason code $2, station $3 and hour
    // $4 where given: counted per reason code, station, hour, result, host, pid and whether
    // allocated over an hour ago; and their rows, $5 rows from row $6.
    std::string failureCounts;
    std::string failedUnits;
};

// A serial search's units: a range of the index on serials, from the digits given ($1) to
// SerialRangeEnd of them ($2).
inline constexpr const char* kSerialRangeSql = "u.serial >= $1 AND u.serial < $2";
// Serials are upper-case hexadecimal digits, all of which sort before 'G' (in byte order and in
// the collations of every locale): every serial that starts with `prefix` sorts from `prefix`
// up to, not including, `prefix` followed by 'G'.
std::string SerialRangeEnd(const std::string& prefix);

ReaderStatements MakeReaderStatements(const Dialect& dialect, int version);

}  // namespace production::sql
