#pragma once

// What the dashboard's routes share: pages, error answers and the failures filter.

#include <string>

#include "dashboard/handler.h"
#include "dashboard/log_reader.h"
#include "dashboard/query.h"

namespace dashboard {

inline constexpr const char* kHtml = "text/html; charset=utf-8";
inline constexpr const char* kJson = "application/json";
inline constexpr const char* kCsv = "text/csv; charset=utf-8";

inline constexpr std::int64_t kPageSize = 50;
inline constexpr std::int64_t kLatestUnits = 20;
inline constexpr std::int64_t kMostFailureGroups = 1000;

Response Page(int status, std::string html);
// An error as a page, or as {"error": message} for a JSON address.
Response Error(int status, const std::string& message, bool json = false);
// The failures shown: since (default the last 24 hours), reason, station, hour.
FailureFilter FilterOf(const Params& params, LogReader& reader);

}  // namespace dashboard
