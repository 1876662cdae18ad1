/*
 * Builds the responses the routes share and the failures filter. FilterOf reads the parameters one
 * at a time, so the first bad one decides the 400.
 */
#include "dashboard/responses.h"

#include <nlohmann/json.hpp>

#include "dashboard/pages.h"
#include "dashboard/text.h"
#include "dashboard/utc_time.h"
#include "production/reason_codes.h"

namespace dashboard {

Response Page(int status, std::string html) {
    return {status, kHtml, std::move(html), {}, {}};
}

Response Error(int status, const std::string& message, bool json) {
    if (json) {
        // nlohmann's dump throws on invalid UTF-8 by default, so the message goes through ToUtf8
        // first.
        return {status, kJson, nlohmann::json{{"error", ToUtf8(message)}}.dump(), {}, {}};
    }
    return Page(status, ErrorPage(status, message));
}

namespace {

std::string DaysAgo(LogReader& reader, int days) {
    // Counts back from the store's clock, not this machine's, and from 0 when that time can't be
    // read. For example, days 1 subtracts 86400 seconds.
    return UtcText(UtcSeconds(reader.Now()).value_or(0) - days * 24 * 3600);
}

// `reason`: a reason code of the log's closed set, or kNoReasonCode.
std::optional<std::string> ReasonCode(const Params& params) {
    const std::optional<std::string> code = Get(params, "reason");
    // An absent reason, or the no-reason marker, is accepted as it stands; any other value must
    // match one of the closed set.
    if (!code || *code == kNoReasonCode) {
        return code;
    }
    for (const char* known : production::kReasonCodes) {
        if (*code == known) {
            return code;
        }
    }
    std::string codes;
    for (const char* known : production::kReasonCodes) {
        codes += std::string(known) + ", ";
    }
    throw BadRequest("the reason is a reason code: " + codes + "or " + kNoReasonCode +
                     " for a failure recorded without one");
}

}  // namespace

FailureFilter FilterOf(const Params& params, LogReader& reader) {
    FailureFilter filter;
    // The default is computed, and the store is asked for its time, even when since is given.
    filter.since = Since(params, DaysAgo(reader, 1));
    filter.reasonCode = ReasonCode(params);
    filter.station = TextParam(params, "station");
    filter.hour = Hour(params);
    return filter;
}

}  // namespace dashboard
