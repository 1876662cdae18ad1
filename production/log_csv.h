#pragma once

// The production log as CSV, in the one form every reader gets (morlind-cli log --csv, the
// dashboard's downloads): RFC 4180, neutralised against spreadsheet formulas, and the same
// columns in the same order. Header-only: morlind-cli loads the store itself as a module.

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "production/store_types.h"

namespace production {

// A CSV field as RFC 4180 writes it (quoted when it holds a comma, a quote or a line end) and
// neutralised: a cell a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a
// carriage return) gets a leading apostrophe.
inline std::string CsvField(std::string_view field) {
    std::string cell;
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos) {
        cell = "'";
    }
    cell.append(field);
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The log's columns, in the order of the CSV header; those of schema version 2 come last, so a
// script reading the earlier columns by position reads them still.
inline constexpr const char* kLogColumns[] = {
    "unit",       "time",           "station",         "pool",           "serial",
    "kind",       "identity",       "firmware_sha256", "previous_table", "result",
    "reason",     "first_mismatch", "duration_ms",     "verified",       "reason_code",
    "device_key", "tool_version",   "finished_at",     "replaced_by"};
inline constexpr std::size_t kLogColumnCount = std::size(kLogColumns);

// A row's values in the order of kLogColumns, as text: "" for a value the row does not have,
// verified as "yes" or "no".
inline std::vector<std::string> LogFields(const LogRow& row) {
    const auto optional = [](const std::optional<std::int64_t>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    return {std::to_string(row.unitId),
            row.time,
            row.station,
            row.pool,
            row.serial,
            row.kind,
            row.identity,
            row.firmwareSha256,
            row.previousTable,
            row.result,
            row.reason,
            optional(row.firstMismatch),
            optional(row.durationMs),
            row.verified ? (*row.verified ? "yes" : "no") : "",
            row.reasonCode,
            row.deviceKey,
            row.toolVersion,
            row.finishedAt,
            optional(row.replacedBy)};
}

}  // namespace production
