#include "production/log_time.h"

#include <cctype>
#include <cstddef>

#include "production/store_error.h"

namespace production {
namespace {

[[noreturn]] void Malformed(const std::string& text) {
    throw StoreError(StoreErrorKind::MalformedFilter,
                     "\"" + text +
                         "\" is not a UTC time like 2026-12-12, 2026-12-12T20, 2026-12-12T20:14 "
                         "or 2026-12-12T20:14:22.123Z");
}

// Whether `count` digits at `at` make a number from least to most.
bool IsNumber(const std::string& text, std::size_t at, std::size_t count, int least, int most) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value >= least && value <= most;
}

// The days of the month of the full form's date (its digits already checked).
int DaysInMonth(const std::string& text) {
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsOneOf(char c, const char* allowed) {
    return std::string(allowed).find(c) != std::string::npos;
}

}  // namespace

std::string NormalizeLogTime(const std::string& original) {
    std::string text = original;
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
        text.pop_back();
    }
    // Fill in what was left out, then check the whole: "2026-12-12" + "T00:00:00.000".
    const std::string full = "0000-01-01T00:00:00.000";
    if (text.size() == 10 || text.size() == 13 || text.size() == 16 || text.size() == 19) {
        text += full.substr(text.size());
    } else if (text.size() > 20 && text.size() < 23) {
        text += std::string(23 - text.size(), '0');
    }
    if (text.size() != 23) {
        Malformed(original);
    }
    const bool valid =
        IsNumber(text, 0, 4, 0, 9999) && text[4] == '-' && IsNumber(text, 5, 2, 1, 12) &&
        text[7] == '-' && IsNumber(text, 8, 2, 1, 31) && IsOneOf(text[10], "T ") &&
        IsNumber(text, 11, 2, 0, 23) && text[13] == ':' && IsNumber(text, 14, 2, 0, 59) &&
        text[16] == ':' && IsNumber(text, 17, 2, 0, 60) && text[19] == '.' &&
        IsNumber(text, 20, 3, 0, 999);
    // A day the month does not have (2026-02-30) is no time either.
    if (!valid || !IsNumber(text, 8, 2, 1, DaysInMonth(text))) {
        Malformed(original);
    }
    text[10] = 'T';
    return text + "Z";
}

}  // namespace production
