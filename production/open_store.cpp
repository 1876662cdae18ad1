/*
 * Opens the production store that a --db value names. A PostgreSQL connection string goes to the
 * PostgreSQL store. Any other value is a SQLite file path, and an empty value means the default
 * file in the user's data folder. For every access except Create the file must already exist; for
 * Create on the default path, its folder is made first. Either connection is wrapped in a SqlStore
 * with the requested access.
 */
#include <filesystem>
#include <system_error>

#include "platform/path.h"
#include "platform/system.h"
#if MORLIND_POSTGRESQL_STORE
#include "production/postgresql_connection.h"
#endif
#include "production/sql_store.h"
#include "production/sqlite_connection.h"
#include "production/store.h"

namespace production {
namespace {

// A URI prefix or any '=' (the keyword=value form, such as "host=db dbname=prod") selects
// PostgreSQL; rfind from position 0 tests only the prefix.
bool IsPostgresql(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0 ||
           db.find('=') != std::string::npos;
}

// The PostgreSQL store needs libpq, which the Windows build does not carry yet.
std::unique_ptr<Store> OpenPostgresqlStore(const std::string& db, StoreAccess access) {
#if MORLIND_POSTGRESQL_STORE
    return std::make_unique<SqlStore>(std::make_unique<sql::PostgresqlConnection>(db), access);
#else
    static_cast<void>(db);
    static_cast<void>(access);
    throw StoreError(StoreErrorKind::Unusable,
                     "the PostgreSQL store is Linux-only: on Windows, --db names a SQLite file");
#endif
}

}  // namespace

std::string DefaultStorePath() {
    return platform::Utf8FromPath(platform::UserDataFolder() / "morlind" / "production.db");
}

std::unique_ptr<Store> OpenStore(const std::string& db, StoreAccess access) {
    if (IsPostgresql(db)) {
        return OpenPostgresqlStore(db, access);
    }
    const std::string path = db.empty() ? DefaultStorePath() : db;
    // The error_code overloads do not throw: an exists() that fails reads as false and reports no
    // store.
    std::error_code error;
    if (access != StoreAccess::Create) {
        // SQLite would create the file: a mistyped path would become an empty store.
        if (!std::filesystem::exists(platform::PathFromUtf8(path), error)) {
            throw StoreError(StoreErrorKind::NoStore,
                             "no production store at " + path +
                                 " (only pool create and pool import create one)");
        }
    } else if (db.empty()) {
        // Only the default path gets its folder made; the folder of a path the user names is left
        // as it is.
        const std::filesystem::path folder = platform::PathFromUtf8(path).parent_path();
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw StoreError(StoreErrorKind::Unusable,
                             "cannot create the folder " + platform::Utf8FromPath(folder) +
                                 " for the production store: " + error.message());
        }
    }
    // The flag is true only for Read access, so the SQLite file is opened read-only just then.
    return std::make_unique<SqlStore>(
        std::make_unique<sql::SqliteConnection>(path, access == StoreAccess::Read), access);
}

}  // namespace production
