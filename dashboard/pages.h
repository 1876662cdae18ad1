#pragma once

// The dashboard's pages as HTML. Every value from the store or the request goes through
// Html() where it lands; no page holds a script of its own (the Content-Security-Policy
// forbids inline script): behaviour comes from /assets/dashboard.js.

#include <string>
#include <vector>

#include "dashboard/log_reader.h"
#include "dashboard/table.h"

namespace dashboard {

// Links to the previous and next page of a paged table.
struct Paging {
    std::string base;  // the page's path and query without `page`, e.g. "/serial?q=00A1"
    std::int64_t number = 1;
    bool hasNext = false;
};

std::string OverviewPage(const Overview& overview, const Table& latest);
std::string FailuresPage(const FailureFilter& filter, const Table& groups, const Table& units,
                         const Paging& paging);
std::string SerialPage(const std::string& query, const Table& units, const Paging& paging);
std::string UnitPage(const production::LogRow& unit);
std::string DownloadsPage();
std::string LoginPage(bool wrongToken);
std::string ErrorPage(int status, const std::string& message);

// The title HTTP gives a status, e.g. "Not Found".
std::string StatusTitle(int status);

}  // namespace dashboard
