#include "production/read_only_store.h"

#include <libpq-fe.h>

#include <filesystem>
#include <system_error>

#include "production/postgresql_connection.h"
#include "production/sql_store.h"
#include "production/sqlite_connection.h"

namespace production {
namespace {

bool IsPostgresql(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0 ||
           db.find('=') != std::string::npos;
}

std::unique_ptr<sql::Connection> OpenSqlite(const std::string& db) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::absolute(db.empty() ? DefaultStorePath() : db, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        throw StoreError(StoreErrorKind::Unusable,
                         "there is no production store \"" + path.string() + "\"");
    }
    auto connection = std::make_unique<sql::SqliteConnection>(path.string(), true);
    // A reader goes through the whole log for the pools' counts: mapped, its pages are read
    // from the system's cache in place rather than copied into the connection's.
    try {
        connection->Run("PRAGMA mmap_size = 1073741824", {});
    } catch (const sql::Failure&) {
        // Reading without the map works the same, only slower.
    }
    return connection;
}

// A libpq key=value value, quoted.
std::string Quoted(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// The same connection string as key=value pairs, its server options extended so that every
// transaction of the session is read-only, and a reader's counts are grouped in a hash table:
// the planner cannot tell how few groups a day's units make per hour, and with the default
// work_mem it would sort the whole day instead (five times slower). A string libpq cannot parse is
// returned as it is, for the connection to refuse with its reason.
std::string ReadOnlyConninfo(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        PQfreemem(error);
        return conninfo;
    }
    std::string pairs;
    std::string serverOptions;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr) {
            continue;
        }
        if (std::string(option->keyword) == "options") {
            serverOptions = std::string(option->val) + " ";
        } else {
            pairs += std::string(option->keyword) + "=" + Quoted(option->val) + " ";
        }
    }
    PQconninfoFree(options);
    return pairs + "options=" +
           Quoted(serverOptions + "-c default_transaction_read_only=on -c work_mem=16MB");
}

std::unique_ptr<sql::Connection> OpenPostgresql(const std::string& db) {
    auto connection = std::make_unique<sql::PostgresqlConnection>(ReadOnlyConninfo(db));
    std::vector<sql::Row> rows;
    try {
        rows = connection->Run("SHOW default_transaction_read_only", {});
    } catch (const sql::Failure& failure) {
        throw StoreError(StoreErrorKind::Unusable,
                         "cannot read from " + connection->Name() + ": " + failure.what());
    }
    if (rows.empty() || rows[0].empty() || rows[0][0] != "on") {
        throw StoreError(StoreErrorKind::Unusable,
                         connection->Name() + " did not make the session read-only");
    }
    return connection;
}

}  // namespace

ReadOnlyStore OpenReadOnlyStore(const std::string& db) {
    std::unique_ptr<sql::Connection> connection =
        IsPostgresql(db) ? OpenPostgresql(db) : OpenSqlite(db);
    bool hasLog = false;
    try {
        hasLog = connection->HasTable("morlind_schema");
    } catch (const sql::Failure& failure) {
        throw StoreError(StoreErrorKind::Unusable,
                         "cannot read " + connection->Name() + ": " + failure.what());
    }
    if (!hasLog) {
        throw StoreError(StoreErrorKind::Unusable,
                         connection->Name() + " holds no production log yet");
    }
    ReadOnlyStore opened;
    opened.connection = connection.get();
    opened.store = std::make_unique<SqlStore>(std::move(connection), StoreAccess::Read);
    opened.reader = std::make_unique<StoreReader>(*opened.connection);
    return opened;
}

}  // namespace production
