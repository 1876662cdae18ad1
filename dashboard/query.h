#pragma once

// A request's query parameters, checked: each known to its route and given once, each value
// of the shape it must have. Anything else is a bad request (400), never a query of the store.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "dashboard/handler.h"

namespace dashboard {

// A request the dashboard refuses: 400 with the reason.
class BadRequest : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Params = std::map<std::string, std::string>;

// The query's parameters, each at most once and each one of `known`.
Params Only(const Request& request, std::initializer_list<const char*> known);

// A parameter's value; nullopt when not given or empty.
std::optional<std::string> Get(const Params& params, const std::string& name);
// Free text (a station, reason or pool name) of at most 256 bytes.
std::optional<std::string> TextParam(const Params& params, const std::string& name);
// `page`, from 1 to 100000; 1 when not given.
std::int64_t PageNumber(const Params& params);
// `since`, a UTC time as the log takes it, in full form; `fallback` when not given.
std::string Since(const Params& params, const std::string& fallback);
// `hour`, as the failures are grouped: "2026-12-12T20".
std::optional<std::string> Hour(const Params& params);
// `q`, a serial or its first digits: up to 20 hexadecimal digits, returned in upper case.
std::string SerialPrefix(const Params& params);

bool AllDigits(const std::string& text);

}  // namespace dashboard
