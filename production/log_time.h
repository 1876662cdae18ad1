#pragma once

// Times of the production log: UTC text that sorts as it reads, "2026-12-12T20:14:22.123Z".

#include <string>

namespace production {

// A --since time in full form. Accepts 2026-12-12, 2026-12-12T20, 2026-12-12T20:14,
// 2026-12-12T20:14:22 and 2026-12-12T20:14:22.123, with a space for the T and a trailing Z
// allowed; the time is UTC, its date one the calendar has. MalformedFilter otherwise, its
// message naming the text.
std::string NormalizeLogTime(const std::string& text);

}  // namespace production
