#pragma once

// The dashboard's answers to requests, apart from the network: a request's method, decoded
// path, query parameters and the headers that matter in; status, headers and body out. The
// HTTP server (server.cpp) and the fuzz target both drive it.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dashboard/access.h"
#include "dashboard/reader_pool.h"

namespace dashboard {

struct Request {
    std::string method;
    std::string target;                              // as sent, query included
    std::string path;                                // decoded
    std::multimap<std::string, std::string> params;  // the query's, or a posted form's
    std::string host;
    std::string authorization;
    std::string cookies;
};

// Writes the next piece of a streamed body; false once the client is gone.
using Writer = std::function<bool(std::string_view)>;

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A body written piece by piece (the log download, live events) when set; body is empty.
    std::function<void(const Writer&)> stream;
};

// The whole body, a streamed one written out piece by piece: for a reader that wants it at once.
std::string WholeBody(const Response& response);

// The longest request target answered; longer ones get 414.
inline constexpr std::size_t kLongestTarget = 2048;

// Live event streams open at once, by default: each keeps a server thread for as long as its
// overview is open, so beyond the limit a stream is refused (503) and pages are still served.
inline constexpr int kMostLiveStreams = 16;

class Dashboard {
  public:
    // chartJs: the system's Chart.js, served as /assets/chart.min.js ("" when missing).
    // mostLive: the live event streams served at once.
    Dashboard(ReaderPool& readers, Access access, std::string chartJs,
              int mostLive = kMostLiveStreams);

    Response Handle(const Request& request);
    // Ends the live event streams (the server is stopping).
    void Stop() { stopping = true; }

  private:
    Response Route(const Request& request);
    // 405 for a method the path is not answered with.
    std::optional<Response> RefusedMethod(const Request& request) const;
    // The files served to anyone, the login page's among them.
    std::optional<Response> Asset(const std::string& path) const;
    // The pages and downloads that the token lets in.
    Response Shown(const Request& request);
    Response Overview();
    Response Failures(const Request& request);
    Response Serial(const Request& request);
    Response Unit(const std::string& id);
    Response Data(const Request& request, const std::string& name, const std::string& format);
    Response FailuresDownload(const Request& request, const std::string& name,
                              const std::string& format);
    Response UnitDownload(const Request& request, const std::string& format);
    Response LogDownload(const Request& request, const std::string& format);
    Response LogDownload(const production::LogFilter& filter, const std::string& format);
    Response Login(const Request& request);
    Response Events();

    ReaderPool& readers;
    const Access access;
    const std::string chartJs;
    const int mostLive;
    std::atomic<bool> stopping{false};
    std::atomic<int> liveStreams{0};
};

}  // namespace dashboard
