#pragma once

// What a libpq result says: whether its statement succeeded, its SQLSTATE, its rows.

#include <string>
#include <vector>

#include "production/sql_connection.h"

struct pg_result;

namespace production::sql {

std::vector<Row> RowsOf(const pg_result* result);

bool Succeeded(const pg_result* result);

// A failed result's SQLSTATE; empty for none.
std::string StateOf(const pg_result* result);

}  // namespace production::sql
