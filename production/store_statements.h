#pragma once

// The statements the store runs, by name. The store's rules name a statement and give its
// values; its text is declared here once for a database's dialect and a store's schema version,
// when the store is opened, and is never built from values.

#include <map>
#include <string>

#include "production/store_types.h"

namespace production::sql {

// What each database spells its own way; each connection declares its own (Connection::Words).
struct Dialect {
    std::string now;      // the store's clock as UTC text, "2026-12-12T20:14:22.123Z"
    std::string hourAgo;  // the same, an hour ago
    std::string taken;    // how many offsets the pool of the row `p` has drawn (version 3 on)
};

// Units counted per key (unit_counts.h), of the units a filter takes: those with an outcome,
// those without one, and the durations of those with one.
struct CountStatements {
    std::string recorded;
    std::string open;
    std::string durations;
};

struct StoreStatements {
    // Pools. $1 the pool's name: id, prefix, first and last counter, kind.
    std::string findPool;
    std::string poolExists;    // $1 the name
    std::string counterPools;  // name, prefix, first and last counter
    // The list pools' first serial of $1 digits from $2 to $3: pool, serial.
    std::string listedSerialInSpan;
    std::string listedSerials;  // serial, pool
    std::string unitSerials;    // every serial given to a unit, upper-case, with its first unit
    // $1 name, $2 prefix, $3 and $4 counters, $5 size, $6 kind: the new pool's id, none when
    // the name is taken.
    std::string insertPool;
    std::string insertPoolSerial;  // $1 pool, $2 position, $3 serial

    // A pool's status, of the pool named $1 or of every pool when $1 is NULL.
    std::string statusPools;        // id, name, prefix, counters, offsets taken, kind, size
    std::string statusNewUnits;     // pool, new units
    std::string statusExceptions;   // pool, kind, result, verified, replaced, units
    std::string statusOpenUnits;    // pool, host, pid, allocated over an hour ago
    std::string statusListSerials;  // pool, position, serial: a list's first, next, last (v2 on)

    // A unit of serial $1 that keeps its serial: $2 station, $3 host, $4 pid, $5 device key,
    // $6 tool version; the pool's unit $1 pool, then the same shifted by one and $8 the serial.
    std::string insertReworkUnit;
    std::string insertKeptUnit;
    // $1 unit, $2 to $10 the outcome, $11 1 to write it again; the unit's id when written.
    std::string writeOutcome;
    std::string unitResult;    // $1 unit
    std::string markReplaced;  // $1 unit, $2 the unit that replaced it
    std::string noteUnit;      // $1 unit, $2 note
    std::string findIssued;    // $1 serial: id, serial, pool, station, time

    // The log's rows (log_rows.h) that the filter takes, $1 pool and $2 earliest time, after
    // unit $3, at most $4.
    std::string logRows;
    // The summary's counts, per grouping, over the same filter.
    std::map<SummaryBy, CountStatements> summary;
};

// Setting up and upgrading the schema (schema.cpp): the same on every database and version.
struct SchemaStatements {
    const char* version;          // the version the store holds
    const char* duplicateSerial;  // a serial given to two new units: serial, first, last unit
    const char* poolOffsets;      // every pool's id, size and offsets drawn
};
inline constexpr SchemaStatements kSchemaStatements{
    "SELECT max(version) FROM morlind_schema",
    "SELECT serial, min(id), max(id) FROM morlind_units WHERE kind = 'new' "
    "GROUP BY serial HAVING count(*) > 1 ORDER BY min(id) LIMIT 1",
    "SELECT id, size, next_offset FROM morlind_pools ORDER BY id"};

// The filter of the log and its summary, over the units `u` and their pools `p`: $1 the pool,
// $2 the earliest time.
inline constexpr const char* kLogFilterSql =
    "($1 IS NULL OR p.name = $1) AND ($2 IS NULL OR u.allocated_at >= $2)";

// The store's statements on `dialect` for a store of schema `version`.
StoreStatements MakeStoreStatements(const Dialect& dialect, int version);

}  // namespace production::sql
