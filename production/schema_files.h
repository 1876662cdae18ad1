#pragma once

// The schema as files of SQL in the source tree, one folder per database (production/sql/sqlite/,
// production/sql/postgresql/): schema.sql makes a version 1 store and upgrade-N.sql takes a store
// of version N - 1 to version N. The build writes their text into the program (embed_sql.cmake),
// so nothing is looked up when it runs.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace production {

// The schema version this program writes. It reads older stores as they are and upgrades
// them to this version, in place, the first time a command that writes opens them.
inline constexpr int kSchemaVersion = 5;

namespace sql {

// A database's files: [0] is schema.sql, [N - 1] is upgrade-N.sql.
using SchemaFiles = std::array<std::string_view, kSchemaVersion>;

// The statements of a file, in order, without their semicolons: each ends with a semicolon at
// the end of a line. Lines that are comments alone are left out.
std::vector<std::string> StatementsOf(std::string_view file);

}  // namespace sql
}  // namespace production
