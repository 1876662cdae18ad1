#pragma once

// How a unit's row of the production log is read: the columns and what they mean, in one place
// for every reader of the log (the store's Log, the dashboard's tables).

#include <string>

#include "production/sql_connection.h"
#include "production/store_statements.h"
#include "production/store_types.h"

namespace production {

// The units and their pools, as `u` and `p`: a log query reads FROM this.
inline constexpr const char* kLogRowsFrom =
    " FROM morlind_units u LEFT JOIN morlind_pools p ON p.id = u.pool_id ";

// The columns LogRowOf reads, over kLogRowsFrom, for a store of schema `version` (a version 1
// store has no verified, reason code, device key, tool version or replaced_by: they read as
// NULL), on `dialect`.
std::string LogRowColumns(int version, const sql::Dialect& dialect);

// A row of LogRowColumns as the log tells it: a unit without an outcome is in progress while its
// station may still be working on it, and abandoned (interrupted) once not.
LogRow LogRowOf(const sql::Row& row);

}  // namespace production
