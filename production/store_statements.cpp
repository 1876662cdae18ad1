#include "production/store_statements.h"

#include "production/log_rows.h"
#include "production/schema.h"
#include "production/unit_counts.h"

namespace production::sql {
namespace {

// A pool's statement, as a store of `version` reads it: the pool's kind and the units' columns of
// version 2 read as NULL in a version 1 store, and a pool's offsets drawn are its next_offset
// before version 3.
struct Columns {
    int version;
    const Dialect& dialect;

    std::string Since2(const std::string& expression) const {
        return version >= 2 ? expression : std::string("NULL");
    }
    std::string Taken() const {
        return version >= 3 ? dialect.taken : std::string("p.next_offset");
    }
};

// The pools and units that a new pool would share a serial with.
void DeclarePools(StoreStatements& s, const Columns& c) {
    s.findPool = "SELECT id, prefix, first_counter, last_counter, " + c.Since2("kind") +
                 " FROM morlind_pools WHERE name = $1";
    s.poolExists = "SELECT 1 FROM morlind_pools WHERE name = $1";
    s.counterPools =
        "SELECT name, prefix, first_counter, last_counter FROM morlind_pools "
        "WHERE kind = 'counter'";
    s.listedSerialInSpan =
        "SELECT p.name, s.serial FROM morlind_pool_serials s "
        "JOIN morlind_pools p ON p.id = s.pool_id "
        "WHERE length(s.serial) = $1 AND s.serial BETWEEN $2 AND $3 ORDER BY s.serial LIMIT 1";
    s.listedSerials =
        "SELECT s.serial, p.name FROM morlind_pool_serials s "
        "JOIN morlind_pools p ON p.id = s.pool_id";
    s.unitSerials = "SELECT upper(serial), min(id) FROM morlind_units GROUP BY upper(serial)";
    s.insertPool =
        "INSERT INTO morlind_pools (name, prefix, first_counter, last_counter, size, "
        "next_offset, created_at, kind) VALUES ($1, $2, $3, $4, $5, 0, " +
        c.dialect.now + ", $6) ON CONFLICT (name) DO NOTHING RETURNING id";
    s.insertPoolSerial =
        "INSERT INTO morlind_pool_serials (pool_id, position, serial) VALUES ($1, $2, $3)";
}

void DeclareStatuses(StoreStatements& s, const Columns& c) {
    const std::string ofPool =
        "($1 IS NULL OR pool_id IN (SELECT id FROM morlind_pools WHERE name = $1))";
    s.statusPools = "SELECT p.id, p.name, p.prefix, p.first_counter, p.last_counter, " + c.Taken() +
                    ", " + c.Since2("p.kind") + ", p.size FROM morlind_pools p " +
                    "WHERE ($1 IS NULL OR p.name = $1) ORDER BY p.name";
    // A pool's new units, counted from the unique index on (pool, offset) alone: a new unit has
    // an offset and a rework unit none.
    s.statusNewUnits =
        "SELECT pool_id, count(*) FROM morlind_units WHERE pool_id IS NOT NULL AND "
        "serial_offset IS NOT NULL AND " +
        ofPool + " GROUP BY pool_id";
    // The units with an outcome or a kept serial that are not a plain written new unit (few: the
    // index of exceptional units holds them); a pool's other new units were written.
    s.statusExceptions = "SELECT pool_id, kind, result, " + c.Since2("verified") + ", " +
                         c.Since2("CASE WHEN replaced_by IS NULL THEN 0 ELSE 1 END") +
                         ", count(*) FROM morlind_units WHERE " + ExceptionalUnitSql(c.version) +
                         " AND pool_id IS NOT NULL AND "
                         "(result IS NOT NULL OR kind = 'rework') AND " +
                         ofPool + " GROUP BY 1, 2, 3, 4, 5";
    s.statusOpenUnits = "SELECT pool_id, host, pid, CASE WHEN allocated_at < " + c.dialect.hourAgo +
                        " THEN 1 ELSE 0 END FROM morlind_units WHERE result IS NULL AND kind = "
                        "'new' AND " +
                        ofPool;
    s.statusListSerials =
        "SELECT s.pool_id, s.position, s.serial FROM morlind_pool_serials s "
        "JOIN morlind_pools p ON p.id = s.pool_id WHERE ($1 IS NULL OR p.name = $1) "
        "AND s.position IN (0, " +
        c.Taken() + ", p.size - 1)";
}

void DeclareUnits(StoreStatements& s, const Columns& c) {
    const std::string columns =
        "INSERT INTO morlind_units (pool_id, serial, kind, allocated_at, station, host, pid, "
        "handed_out, device_key, tool_version) ";
    s.insertReworkUnit = columns + "VALUES (NULL, $1, 'rework', " + c.dialect.now +
                         ", $2, $3, $4, 1, $5, $6) RETURNING id";
    // Only a serial the pool has handed out, to a new unit, can be on a device; any other one
    // will still be handed out (the unique index on new units' serials finds it).
    s.insertKeptUnit = columns + "SELECT $1, $2, 'rework', " + c.dialect.now +
                       ", $3, $4, $5, 1, $6, $7 WHERE EXISTS (SELECT 1 FROM morlind_units n "
                       "WHERE n.kind = 'new' AND n.serial = $8 AND n.pool_id = $1) "
                       "RETURNING id";
    // Written again to confirm it, the same outcome replaces itself.
    s.writeOutcome =
        "UPDATE morlind_units SET result = $2, reason = $3, identity_written = $4, "
        "firmware_sha256 = $5, previous_table = $6, first_mismatch = $7, duration_ms = $8, "
        "verified = $9, reason_code = $10, finished_at = coalesce(finished_at, " +
        c.dialect.now + ") WHERE id = $1 AND (result IS NULL OR $11 = 1) RETURNING id";
    s.unitResult = "SELECT result FROM morlind_units WHERE id = $1";
    s.markReplaced = "UPDATE morlind_units SET replaced_by = $2 WHERE id = $1";
    s.noteUnit =
        "UPDATE morlind_units SET reason = CASE WHEN coalesce(reason, '') = '' THEN $2 "
        "ELSE reason || '; ' || $2 END WHERE id = $1";
    s.findIssued =
        "SELECT u.id, u.serial, p.name, u.station, coalesce(u.finished_at, u.allocated_at) "
        "FROM morlind_units u LEFT JOIN morlind_pools p ON p.id = u.pool_id "
        "WHERE u.serial = $1 AND u.kind = 'new' AND u.result = 'written' "
        "ORDER BY u.id LIMIT 1";
}

void DeclareLog(StoreStatements& s, const Columns& c) {
    s.logRows = "SELECT " + LogRowColumns(c.version, c.dialect) + kLogRowsFrom + "WHERE " +
                kLogFilterSql + " AND u.id > $3 ORDER BY u.id LIMIT $4";
    for (const SummaryBy by : {SummaryBy::Station, SummaryBy::Pool, SummaryBy::Day, SummaryBy::Hour,
                               SummaryBy::Reason}) {
        s.summary[by] =
            MakeCountStatements(c.dialect, c.version, SummaryKey(by, c.version), kLogFilterSql);
    }
}

}  // namespace

StoreStatements MakeStoreStatements(const Dialect& dialect, int version) {
    const Columns columns{version, dialect};
    StoreStatements statements;
    DeclarePools(statements, columns);
    DeclareStatuses(statements, columns);
    DeclareUnits(statements, columns);
    DeclareLog(statements, columns);
    return statements;
}

}  // namespace production::sql
