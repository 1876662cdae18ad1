#include "production/schema.h"

#include <string>
#include <string_view>
#include <vector>

#include "production/store_error.h"

namespace production {
namespace {

// Version 3: each pool draws its offsets from a counter of its own (a PostgreSQL sequence,
// sql::Connection::AddPoolCounter), made here for the pools already there with the offsets they
// have drawn.
void AddPoolCounters(sql::Connection& connection) {
    for (const sql::Row& pool : connection.Run(sql::kSchemaStatements.poolOffsets, {})) {
        connection.AddPoolCounter(std::stoll(pool[0].value()), std::stoll(pool[1].value()),
                                  std::stoll(pool[2].value()));
    }
}

// A version 1 store may hold a serial given to two new units (overlapping pools were allowed):
// the unique index of version 2 could not be built, and a person must decide what the units are.
void RefuseDuplicates(sql::Connection& connection) {
    const auto rows = connection.Run(sql::kSchemaStatements.duplicateSerial, {});
    if (!rows.empty()) {
        throw StoreError(StoreErrorKind::DuplicateSerial,
                         connection.Name() + " gave serial " + rows[0][0].value_or("") +
                             " to two new units (" + rows[0][1].value_or("") + " and " +
                             rows[0][2].value_or("") +
                             "); it stays at schema version 1 until one of them is corrected");
    }
}

// What an upgrade to `version` does before its file runs.
void PrepareUpgrade(sql::Connection& connection, int version) {
    if (version == 2) {
        RefuseDuplicates(connection);
    } else if (version == 3) {
        AddPoolCounters(connection);
    }
}

void Upgrade(sql::Connection& connection) {
    connection.Begin(sql::Transaction::Schema);
    try {
        // Another station may have done it while this one waited for the lock.
        for (int version = ReadSchemaVersion(connection); version < kSchemaVersion; ++version) {
            PrepareUpgrade(connection, version + 1);
            for (const std::string& statement :
                 sql::StatementsOf(connection.Schema().at(static_cast<std::size_t>(version)))) {
                connection.Run(statement, {});
            }
        }
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

}  // namespace

std::vector<std::string> sql::StatementsOf(std::string_view file) {
    std::vector<std::string> statements;
    std::string statement;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
        const std::size_t text = line.find_first_not_of(" \t\r");
        if (text == std::string_view::npos || line.substr(text, 2) == "--") {
            continue;
        }
        line = line.substr(0, line.find_last_not_of(" \t\r") + 1);
        statement += (statement.empty() ? "" : "\n") + std::string(line);
        if (statement.back() == ';') {
            statement.pop_back();
            statements.push_back(std::move(statement));
            statement.clear();
        }
    }
    if (!statement.empty()) {
        statements.push_back(std::move(statement));
    }
    return statements;
}

int ReadSchemaVersion(sql::Connection& connection) {
    if (!connection.HasTable("morlind_schema")) {
        return 0;
    }
    const auto rows = connection.Run(sql::kSchemaStatements.version, {});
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
