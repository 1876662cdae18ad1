#pragma once

// The store's tables, the same for SQLite and PostgreSQL, and their version: set up and upgraded
// by each database's files of SQL (schema_files.h).

#include "production/schema_files.h"
#include "production/sql_connection.h"

namespace production {

// The units that are not a plain written new unit, as the index morlind_units_exceptions
// (version 4, upgrade-4.sql) holds them: a query that names this condition word for word reads that
// index.
inline constexpr const char* kExceptionalUnitSql =
    "(result IS NULL OR result <> 'written' OR kind = 'rework' OR verified = 0 "
    "OR replaced_by IS NOT NULL)";

// The same condition for a store of `version`: version 1 has no verified and replaced_by, and
// there it holds for every unit.
inline const char* ExceptionalUnitSql(int version) {
    return version >= 2 ? kExceptionalUnitSql : "(1 = 1)";
}

// The version the store holds; 0 while it has no schema. NewerSchema when the store was written
// by a newer program. Throws sql::Failure when a statement fails.
int ReadSchemaVersion(sql::Connection& connection);

// Creates the tables on first use, or upgrades an older schema, each in one transaction; returns
// kSchemaVersion. NewerSchema when the store was written by a newer program; StoreError
// (DuplicateSerial) when a version 1 store already gave one serial to two new units, which the
// version 2 schema forbids. Throws sql::Failure when a statement fails.
int EnsureSchema(sql::Connection& connection);

}  // namespace production
