#include "production/schema.h"

#include <string>
#include <vector>

#include "production/store_error.h"

namespace production {
namespace {

// A pool's counter runs from offset 0 (first_counter) to size - 1 (last_counter); next_offset
// is the offset the next allocation takes. Every offset below next_offset has exactly one
// "new" unit (UNIQUE pool_id, serial_offset), inserted in the transaction that advanced the
// counter: that row explains the serial, whatever became of the unit.
//
// A unit's result is NULL until Finish; the store tells "in progress" from "abandoned" when it
// reads, from host, pid and allocated_at. handed_out is 1 once the station received the serial.
//
// Units have no index beyond their keys: every allocation and outcome would pay for one in
// the log a commit syncs, while the pools' counts read every unit anyway. Nor does pool_id
// declare its reference to the pools (they are never deleted): PostgreSQL would check it by
// locking the pool's row, which every station is updating, at each allocation.
std::vector<std::string> SchemaStatements(const std::string& id) {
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
        "INSERT INTO morlind_schema (version) VALUES (" + std::to_string(kSchemaVersion) + ")",
    };
}

// The stored version; 0 while the store has no schema.
int StoredVersion(sql::Connection& connection) {
    if (!connection.HasTable("morlind_schema")) {
        return 0;
    }
    const auto rows = connection.Run("SELECT max(version) FROM morlind_schema");
    if (rows.empty() || !rows[0][0]) {
        throw sql::Failure("its table morlind_schema holds no version");
    }
    return std::stoi(*rows[0][0]);
}

void CreateSchema(sql::Connection& connection) {
    connection.Begin(sql::Transaction::Schema);
    try {
        // Another station may have set it up while this one waited for the lock.
        if (StoredVersion(connection) == 0) {
            for (const std::string& statement : SchemaStatements(connection.IdColumnSql())) {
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

void EnsureSchema(sql::Connection& connection) {
    int version = StoredVersion(connection);
    if (version == 0) {
        CreateSchema(connection);
        version = StoredVersion(connection);
    }
    if (version > kSchemaVersion) {
        throw StoreError(StoreErrorKind::NewerSchema,
                         "the schema of " + connection.Name() + " has version " +
                             std::to_string(version) + ", newer than version " +
                             std::to_string(kSchemaVersion) +
                             " that this program knows: use a newer program with it");
    }
}

}  // namespace production
