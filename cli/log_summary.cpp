#include "cli/log_summary.h"

#include <algorithm>
#include <map>

namespace cli {
namespace {

constexpr const char* kNames[] = {"station", "pool", "day", "hour", "reason"};

std::string KeyOf(const production::LogRow& row, SummaryBy by) {
    switch (by) {
        case SummaryBy::Station:
            return row.station;
        case SummaryBy::Pool:
            return row.pool;
        case SummaryBy::Day:
            return row.time.substr(0, 10);
        case SummaryBy::Hour:
            return row.time.substr(0, 13) + ":00";
        case SummaryBy::Reason:
            break;
    }
    return row.reasonCode;
}

// The value at rank ceil(p * n) of the sorted values (nearest rank).
std::int64_t Percentile(const std::vector<std::int64_t>& sorted, int percent) {
    const std::size_t rank = (sorted.size() * static_cast<std::size_t>(percent) + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

std::optional<SummaryBy> SummaryByName(const std::string& name) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) {
            return static_cast<SummaryBy>(i);
        }
    }
    return std::nullopt;
}

const char* SummaryByName(SummaryBy by) {
    return kNames[static_cast<std::size_t>(by)];
}

std::vector<SummaryGroup> Summarize(const std::vector<production::LogRow>& rows, SummaryBy by) {
    std::map<std::string, SummaryGroup> groups;
    std::map<std::string, std::vector<std::int64_t>> durations;
    for (const production::LogRow& row : rows) {
        const std::string key = KeyOf(row, by);
        SummaryGroup& group = groups[key];
        group.key = key;
        if (row.kind == "rework") {
            ++group.reworked;
        } else if (row.result.rfind("written", 0) == 0) {
            ++group.written;
        } else if (row.result == "failed") {
            ++group.failed;
        } else if (row.result == "abandoned") {
            ++group.abandoned;
        } else {
            ++group.inProgress;
        }
        if (row.durationMs) {
            durations[key].push_back(*row.durationMs);
        }
    }
    std::vector<SummaryGroup> summary;
    for (auto& [key, group] : groups) {
        const std::uint64_t ended = group.written + group.failed + group.abandoned;
        if (ended != 0) {
            group.yield = static_cast<double>(group.written) / static_cast<double>(ended);
        }
        if (auto& values = durations[key]; !values.empty()) {
            std::sort(values.begin(), values.end());
            group.medianMs = Percentile(values, 50);
            group.p95Ms = Percentile(values, 95);
        }
        summary.push_back(group);
    }
    return summary;
}

}  // namespace cli
