// Makes a production store such as a line fills in a few days, for the dashboard's benchmark and
// the README's pictures: pools, and units spread evenly over the last hours, round-robin over
// the stations, most written, some failed for one of a few reasons, a few abandoned or reworked.
//   dashboard_store_generator DB [UNITS] [STATIONS] [POOLS] [HOURS]   (100000 8 3 48)
// DB is a SQLite file or a PostgreSQL connection string, as morlind-cli --db takes it. The
// units go in by SQL in one transaction, with the times a line would have given them: the
// store's own interface stamps every unit with the present.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "production/postgresql_connection.h"
#include "production/serial_range.h"
#include "production/sql_values.h"
#include "production/sqlite_connection.h"
#include "production/store.h"

namespace {

using production::sql::Int;
using production::sql::Param;
using production::sql::Text;

Param NullText() {
    return std::optional<std::string>();
}
Param NullInt() {
    return std::optional<std::int64_t>();
}

std::string Utc(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = ms / 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", parts, ms % 1000);
}

// The same texts as morlind-cli's --db: a connection string or URI names PostgreSQL.
bool IsPostgresql(const std::string& db) {
    return db.find('=') != std::string::npos || db.rfind("postgres", 0) == 0;
}

std::unique_ptr<production::sql::Connection> Connect(const std::string& db) {
    if (IsPostgresql(db)) {
        return std::make_unique<production::sql::PostgresqlConnection>(db);
    }
    return std::make_unique<production::sql::SqliteConnection>(db, false);
}

// A failure's reason as a station tells it, and its code in the log.
const struct {
    const char* code;
    const char* reason;
} kFailures[] = {{"verify-mismatch", "verify found a difference at byte 18"},
                 {"device-gone", "the device did not answer"},
                 {"library-status", "the library refused the write (status -2)"}};

void Generate(const std::string& db, int units, int stations, int pools, int hours) {
    std::vector<production::SerialRange> ranges;
    {
        auto store = production::OpenStore(db);
        for (int p = 0; p < pools; ++p) {
            const std::string name = std::string("pool-") + static_cast<char>('a' + p);
            const std::string prefix = fmt::format("00A1B2C{:X}", p);
            store->CreatePool({name, prefix, "000000", "FFFFFF"});
            ranges.push_back(production::CheckPoolDefinition({name, prefix, "000000", "FFFFFF"}));
        }
    }
    auto connection = Connect(db);
    std::vector<std::int64_t> poolIds;
    for (const auto& range : ranges) {
        poolIds.push_back(std::stoll(
            connection->Run("SELECT id FROM morlind_pools WHERE name = $1", {Text(range.name)})
                .at(0)
                .at(0)
                .value()));
    }
    const auto now = std::chrono::system_clock::now();
    const std::chrono::milliseconds span = std::chrono::hours(hours);
    std::vector<std::int64_t> used(ranges.size(), 0);
    connection->Begin(production::sql::Transaction::Write);
    for (int i = 0; i < units; ++i) {
        const auto when = now - span + span * (i + 1) / units - std::chrono::seconds(1);
        const int station = i % stations;
        const std::size_t pool = static_cast<std::size_t>(station % pools);
        // Each station fails a little more often than the one before it.
        const int roll = static_cast<int>((static_cast<std::int64_t>(i) * 7919) % 100);
        const bool rework = i % 101 == 7 && used[pool] > 0;
        const bool open = i % 211 == 5;
        const bool failed = !open && roll < 2 + station;
        const std::int64_t offset = rework ? used[pool] / 2 : used[pool]++;
        const std::string serial = ranges[pool].SerialAt(static_cast<production::Uint128>(offset));
        connection->Run(
            "INSERT INTO morlind_units (pool_id, serial_offset, serial, kind, allocated_at, "
            "station, host, pid, handed_out, result, reason, identity_written, firmware_sha256, "
            "previous_table, first_mismatch, duration_ms, finished_at, reason_code) VALUES ($1, "
            "$2, "
            "$3, $4, $5, $6, 'generator', 0, 1, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
            {
                Int(poolIds[pool]),
                rework ? NullInt() : Int(offset),
                Text(serial),
                Text(rework ? "rework" : "new"),
                Text(Utc(when)),
                Text("station-" + std::to_string(station + 1)),
                open ? NullText() : Text(failed ? "failed" : "written"),
                failed ? Text(kFailures[i % 3].reason) : NullText(),
                open ? NullText()
                     : Text(R"({"vendor_id":"E1D0","product_id":"4870","serial_number":")" +
                            serial + R"(","product_string":"BR4870-Bridge"})"),
                open ? NullText() : Text(std::string(64, 'c')),
                open ? NullText() : Text(std::string(256, 'F')),
                failed && i % 3 == 0 ? Int(18) : NullInt(),
                open ? NullInt() : Int(900 + i % 400),
                open ? NullText() : Text(Utc(when + std::chrono::seconds(1))),
                failed ? Text(kFailures[i % 3].code) : NullText(),
            });
    }
    // A pool's serials drawn: SQLite counts them in the pool's row, PostgreSQL in the pool's
    // sequence.
    const bool postgresql =
        dynamic_cast<production::sql::PostgresqlConnection*>(connection.get()) != nullptr;
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        if (!postgresql) {
            connection->Run("UPDATE morlind_pools SET next_offset = $2 WHERE id = $1",
                            {Int(poolIds[p]), Int(used[p])});
        } else if (used[p] > 0) {
            connection->Run("SELECT setval(('morlind_pool_' || $1 || '_seq')::regclass, $2, true)",
                            {Int(poolIds[p]), Int(used[p] - 1)});
        }
    }
    connection->Commit();
    // What autovacuum does to a table filled over days, done at once: the planner's statistics,
    // and the visibility map that lets a count read an index alone.
    if (IsPostgresql(db)) {
        connection->Run("VACUUM ANALYZE morlind_units");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 6) {
        std::cerr << "usage: dashboard_store_generator DB [UNITS] [STATIONS] [POOLS] [HOURS]\n";
        return 1;
    }
    const auto number = [&](int index, int fallback) {
        return argc > index ? std::stoi(argv[index]) : fallback;
    };
    try {
        Generate(argv[1], number(2, 100000), number(3, 8), number(4, 3), number(5, 48));
    } catch (const std::exception& error) {
        std::cerr << "dashboard_store_generator: " << error.what() << std::endl;
        return 8;
    }
    return 0;
}
