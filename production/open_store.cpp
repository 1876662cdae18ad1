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

std::unique_ptr<Store> OpenStore(const std::string& db) {
    if (IsPostgresql(db)) {
        return std::make_unique<SqlStore>(std::make_unique<sql::PostgresqlConnection>(db));
    }
    std::string path = db;
    if (path.empty()) {
        path = DefaultStorePath();
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw StoreError(StoreErrorKind::Unusable,
                             "cannot create the folder " + folder.string() +
                                 " for the production store: " + error.message());
        }
    }
    return std::make_unique<SqlStore>(std::make_unique<sql::SqliteConnection>(path));
}

}  // namespace production
