#include "dashboard/responses.h"

#include <nlohmann/json.hpp>

#include "dashboard/pages.h"
#include "dashboard/text.h"
#include "dashboard/utc_time.h"

namespace dashboard {

Response Page(int status, std::string html) {
    return {status, kHtml, std::move(html), {}, {}};
}

Response Error(int status, const std::string& message, bool json) {
    if (json) {
        return {status, kJson, nlohmann::json{{"error", ToUtf8(message)}}.dump(), {}, {}};
    }
    return Page(status, ErrorPage(status, message));
}

namespace {

std::string DaysAgo(LogReader& reader, int days) {
    return UtcText(UtcSeconds(reader.Now()).value_or(0) - days * 24 * 3600);
}

}  // namespace

FailureFilter FilterOf(const Params& params, LogReader& reader) {
    FailureFilter filter;
    filter.since = Since(params, DaysAgo(reader, 1));
    filter.reason = TextParam(params, "reason");
    filter.station = TextParam(params, "station");
    filter.hour = Hour(params);
    return filter;
}

}  // namespace dashboard
