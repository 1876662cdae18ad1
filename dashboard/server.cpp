/*
 * Runs the dashboard process. Run parses the command line and refuses a non-loopback address
 * without a token file. Serve then checks the store, builds the Dashboard and a plain or TLS
 * server, and routes every request through RequestOf, Dashboard::Handle and Answer. SIGTERM and
 * SIGINT are blocked before any thread starts, so only the stopper thread receives them; it stops
 * the dashboard and then the server. That makes listen_after_bind return, and the stopper thread
 * is joined.
 */
#include "dashboard/server.h"

#include <httplib.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "dashboard/access.h"
#include "dashboard/handler.h"
#include "dashboard/reader_pool.h"
#include "production/read_only_store.h"
#include "production/sql_connection.h"
#include "production/store_error.h"

namespace dashboard {
namespace {

// Debian's Chart.js (libjs-chart.js), served as it is installed.
constexpr const char* kChartJs = "/usr/share/javascript/chart.js/chart.min.js";
// Each open overview keeps one thread for its live events; these serve the pages beside them.
constexpr std::size_t kPageThreads = 16;
// Bodies over this size are refused by cpp-httplib before any handler runs.
constexpr std::size_t kLargestBody = 8192;  // the login form is all that is posted

// The defaults here are what an option not given on the command line leaves.
struct Options {
    std::string db;
    std::string address = "127.0.0.1";
    int port = 8470;
    std::string tokenFile;
    std::string tlsCertificate;
    std::string tlsKey;
    int mostLive = kMostLiveStreams;
};

// Shown after --help. Run and Serve use code 1, CheckStore uses 8, and Serve uses 9 when it can't
// bind.
constexpr const char* kExitCodes = R"(Exit status:
  0  stopped by SIGTERM or SIGINT
  1  the command line or the token file is wrong
  8  the production store can't be read
  9  the address can't be listened on)";

// Returns the code so that callers can write return Fail(...).
int Fail(int code, const std::string& message) {
    std::cerr << "morlind-dashboard: " << message << std::endl;
    return code;
}

// An unopenable file and an empty file both give an empty string, and ChartJs treats the two
// alike.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return file ? bytes.str() : "";
}

// Copies only what the Dashboard reads. A header that is absent comes back from get_header_value
// as an empty string.
Request RequestOf(const httplib::Request& req) {
    Request request;
    request.method = req.method;
    request.target = req.target;
    request.path = req.path;
    request.params.insert(req.params.begin(), req.params.end());
    request.host = req.get_header_value("Host");
    request.authorization = req.get_header_value("Authorization");
    request.cookies = req.get_header_value("Cookie");
    return request;
}

// A response without a stream is sent whole. A streamed one becomes a chunked body whose provider
// owns the stream, so the stream lives as long as cpp-httplib keeps the provider.
void Answer(Response response, httplib::Response& res) {
    res.status = response.status;
    for (const auto& [name, value] : response.headers) {
        res.set_header(name, value);
    }
    if (!response.stream) {
        res.set_content(response.body, response.contentType);
        return;
    }
    res.set_chunked_content_provider(
        response.contentType,
        [stream = std::move(response.stream)](std::size_t, httplib::DataSink& sink) {
            // The returned bool tells the stream whether to go on: false once the client can't
            // take more or a write fails.
            stream([&](std::string_view piece) {
                return sink.is_writable() && sink.write(piece.data(), piece.size());
            });
            // Runs after the stream returns, so the chunked body is ended once, whatever stopped
            // the stream.
            sink.done();
            return true;
        });
}

// Every method on every path reaches the one handler, so the Dashboard decides what to answer for
// unknown paths and methods.
void Route(httplib::Server& server, Dashboard& dashboard, int mostLive) {
    const auto handle = [&dashboard](const httplib::Request& req, httplib::Response& res) {
        Answer(dashboard.Handle(RequestOf(req)), res);
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
    server.Put(".*", handle);
    server.Patch(".*", handle);
    server.Delete(".*", handle);
    server.Options(".*", handle);
    // What cpp-httplib refuses itself (a malformed request, an address over its limit) gets a
    // plain body and the same policy.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Only fills a response that is still bodyless, so answers the Dashboard already wrote
        // keep their body.
        if (res.body.empty()) {
            res.set_content(std::to_string(res.status) + " " + "request refused\n",
                            "text/plain; charset=utf-8");
            res.set_header("X-Content-Type-Options", "nosniff");
        }
    });
    server.set_payload_max_length(kLargestBody);
    // Live streams each hold a thread while open, so the pool is sized on top of them. With 16
    // live streams allowed, there are 32 threads, and 16 still serve pages when every live slot is
    // taken.
    const std::size_t threads = kPageThreads + static_cast<std::size_t>(mostLive);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

// Stops the server on SIGTERM or SIGINT (blocked in every thread, taken here).
std::thread StopOnSignal(httplib::Server& server, Dashboard& dashboard, sigset_t signals) {
    // The signal set is copied into the thread; server and dashboard are held by reference, and
    // Serve joins the thread before either goes out of scope.
    return std::thread([&server, &dashboard, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        dashboard.Stop();
        server.stop();
    });
}

// The store can be read, or the dashboard does not start: the exit code and message, or 0.
// Reading the overview now counts the day's hours that are over on the connection the first
// request will get, so that the first person to open the overview does not wait for it.
int CheckStore(ReaderPool& readers) {
    try {
        // The lease is a temporary, so it ends with this statement and its reader goes back to the
        // pool for the first request.
        readers.Take()->ReadOverview();
    } catch (const production::StoreError& error) {
        // Both kinds of store failure exit with 8; any other exception is not caught here.
        return Fail(8, error.what());
    } catch (const production::sql::Failure& failure) {
        return Fail(8, std::string("the production store can't be read: ") + failure.what());
    }
    return 0;
}

std::string ChartJs() {
    std::string chartJs = ReadWhole(kChartJs);
    if (chartJs.empty()) {
        std::cerr << "morlind-dashboard: " << kChartJs
                  << " can't be read (package libjs-chart.js): the overview shows no chart"
                  << std::endl;
    }
    return chartJs;
}

// Null when the TLS certificate or key cannot be used.
std::unique_ptr<httplib::Server> MakeServer(const Options& options) {
    // No certificate means plain HTTP. Run's needs() calls ensure the key comes with the
    // certificate.
    if (options.tlsCertificate.empty()) {
        return std::make_unique<httplib::Server>();
    }
    auto server = std::make_unique<httplib::SSLServer>(options.tlsCertificate.c_str(),
                                                       options.tlsKey.c_str());
    // is_valid is false when cpp-httplib couldn't load the certificate or key; the null that
    // results makes Serve exit with 1.
    return server->is_valid() ? std::move(server) : nullptr;
}

// The port bound; 0 or less when none could be.
int Bind(httplib::Server& server, const Options& options) {
    // Port 0 lets the system pick; bind_to_any_port returns the chosen port, or a negative number
    // on failure, and the printed address shows that port.
    if (options.port == 0) {
        return server.bind_to_any_port(options.address);
    }
    return server.bind_to_port(options.address, options.port) ? options.port : -1;
}

int Serve(const Options& options, std::optional<std::string> token) {
    ReaderPool readers(options.db);
    // Checked first, so an unreadable store exits with 8 before the TLS files are tried.
    if (const int failed = CheckStore(readers); failed != 0) {
        return failed;
    }
    const bool tls = !options.tlsCertificate.empty();
    Dashboard dashboard(readers, Access(std::move(token), tls), ChartJs(), options.mostLive);
    const std::unique_ptr<httplib::Server> server = MakeServer(options);
    if (!server) {
        return Fail(1, "the TLS certificate " + options.tlsCertificate + " or key " +
                           options.tlsKey + " can't be used");
    }
    Route(*server, dashboard, options.mostLive);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Must come before any thread is created, since new threads inherit this mask. That includes
    // cpp-httplib's pool, made when listening starts, and the stopper thread. A signal reaching an
    // unblocked thread would otherwise take its default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const int port = Bind(*server, options);
    if (port <= 0) {
        return Fail(9,
                    "can't listen on " + options.address + " port " + std::to_string(options.port));
    }
    // An IPv6 address contains colons and must be in brackets inside a URL.
    const std::string host = options.address.find(':') != std::string::npos
                                 ? "[" + options.address + "]"
                                 : options.address;
    std::cout << "morlind-dashboard: serving " << (tls ? "https" : "http") << "://" << host << ":"
              << port << "/" << std::endl;
    std::thread stopper = StopOnSignal(*server, dashboard, signals);
    // Blocks until the stopper thread calls server.stop().
    server->listen_after_bind();
    stopper.join();
    return 0;
}

}  // namespace

int Run(int argc, char** argv) {
    CLI::App app("A read-only web dashboard over the production store of morlind-cli.",
                 "morlind-dashboard");
    app.footer(kExitCodes);
    Options options;
    app.add_option("--db", options.db,
                   "the production store: a SQLite file or a PostgreSQL connection string "
                   "(default: the default store of morlind-cli)");
    app.add_option("--listen", options.address,
                   "the address to listen on (default 127.0.0.1; any other needs --token-file)");
    app.add_option("--port", options.port, "the TCP port (default 8470; 0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--token-file", options.tokenFile,
                   "a file whose first line is the token every request must carry");
    app.add_option("--most-live", options.mostLive,
                   "the live views (event streams) served at once; more are refused "
                   "(default 16)")
        ->check(CLI::Range(1, 1000));
    auto* certificate = app.add_option("--tls-certificate", options.tlsCertificate,
                                       "serve HTTPS with this certificate (PEM)");
    auto* key = app.add_option("--tls-key", options.tlsKey, "the certificate's private key (PEM)");
    certificate->needs(key);
    key->needs(certificate);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the parse error. --help gives 0; any other parse failure
        // becomes exit code 1.
        return app.exit(error) == 0 ? 0 : 1;
    }

    std::optional<std::string> token;
    if (!options.tokenFile.empty()) {
        std::string problem;
        // Gives nullopt and fills problem when the token file can't be used.
        token = ReadTokenFile(options.tokenFile, problem);
        if (!token) {
            return Fail(1, problem);
        }
    } else if (!IsLoopbackAddress(options.address)) {
        return Fail(1, "listening on " + options.address +
                           " needs --token-file FILE: without a token anyone who reaches that "
                           "address would read the production log");
    }
    return Serve(options, std::move(token));
}

}  // namespace dashboard
