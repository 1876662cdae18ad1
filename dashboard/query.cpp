/*
 * Turns a request's query into checked values. A route first passes the request through Only,
 * which keeps just the names the route lists and refuses any name given twice. The getters here
 * then read one name each, and all of them go through Get, so an empty value counts as absent. A
 * value of the wrong shape throws BadRequest, whose message goes back to the sender before any
 * store is read.
 */
#include "dashboard/query.h"

#include <cctype>
#include <set>

#include "production/log_time.h"
#include "production/store_error.h"

namespace dashboard {
namespace {

// Largest page number accepted. Six digits are enough to write it, and PageNumber uses that to
// bound the text before parsing it.
constexpr std::int64_t kLastPage = 100'000;
constexpr std::size_t kLongestText = 256;

}  // namespace

// The query's parameters, each at most once and each one the route knows.
Params Only(const Request& request, std::initializer_list<const char*> known) {
    const std::set<std::string> allowed(known.begin(), known.end());
    Params params;
    for (const auto& [name, value] : request.params) {
        if (!allowed.contains(name)) {
            throw BadRequest("unknown query parameter \"" + name + "\"");
        }
        // emplace keeps the first value and returns false for a second entry with the same name,
        // which is how a repeated parameter is found.
        if (!params.emplace(name, value).second) {
            throw BadRequest("the query parameter \"" + name + "\" is given twice");
        }
    }
    return params;
}

std::optional<std::string> Get(const Params& params, const std::string& name) {
    const auto found = params.find(name);
    if (found == params.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> TextParam(const Params& params, const std::string& name) {
    std::optional<std::string> value = Get(params, name);
    if (value && value->size() > kLongestText) {
        throw BadRequest("the " + name + " is longer than " + std::to_string(kLongestText) +
                         " bytes");
    }
    return value;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::int64_t PageNumber(const Params& params) {
    const std::optional<std::string> page = Get(params, "page");
    if (!page) {
        return 1;
    }
    // The length check runs before stoll, so no digit string can overflow it: six digits are at
    // most 999999, which is then compared with the range. For example, "0" fails the lower bound
    // and "100001" fails the upper one.
    if (!AllDigits(*page) || page->size() > 6 || std::stoll(*page) < 1 ||
        std::stoll(*page) > kLastPage) {
        throw BadRequest("the page must be a number from 1 to " + std::to_string(kLastPage));
    }
    return std::stoll(*page);
}

// A UTC time as the log takes it, in full form; `fallback` when not given.
std::string Since(const Params& params, const std::string& fallback) {
    const std::optional<std::string> since = Get(params, "since");
    if (!since) {
        return fallback;
    }
    // Bounds the text handed to NormalizeLogTime, whose StoreError becomes a 400 with the same
    // message.
    if (since->size() > 40) {
        throw BadRequest("since is not a UTC time such as 2026-12-12 or 2026-12-12T20:14");
    }
    try {
        return production::NormalizeLogTime(*since);
    } catch (const production::StoreError& error) {
        throw BadRequest(error.what());
    }
}

// An hour as the failures page groups them: "2026-12-12T20".
std::optional<std::string> Hour(const Params& params) {
    const std::optional<std::string> hour = Get(params, "hour");
    if (!hour) {
        return std::nullopt;
    }
    const std::string& h = *hour;
    // The value must be thirteen characters, with '-' at 4 and 7 and 'T' at 10. The four remaining
    // runs are joined and must make exactly eight digits.
    const bool shaped =
        h.size() == 13 && h[4] == '-' && h[7] == '-' && h[10] == 'T' &&
        AllDigits(h.substr(0, 4) + h.substr(5, 2) + h.substr(8, 2) + h.substr(11, 2));
    if (!shaped) {
        throw BadRequest("the hour must look like 2026-12-12T20");
    }
    return hour;
}

// A serial or its first digits: 1 to 20 hexadecimal digits, in upper case as serials are.
std::string SerialPrefix(const Params& params) {
    // A missing or empty q gives an empty prefix, which passes both checks below.
    std::string prefix = Get(params, "q").value_or("");
    if (prefix.size() > 20 ||
        prefix.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw BadRequest("a serial is 1 to 20 hexadecimal digits");
    }
    for (char& c : prefix) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return prefix;
}

}  // namespace dashboard
