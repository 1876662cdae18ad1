#pragma once

// What a station's shift came to: units passed and failed, the yield, the median and slowest
// unit time, and the failures by reason.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class ShiftTally {
  public:
    // A unit's result: passed, or failed with a reason code; its time from the board seen to
    // its row recorded.
    void Add(bool passed, const std::string& reason, std::int64_t durationMs);

    std::size_t Units() const { return durations.size(); }
    std::size_t Failed() const { return failed; }

    // The median time of the units so far, what the next one will likely take; none before the
    // first unit.
    std::optional<std::int64_t> MedianMs() const;

    // {"event": "summary", "passed", "failed", "yield", "median_ms", "slowest_ms", "failures"}.
    nlohmann::json Json() const;
    // The same for people, a line each.
    std::string Text() const;

  private:
    std::vector<std::int64_t> durations;
    std::size_t failed = 0;
    std::map<std::string, std::size_t> failures;
};

}  // namespace cli
