#pragma once

// What a station shows. With --json, each event as one JSON line, flushed as it happens. For
// people, a line per event; on a terminal besides, the phase in progress rewritten in place with
// its elapsed time and an estimate, and each unit's verdict as large PASS or FAIL letters, in
// colour unless NO_COLOR is set.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/reporter.h"

namespace cli {

class StationView {
  public:
    // Looks at standard output and NO_COLOR; JSON lines go through `reporter`.
    explicit StationView(const Reporter& reporter);

    // One event: its JSON line, or `text` as a line (nothing when empty).
    void Show(const nlohmann::json& event, const std::string& text);

    // On a terminal, for people: the phase in progress, how long it has taken, and what a unit
    // took before (the library writes an EEPROM in one call, so no more is known).
    void Progress(const std::string& phase, std::chrono::milliseconds elapsed,
                  std::optional<std::int64_t> typicalUnitMs);

    // The unit's verdict for people: PASS or FAIL, large on a terminal, with the serial and the
    // reason.
    void Verdict(bool passed, const std::string& serial, const std::string& reason,
                 std::int64_t durationMs);

  private:
    void EndProgress();

    const Reporter& reporter;
    bool json;
    bool terminal;
    bool colour;
    bool progressShown = false;
};

}  // namespace cli
