/*
 * Collects a shift's per-unit results and reports them as a JSON summary and as text. Add records
 * each unit's duration and, for a failure, a count per reason. The unit count is the number of
 * durations, so the passed count is always units minus failed. MedianMs sorts a copy, and Json and
 * Text take yield and slowest time from the same vector. Json gives null for these and Text leaves
 * them out before the first unit.
 */
#include "cli/station_tally.h"

#include <fmt/format.h>

#include <algorithm>

namespace cli {

void ShiftTally::Add(bool passed, const std::string& reason, std::int64_t durationMs) {
    durations.push_back(durationMs);
    if (!passed) {
        ++failed;
        // The reason is ignored for a passed unit. Repeated reasons accumulate in one ordered
        // entry, so the report lists reasons alphabetically.
        ++failures[reason];
    }
}

std::optional<std::int64_t> ShiftTally::MedianMs() const {
    if (durations.empty()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> sorted = durations;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    // Durations 400, 100, 300 sort to 100, 300, 400, and index 1 gives 300. With four values 100,
    // 200, 300, 500 the median is (200+300)/2 = 250. Integer division truncates: 100 and 201 give
    // 150.
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

nlohmann::json ShiftTally::Json() const {
    const std::size_t passed = durations.size() - failed;
    nlohmann::json summary = {{"event", "summary"},
                              {"units", durations.size()},
                              {"passed", passed},
                              {"failed", failed},
                              {"failures", failures}};
    summary["yield"] =
        durations.empty()
            ? nlohmann::json(nullptr)
            : nlohmann::json(static_cast<double>(passed) / static_cast<double>(durations.size()));
    const std::optional<std::int64_t> median = MedianMs();
    summary["median_ms"] = median ? nlohmann::json(*median) : nlohmann::json(nullptr);
    summary["slowest_ms"] =
        durations.empty() ? nlohmann::json(nullptr)
                          : nlohmann::json(*std::max_element(durations.begin(), durations.end()));
    return summary;
}

std::string ShiftTally::Text() const {
    const std::size_t units = durations.size();
    std::string text = fmt::format("shift: {} unit{}, {} passed, {} failed", units,
                                   units == 1 ? "" : "s", units - failed, failed);
    // With no units only the counts line is returned, which also keeps *MedianMs() below from
    // dereferencing an empty optional.
    if (units == 0) {
        return text;
    }
    // With 4 units and 1 failed, this gives "yield: 75.0 %".
    text += fmt::format("\nyield: {:.1f} %",
                        100.0 * static_cast<double>(units - failed) / static_cast<double>(units));
    text += fmt::format(
        "\nunit time: median {:.1f} s, slowest {:.1f} s", static_cast<double>(*MedianMs()) / 1000.0,
        static_cast<double>(*std::max_element(durations.begin(), durations.end())) / 1000.0);
    for (const auto& [reason, count] : failures) {
        text += fmt::format("\nfailed, {}: {}", reason, count);
    }
    return text;
}

}  // namespace cli
