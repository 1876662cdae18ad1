#pragma once

// The production store opened for looking only, by a program that must never change it (the
// dashboard): a SQLite file opened read-only, a PostgreSQL session whose every transaction is
// read-only. Opening never creates a file, a folder or a table.

#include <memory>
#include <string>

#include "production/sql_connection.h"
#include "production/store.h"
#include "production/store_reader.h"

namespace production {

struct ReadOnlyStore {
    std::unique_ptr<Store> store;         // pools and the log by the store's own rules
    std::unique_ptr<StoreReader> reader;  // a page's aggregates and tables, over the same session
    // The store's own connection, which `reader` reads through; lives as long as `store`.
    sql::Connection* connection = nullptr;
};

// Opens the store that `db` names, as OpenStore does (the same texts), for reading only.
// StoreError (Unusable) when there is no such store, it holds no production log yet, or it
// cannot be opened read-only; NewerSchema when a newer program wrote it.
ReadOnlyStore OpenReadOnlyStore(const std::string& db);

}  // namespace production
