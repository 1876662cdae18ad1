#include "production/sqlite_connection.h"

#include <sqlite3.h>

#include <cstring>
#include <type_traits>

#include "platform/text_format.h"
#include "production/store_error.h"

namespace production::sql {

// production/sql/sqlite/, built into the program.
extern const SchemaFiles kSqliteSchemaFiles;

namespace {

// Stations wait for each other's commits, each a synced write of a few milliseconds; a minute
// leaves room for eight stations and a checkpoint on a slow disk.
constexpr int kBusyTimeoutMs = 60'000;

// Statements are written with PostgreSQL's $1, $2, ...; SQLite numbers them ?1, ?2, ...
std::string SqliteSql(std::string sql) {
    for (char& c : sql) {
        if (c == '$') {
            c = '?';
        }
    }
    return sql;
}

void Bind(sqlite3_stmt* statement, int index, const Param& param) {
    std::visit(
        [&](const auto& value) {
            if (!value) {
                sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>) {
                sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(statement, index, *value);
            }
        },
        param);
}

// A file path as the path of a file: URI, its special characters escaped.
std::string UriPath(const std::string& path) {
    return platform::PercentEncoded(path, [](unsigned char c) {
        return c != '?' && c != '#' && c != '%' && c >= 0x20 && c < 0x7F;
    });
}

std::optional<std::string> TextOrNull(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, bool readOnly)
    : path(path), name("the production store \"" + path + "\"") {
    try {
        if (readOnly) {
            OpenReadOnly();
            return;
        }
        Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // WAL: a commit is one append and one sync of the log (a rollback journal syncs the
        // journal and the database, and renews the journal, on every commit), and the log can
        // be read while a station allocates. All stations must then be on this machine, which
        // SQLite's locking needs anyway. FULL syncs the log at every commit, so a serial
        // handed out survives a power cut.
        Execute("PRAGMA journal_mode = WAL");
        Execute("PRAGMA synchronous = FULL");
    } catch (const Failure& failure) {
        sqlite3_close_v2(db);
        db = nullptr;
        throw StoreError(StoreErrorKind::Unusable, "cannot open " + name + ": " + failure.what());
    }
}

void SqliteConnection::Open(const std::string& file, int flags) {
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        throw Failure(Reason());
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

// A store in WAL mode is read through its shared-memory file beside it, which a read-only
// connection may use but not create. Where it cannot be created (a read-only folder, medium or
// snapshot) no station can be writing the store either, so it is read as an immutable file.
void SqliteConnection::OpenReadOnly() {
    Open(path, SQLITE_OPEN_READONLY);
    try {
        Execute("SELECT count(*) FROM sqlite_master");
        return;
    } catch (const Failure&) {
        const int code = sqlite3_extended_errcode(db);
        if ((code & 0xFF) != SQLITE_CANTOPEN && (code & 0xFF) != SQLITE_READONLY) {
            throw;
        }
    }
    sqlite3_close_v2(db);
    db = nullptr;
    Open("file:" + UriPath(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    Execute("SELECT count(*) FROM sqlite_master");
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, statement] : statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
}

std::string SqliteConnection::Reason() const {
    if (db == nullptr) {
        return "out of memory";
    }
    std::string reason = sqlite3_errmsg(db);
    if (const int error = sqlite3_system_errno(db); error != 0) {
        reason += " (" + std::string(std::strerror(error)) + ")";
    }
    return reason;
}

void SqliteConnection::Execute(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw Failure(Reason());
    }
}

sqlite3_stmt* SqliteConnection::Prepared(const std::string& sql) {
    if (auto found = statements.find(sql); found != statements.end()) {
        return found->second;
    }
    const std::string text = SqliteSql(sql);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        throw Failure(Reason());
    }
    statements.emplace(sql, statement);
    return statement;
}

std::vector<Row> SqliteConnection::Run(const std::string& sql, const std::vector<Param>& params) {
    sqlite3_stmt* statement = Prepared(sql);
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};
    for (std::size_t i = 0; i < params.size(); ++i) {
        Bind(statement, static_cast<int>(i + 1), params[i]);
    }
    std::vector<Row> rows;
    int stepped;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
        Row& row = rows.emplace_back();
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                row.emplace_back();
            } else {
                const auto* text = sqlite3_column_text(statement, column);
                row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                             sqlite3_column_bytes(statement, column)));
            }
        }
    }
    if (stepped != SQLITE_DONE) {
        throw Failure(Reason());
    }
    return rows;
}

bool SqliteConnection::HasTable(const std::string& table) {
    return !Run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1",
                {std::optional<std::string>(table)})
                .empty();
}

void SqliteConnection::Begin(Transaction transaction) {
    // A write takes the write lock when it begins: a transaction that read first and wrote
    // later could find another station's commit in between and fail instead of waiting.
    Execute(transaction == Transaction::Read ? "BEGIN" : "BEGIN IMMEDIATE");
}

void SqliteConnection::Commit() {
    Execute("COMMIT");
}

void SqliteConnection::Rollback() noexcept {
    if (sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// In WAL mode a commit appends to the log with write(), which outlives the process at once; only
// a synced commit waits for the disk, and syncing the log syncs every commit before it too.
std::vector<Row> SqliteConnection::RunUnsynced(const std::string& sql,
                                               const std::vector<Param>& params) {
    Execute("PRAGMA synchronous = NORMAL");
    struct Synced {
        SqliteConnection* connection;
        ~Synced() {
            sqlite3_exec(connection->db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        }
    } synced{this};
    return Run(sql, params);
}

// One writer at a time holds the whole file, so the pool's counter is the offset: BEGIN
// IMMEDIATE waits for the other stations' writes (busy timeout), the counter read and advanced
// here cannot change before the unit is in, and the one commit syncs the log.
std::optional<AllocatedUnit> SqliteConnection::AllocateUnit(const UnitRequest& request) {
    Begin(Transaction::Write);
    try {
        auto rows =
            Run("UPDATE morlind_pools SET next_offset = next_offset + 1 "
                "WHERE id = $1 AND next_offset < size RETURNING next_offset - 1",
                {std::optional<std::int64_t>(request.poolId)});
        if (rows.empty()) {
            Rollback();
            return std::nullopt;
        }
        const std::int64_t offset = std::stoll(rows[0][0].value());
        // A list pool's serial comes from its list; a counter pool's from its range.
        const std::string serial =
            request.fromList
                ? "(SELECT serial FROM morlind_pool_serials WHERE pool_id = $1 AND position = $2)"
                : "$3";
        rows =
            Run("INSERT INTO morlind_units (pool_id, serial_offset, serial, kind, allocated_at, "
                "station, host, pid, handed_out, device_key, tool_version) VALUES ($1, $2, " +
                    serial + ", 'new', " + Words().now +
                    ", $4, $5, $6, 1, $7, $8) RETURNING id, serial",
                {std::optional<std::int64_t>(request.poolId), std::optional<std::int64_t>(offset),
                 std::optional<std::string>(
                     request.fromList ? "" : request.range.SerialAt(static_cast<Uint128>(offset))),
                 std::optional<std::string>(request.origin.station),
                 std::optional<std::string>(request.host), std::optional<std::int64_t>(request.pid),
                 TextOrNull(request.origin.deviceKey), TextOrNull(request.origin.toolVersion)});
        AllocatedUnit unit{std::stoll(rows.at(0)[0].value()), rows.at(0)[1].value()};
        Commit();
        return unit;
    } catch (...) {
        Rollback();
        throw;
    }
}

// One writer at a time holds the file, so a pool's counter is its next_offset.
const Dialect& SqliteConnection::Words() const {
    static const Dialect words{"strftime('%Y-%m-%dT%H:%M:%fZ', 'now')",
                               "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour')", "p.next_offset"};
    return words;
}

const SchemaFiles& SqliteConnection::Schema() const {
    return kSqliteSchemaFiles;
}

}  // namespace production::sql
