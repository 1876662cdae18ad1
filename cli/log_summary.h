#pragma once

// `log --summary`: the production log counted per station, pool, day, hour or reason code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "production/store_types.h"

namespace cli {

// What a summary groups by.
enum class SummaryBy { Station, Pool, Day, Hour, Reason };

// SummaryBy from its name on the command line; none for another name.
std::optional<SummaryBy> SummaryByName(const std::string& name);
const char* SummaryByName(SummaryBy by);

// One group's units. New units are written, failed, abandoned or in progress; reworked counts
// the rework units apart. Yield is written / (written + failed + abandoned), none while no new
// unit has ended; durations are of the units that have an outcome.
struct SummaryGroup {
    std::string key;  // "" for units of no pool, or with no reason code
    std::uint64_t written = 0;
    std::uint64_t failed = 0;
    std::uint64_t abandoned = 0;
    std::uint64_t inProgress = 0;
    std::uint64_t reworked = 0;
    std::optional<double> yield;
    std::optional<std::int64_t> medianMs;
    std::optional<std::int64_t> p95Ms;  // nearest rank
};

// The groups, ordered by key.
std::vector<SummaryGroup> Summarize(const std::vector<production::LogRow>& rows, SummaryBy by);

}  // namespace cli
