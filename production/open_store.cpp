#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "production/postgresql_connection.h"
#include "production/sql_store.h"
#include "production/sqlite_connection.h"
#include "production/store.h"

namespace production {
namespace {

bool IsPostgresql(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0 ||
           db.find('=') != std::string::npos;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

}  // namespace

std::string DefaultStorePath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An XDG base folder must be absolute; anything else is ignored.
    const std::filesystem::path base = dataHome != nullptr && dataHome[0] == '/'
                                           ? std::filesystem::path(dataHome)
                                           : std::filesystem::path(HomeFolder()) / ".local/share";
    return (base / "morlind" / "production.db").string();
}

std::unique_ptr<Store> OpenStore(const std::string& db, StoreAccess access) {
    if (IsPostgresql(db)) {
        return std::make_unique<SqlStore>(std::make_unique<sql::PostgresqlConnection>(db), access);
    }
    const std::string path = db.empty() ? DefaultStorePath() : db;
    std::error_code error;
    if (access != StoreAccess::Create) {
        // SQLite would create the file: a mistyped path would become an empty store.
        if (!std::filesystem::exists(path, error)) {
            throw StoreError(StoreErrorKind::NoStore,
                             "no production store at " + path +
                                 " (only pool create and pool import create one)");
        }
    } else if (db.empty()) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw StoreError(StoreErrorKind::Unusable,
                             "cannot create the folder " + folder.string() +
                                 " for the production store: " + error.message());
        }
    }
    return std::make_unique<SqlStore>(
        std::make_unique<sql::SqliteConnection>(path, access == StoreAccess::Read), access);
}

}  // namespace production
