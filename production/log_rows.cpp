/*
 * Builds a log query's column list and turns each result row back into a LogRow. LogRowOf reads by
 * position, so both functions must keep the same column order. A row without a result is judged in
 * progress or abandoned from its host, pid and age.
 */
#include "production/log_rows.h"

#include <utility>

#include "production/reason_codes.h"
#include "production/sql_values.h"
#include "production/station_liveness.h"

namespace production {
namespace {

using sql::ToInt;
using sql::ToOptionalInt;
using sql::ToText;

}  // namespace

std::string LogRowColumns(int version, const sql::Dialect& dialect) {
    const auto since2 = [version](const char* column) {
        return std::string(version >= 2 ? column : "NULL");
    };
    // There are 22 columns in fixed places: 13 and 14 are host and pid, and 15 is 1 for a unit
    // allocated before dialect.hourAgo. A version 1 store gets NULL literals, so every later index
    // stays put.
    return "u.id, u.allocated_at, u.station, p.name, u.serial, u.kind, u.identity_written, "
           "u.firmware_sha256, u.previous_table, u.result, u.reason, u.first_mismatch, "
           "u.duration_ms, u.host, u.pid, CASE WHEN u.allocated_at < " +
           dialect.hourAgo + " THEN 1 ELSE 0 END, " + since2("u.verified") + ", " +
           since2("u.reason_code") + ", " + since2("u.device_key") + ", " +
           since2("u.tool_version") + ", u.finished_at, " + since2("u.replaced_by");
}

LogRow LogRowOf(const sql::Row& row) {
    LogRow entry{};
    entry.unitId = ToInt(row[0]);
    entry.time = ToText(row[1]);
    entry.station = ToText(row[2]);
    entry.pool = ToText(row[3]);
    entry.serial = ToText(row[4]);
    entry.kind = ToText(row[5]);
    entry.identity = ToText(row[6]);
    entry.firmwareSha256 = ToText(row[7]);
    entry.previousTable = ToText(row[8]);
    entry.result = ToText(row[9]);
    entry.reason = ToText(row[10]);
    entry.firstMismatch = ToOptionalInt(row[11]);
    entry.durationMs = ToOptionalInt(row[12]);
    // verified stays empty unless column 16 holds a value. Then "1" reads as true and any other
    // text as false.
    if (row[16]) {
        entry.verified = ToText(row[16]) == "1";
    }
    entry.reasonCode = ToText(row[17]);
    entry.deviceKey = ToText(row[18]);
    entry.toolVersion = ToText(row[19]);
    entry.finishedAt = ToText(row[20]);
    entry.replacedBy = ToOptionalInt(row[21]);
    // With no result yet, columns 13 to 15 decide whether the station may still be working. Only
    // an abandoned unit gets a reason code.
    if (entry.result.empty()) {
        const bool working =
            StationMayBeWorking(ToText(row[13]), ToInt(row[14]), ToText(row[15]) == "1");
        entry.result = working ? "in progress" : "abandoned";
        entry.reasonCode = working ? "" : kAbandonedReasonCode;
    } else if (entry.result == "written" && entry.verified == false) {
        entry.result = "written, not verified";
    }
    return entry;
}

}  // namespace production
