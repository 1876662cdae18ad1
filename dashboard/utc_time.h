#pragma once

// Times as the production log writes them: UTC text that sorts as it reads,
// "2026-12-12T20:14:22.123Z".

#include <cstdint>
#include <optional>
#include <string>

namespace dashboard {

// Seconds since 1970 of a log time (its first 19 characters, "2026-12-12T20:14:22");
// nullopt when it is not one.
std::optional<std::int64_t> UtcSeconds(const std::string& text);
// A log time, milliseconds zero.
std::string UtcText(std::int64_t seconds);

}  // namespace dashboard
