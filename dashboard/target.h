#pragma once

// A request as the HTTP server hands it over, made from a method and a request target
// ("/serial?q=00A1"): the path and query decoded by cpp-httplib's own rules. For the tests and
// the fuzz target, which drive the dashboard without a socket.

#include <string>

#include "dashboard/handler.h"

namespace dashboard {

Request RequestFromTarget(const std::string& method, const std::string& target,
                          const std::string& host = "127.0.0.1");

}  // namespace dashboard
