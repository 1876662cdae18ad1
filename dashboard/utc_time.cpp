/*
 * Converts between log times and seconds since 1970 in UTC: sscanf and timegm go one way, gmtime_r
 * and strftime the other.
 */
#include "dashboard/utc_time.h"

#include <cstdio>
#include <ctime>

namespace dashboard {

std::optional<std::int64_t> UtcSeconds(const std::string& text) {
    std::tm parts{};
    int consumed = 0;
    if (text.size() < 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&parts));
}

std::string UtcText(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    return text;
}

}  // namespace dashboard
