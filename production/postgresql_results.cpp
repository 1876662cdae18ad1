// What a libpq result says: whether its statement succeeded, its SQLSTATE, its rows.

#include "production/postgresql_results.h"

#include <libpq-fe.h>

namespace production::sql {

// Each row holds one entry per column, and SQL NULL is an empty entry. Values are copied with
// their length, so bytes past an embedded zero are kept.
std::vector<Row> RowsOf(const PGresult* result) {
    std::vector<Row> rows(static_cast<std::size_t>(PQntuples(result)));
    for (int r = 0; r < PQntuples(result); ++r) {
        for (int c = 0; c < PQnfields(result); ++c) {
            if (PQgetisnull(result, r, c)) {
                rows[r].emplace_back();
            } else {
                rows[r].emplace_back(
                    std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        }
    }
    return rows;
}

// Only COMMAND_OK and TUPLES_OK count as success; libpq gives a null result a fatal status, so
// null fails too.
bool Succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string StateOf(const PGresult* result) {
    // A null result, or one without a SQLSTATE, such as a success, gives "".
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

}  // namespace production::sql
