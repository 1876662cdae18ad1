#pragma once

// The dashboard's tables, made from what the log reader returns. Each has a name under which
// it is downloaded (/data/NAME.csv, /data/NAME.json).

#include <string>
#include <vector>

#include "dashboard/log_reader.h"
#include "dashboard/table.h"

namespace dashboard {

Table PoolsTable(const Overview& overview);
Table StationsTable(const Overview& overview);
Table YieldTable(const Overview& overview);
Table UnitsTable(const std::string& name, const std::vector<production::LogRow>& units);
Table FailuresTable(const std::vector<FailureGroup>& groups, const std::string& since);
Table UnitTable(const production::LogRow& unit);

// The log's columns, the same as `morlind-cli log --csv` writes.
Table LogTable();
void AddLogRow(Table& table, const production::LogRow& row);

// When a pool runs out at the rate of the last hour: "in 3 h 20 min (2026-12-13T14:05Z)",
// "exhausted", or "not in use" when no serial was handed out in the last hour.
std::string Projection(const PoolUse& pool, const std::string& now);

// The counts' yield (production::UnitCounts::Yield), or empty when no new unit has ended.
Value Yield(const production::UnitCounts& units);

}  // namespace dashboard
