/*
 * Builds a Request by splitting the target at its first '?', then decoding the path and parsing
 * the query into params with cpp-httplib's helpers.
 */
#include "dashboard/target.h"

#include <httplib.h>

namespace dashboard {

Request RequestFromTarget(const std::string& method, const std::string& target,
                          const std::string& host) {
    Request request;
    request.method = method;
    request.target = target;
    request.host = host;
    const std::size_t query = target.find('?');
    // false keeps a '+' in the path as it is, not as a space.
    request.path = httplib::detail::decode_url(target.substr(0, query), false);
    if (query != std::string::npos) {
        httplib::Params params;
        httplib::detail::parse_query_text(target.substr(query + 1), params);
        request.params.insert(params.begin(), params.end());
    }
    return request;
}

}  // namespace dashboard
