#include "production/schema.h"

#include <string>
#include <vector>

#include "production/store_error.h"

namespace production {
namespace {

// Version 1. A pool's counter runs from offset 0 (first_counter) to size - 1 (last_counter);
// next_offset is the offset the next allocation takes. Every offset below next_offset has
// exactly one "new" unit (UNIQUE pool_id, serial_offset), inserted in the transaction that
// advanced the counter: that row explains the serial, whatever became of the unit.
//
// A unit's result is NULL until Finish; the store tells "in progress" from "abandoned" when it
// reads, from host, pid and allocated_at. handed_out is 1 once the station received the serial.
//
// Nor does pool_id declare its reference to the pools (they are never deleted): PostgreSQL
// would check it by locking the pool's row, which every station is updating, at each
// allocation.
//
// A new store is made as version 1 and then upgraded, so that every store, new or old, has
// been through the same statements.
std::vector<std::string> Version1(const std::string& id) {
    return {
        "CREATE TABLE morlind_schema (version INTEGER NOT NULL)",
        "CREATE TABLE morlind_pools ("
        " id " +
            id +
            ","
            " name TEXT NOT NULL UNIQUE,"
            " prefix TEXT NOT NULL,"
            " first_counter TEXT NOT NULL,"
            " last_counter TEXT NOT NULL,"
            " size BIGINT NOT NULL CHECK (size > 0),"
            " next_offset BIGINT NOT NULL DEFAULT 0 CHECK (next_offset BETWEEN 0 AND size),"
            " created_at TEXT NOT NULL)",
        "CREATE TABLE morlind_units ("
        " id " +
            id +
            ","
            " pool_id BIGINT,"
            " serial_offset BIGINT,"
            " serial TEXT NOT NULL,"
            " kind TEXT NOT NULL CHECK (kind IN ('new', 'rework')),"
            " allocated_at TEXT NOT NULL,"
            " station TEXT NOT NULL,"
            " host TEXT NOT NULL,"
            " pid BIGINT NOT NULL,"
            " handed_out INTEGER NOT NULL,"
            " result TEXT CHECK (result IN ('written', 'failed')),"
            " reason TEXT,"
            " identity_written TEXT,"
            " firmware_sha256 TEXT,"
            " previous_table TEXT,"
            " first_mismatch BIGINT,"
            " duration_ms BIGINT,"
            " finished_at TEXT,"
            " UNIQUE (pool_id, serial_offset),"
            " CHECK ((kind = 'new') = (serial_offset IS NOT NULL)))",
        "INSERT INTO morlind_schema (version) VALUES (1)",
    };
}

// Version 2.
// - Pools of kind 'list' hand out the serials of morlind_pool_serials in position order
//   (pool import); their counters are empty.
// - Units record whether their writes were verified (NULL: a version 1 unit, not recorded),
//   a reason code from a closed set, the device's key, the tool's version, and the unit that
//   replaced this one on its device (write --new-serial).
// - No two new units share a serial: the one index the units pay for at every allocation, the
//   store's own guarantee whatever path a row comes by. Rework rows repeat a serial by design.
std::vector<std::string> Version2() {
    return {
        "ALTER TABLE morlind_pools ADD COLUMN kind TEXT NOT NULL DEFAULT 'counter' "
        "CHECK (kind IN ('counter', 'list'))",
        "CREATE TABLE morlind_pool_serials ("
        " pool_id BIGINT NOT NULL,"
        " position BIGINT NOT NULL,"
        " serial TEXT NOT NULL UNIQUE,"
        " PRIMARY KEY (pool_id, position))",
        "ALTER TABLE morlind_units ADD COLUMN verified INTEGER",
        "ALTER TABLE morlind_units ADD COLUMN reason_code TEXT",
        "ALTER TABLE morlind_units ADD COLUMN device_key TEXT",
        "ALTER TABLE morlind_units ADD COLUMN tool_version TEXT",
        "ALTER TABLE morlind_units ADD COLUMN replaced_by BIGINT",
        "CREATE UNIQUE INDEX morlind_units_new_serial ON morlind_units (serial) "
        "WHERE kind = 'new'",
        "UPDATE morlind_schema SET version = 2",
    };
}

// Version 3: PostgreSQL allocates without a row that every station updates. Each pool draws its
// offsets from a sequence of its own (sql::Connection::AddPoolCounter), made with the pool, so
// the allocation is one INSERT and one synced commit; next_offset stays as it was at the upgrade.
// SQLite has one writer at a time anyway and keeps advancing next_offset in the allocation's
// transaction. An offset drawn whose unit never committed was never given to a device: the
// pool counts it as skipped.
void Version3(sql::Connection& connection) {
    for (const sql::Row& pool :
         connection.Run("SELECT id, size, next_offset FROM morlind_pools ORDER BY id")) {
        connection.AddPoolCounter(std::stoll(pool[0].value()), std::stoll(pool[1].value()),
                                  std::stoll(pool[2].value()));
    }
    connection.Run("UPDATE morlind_schema SET version = 3");
}

// A version 1 store may hold a serial given to two new units (overlapping pools were allowed):
// the unique index could not be built, and a person must decide what the units are.
// Version 4: indexes for the readers (the dashboard, pool list and show), so that what they
// show costs what it shows, not the whole log.
// - The units by time, with what the overview counts per station, pool and hour: a day's
//   counts are read from the index alone.
// - The units that are not a plain written new unit (no outcome yet, failed, rework, written
//   without verification, replaced): few on a working line. A pool's written count is its
//   allocated count less these, so pool counts never read the written units.
// Each index costs every allocation one more entry; the log is read far more often than a unit
// is added to it.
std::vector<std::string> Version4() {
    return {
        "CREATE INDEX morlind_units_time ON morlind_units "
        "(allocated_at, station, pool_id, kind, result)",
        "CREATE INDEX morlind_units_exceptions ON morlind_units "
        "(pool_id, kind, result, verified, replaced_by) WHERE " +
            std::string(kExceptionalUnitSql),
        "UPDATE morlind_schema SET version = 4",
    };
}

// Version 5: the units by serial, every kind, so that a serial or its first digits (the
// dashboard's search) is found as a range of the index, not by reading every unit. The unique
// index of version 2 holds the new units only; rework rows repeat their serial.
std::vector<std::string> Version5() {
    return {
        "CREATE INDEX morlind_units_serial ON morlind_units (serial)",
        "UPDATE morlind_schema SET version = 5",
    };
}

void RefuseDuplicates(sql::Connection& connection) {
    const auto rows = connection.Run(
        "SELECT serial, min(id), max(id) FROM morlind_units WHERE kind = 'new' "
        "GROUP BY serial HAVING count(*) > 1 ORDER BY min(id) LIMIT 1");
    if (!rows.empty()) {
        throw StoreError(StoreErrorKind::DuplicateSerial,
                         connection.Name() + " gave serial " + rows[0][0].value_or("") +
                             " to two new units (" + rows[0][1].value_or("") + " and " +
                             rows[0][2].value_or("") +
                             "); it stays at schema version 1 until one of them is corrected");
    }
}

void Upgrade(sql::Connection& connection) {
    connection.Begin(sql::Transaction::Schema);
    try {
        // Another station may have done it while this one waited for the lock.
        int version = ReadSchemaVersion(connection);
        if (version == 0) {
            for (const std::string& statement : Version1(connection.IdColumnSql())) {
                connection.Run(statement);
            }
            version = 1;
        }
        if (version == 1) {
            RefuseDuplicates(connection);
            for (const std::string& statement : Version2()) {
                connection.Run(statement);
            }
            version = 2;
        }
        if (version == 2) {
            Version3(connection);
            version = 3;
        }
        if (version == 3) {
            for (const std::string& statement : Version4()) {
                connection.Run(statement);
            }
            version = 4;
        }
        if (version == 4) {
            for (const std::string& statement : Version5()) {
                connection.Run(statement);
            }
        }
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

}  // namespace

int ReadSchemaVersion(sql::Connection& connection) {
    if (!connection.HasTable("morlind_schema")) {
        return 0;
    }
    const auto rows = connection.Run("SELECT max(version) FROM morlind_schema");
    if (rows.empty() || !rows[0][0]) {
        throw sql::Failure("its table morlind_schema holds no version");
    }
    const int version = std::stoi(*rows[0][0]);
    if (version > kSchemaVersion) {
        throw StoreError(StoreErrorKind::NewerSchema,
                         "the schema of " + connection.Name() + " has version " +
                             std::to_string(version) + ", newer than version " +
                             std::to_string(kSchemaVersion) +
                             " that this program knows: use a newer program with it");
    }
    return version;
}

int EnsureSchema(sql::Connection& connection) {
    if (ReadSchemaVersion(connection) < kSchemaVersion) {
        Upgrade(connection);
    }
    return kSchemaVersion;
}

}  // namespace production
