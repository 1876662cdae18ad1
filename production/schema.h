#pragma once

// The store's tables, the same for SQLite and PostgreSQL, and their version.

#include "production/sql_connection.h"

namespace production {

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 1;

// Creates the tables on first use; NewerSchema when the store was written by a newer program.
// Throws sql::Failure when a statement fails.
void EnsureSchema(sql::Connection& connection);

}  // namespace production
