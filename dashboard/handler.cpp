/*
 * Answers one decoded request with a status, headers and a body, without touching the network.
 * Handle first refuses over-long targets and hosts that Access does not allow, then hands over to
 * Route. Route refuses unsupported methods, serves the static assets and the login page to anyone,
 * and requires the token for everything else. The pages read the store through a LogReader taken
 * from the shared ReaderPool. Store and query failures become 503 or 400 pages, or JSON errors for
 * ".json" paths. Every answer gets the same security headers at the end.
 */
#include "dashboard/handler.h"

#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "dashboard/assets.h"
#include "dashboard/pages.h"
#include "dashboard/query.h"
#include "dashboard/responses.h"
#include "dashboard/table.h"
#include "dashboard/text.h"
#include "dashboard/utc_time.h"
#include "dashboard/views.h"
#include "production/store_error.h"

namespace dashboard {
namespace {

// Scripts only from this server, as files; no inline script, no other site.
constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Appends the fixed security headers, then picks caching by content type: scripts, styles and the
// SVG icon may be cached for an hour, and every page, download and error is sent as no-store.
void AddSecurityHeaders(Response& response) {
    response.headers.insert(response.headers.end(),
                            {{"Content-Security-Policy", kSecurityPolicy},
                             {"X-Content-Type-Options", "nosniff"},
                             {"Referrer-Policy", "no-referrer"},
                             {"X-Frame-Options", "DENY"},
                             {"Cross-Origin-Resource-Policy", "same-origin"}});
    // rfind(prefix, 0) == 0 is a prefix test, so a type with a charset, such as "text/css;
    // charset=utf-8", still counts as an asset.
    const bool asset = response.contentType.rfind("text/javascript", 0) == 0 ||
                       response.contentType.rfind("text/css", 0) == 0 ||
                       response.contentType == "image/svg+xml";
    response.headers.emplace_back("Cache-Control", asset ? "max-age=3600" : "no-store");
}

// The name must be longer than ".json" itself. "/data/latest.json" wants JSON; a bare ".json" does
// not.
bool WantsJson(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

}  // namespace

// Starts from the plain body and appends every piece that the stream writes. The writer always
// returns true, so the stream runs to its end.
std::string WholeBody(const Response& response) {
    std::string body = response.body;
    if (response.stream) {
        response.stream([&](std::string_view piece) {
            body += piece;
            return true;
        });
    }
    return body;
}

// Only a reference to the pool is kept, so the ReaderPool must outlive the Dashboard.
Dashboard::Dashboard(ReaderPool& readers, Access access, std::string chartJs, int mostLive)
    : readers(readers),
      access(std::move(access)),
      chartJs(std::move(chartJs)),
      mostLive(mostLive) {}

// The order of checks matters: the target length and the host are refused before any routing,
// token check or store read. Only BadRequest and the two store failures are turned into error
// answers here.
Response Dashboard::Handle(const Request& request) {
    Response response;
    const bool json = WantsJson(request.path);
    if (request.target.size() > kLongestTarget) {
        response = Error(
            414, "the address is longer than " + std::to_string(kLongestTarget) + " characters",
            json);
    } else if (!access.HostAllowed(request.host)) {
        response = Error(421,
                         "without a token this dashboard answers only requests for "
                         "localhost or 127.0.0.1",
                         json);
    } else {
        try {
            response = Route(request);
        } catch (const BadRequest& bad) {
            response = Error(400, bad.what(), json);
        } catch (const production::StoreError& error) {
            response = Error(
                503, std::string("the production store can't be read: ") + error.what(), json);
        } catch (const production::sql::Failure& failure) {
            response = Error(
                503, std::string("the production store can't be read: ") + failure.what(), json);
        }
    }
    // Runs after the try, so error answers carry the same policy and caching headers as pages do.
    AddSecurityHeaders(response);
    return response;
}

Response Dashboard::Route(const Request& request) {
    // A refused method is answered before anything else, so a POST to an asset is a 405, not a
    // file.
    if (std::optional<Response> refused = RefusedMethod(request)) {
        return *refused;
    }
    // Assets come before the token check because the login page needs its stylesheet, scripts and
    // icon.
    if (std::optional<Response> asset = Asset(request.path)) {
        return *asset;
    }
    if (request.path == "/login") {
        return Login(request);
    }
    if (!access.Allowed(request.authorization, request.cookies)) {
        const std::string& path = request.path;
        // A browser page without a token gets the login form. JSON, /data/ downloads and the
        // /events stream get a plain error, since a form is of no use to a script.
        const bool page = !WantsJson(path) && path.rfind("/data/", 0) != 0 && path != "/events";
        Response refused =
            page ? Page(401, LoginPage(false)) : Error(401, "a token is needed", WantsJson(path));
        refused.headers.emplace_back("WWW-Authenticate", "Bearer");
        return refused;
    }
    return Shown(request);
}

std::optional<Response> Dashboard::RefusedMethod(const Request& request) const {
    const std::string& path = request.path;
    const bool post = request.method == "POST";
    // GET and HEAD are answered on every path; POST only on /login, where the sign-in form posts.
    if (request.method == "GET" || request.method == "HEAD" || (post && path == "/login")) {
        return std::nullopt;
    }
    Response refused =
        Error(405, "this dashboard only shows: " + request.method + " is not answered here",
              WantsJson(path));
    // The Allow header lists exactly the methods that the check above accepts for this path.
    refused.headers.emplace_back("Allow", path == "/login" ? "GET, HEAD, POST" : "GET, HEAD");
    return refused;
}

std::optional<Response> Dashboard::Asset(const std::string& path) const {
    if (path == "/assets/dashboard.js") {
        return Response{200, "text/javascript; charset=utf-8", std::string(kDashboardJs), {}, {}};
    }
    if (path == "/assets/dashboard.css") {
        return Response{200, "text/css; charset=utf-8", std::string(kDashboardCss), {}, {}};
    }
    if (path == "/assets/morlind.svg") {
        return Response{200, "image/svg+xml", std::string(kDashboardIcon), {}, {}};
    }
    if (path == "/assets/chart.min.js") {
        // An empty chartJs means the system library was not found; pages still load, only without
        // the chart script.
        if (chartJs.empty()) {
            return Error(404, "Chart.js is not installed (Debian package libjs-chart.js)");
        }
        return Response{200, "text/javascript; charset=utf-8", chartJs, {}, {}};
    }
    return std::nullopt;
}

Response Dashboard::Shown(const Request& request) {
    const std::string& path = request.path;
    if (path == "/") {
        // Only is given the names of the parameters each page takes, and an empty list for pages
        // that take none.
        Only(request, {});
        return Overview();
    }
    if (path == "/failures") {
        return Failures(request);
    }
    if (path == "/serial") {
        return Serial(request);
    }
    if (path == "/downloads") {
        Only(request, {});
        return Page(200, DownloadsPage());
    }
    if (path == "/events") {
        Only(request, {});
        return Events();
    }
    if (path.rfind("/unit/", 0) == 0) {
        Only(request, {});
        // "/unit/" is 6 characters, so "/unit/42" gives the id "42".
        return Unit(path.substr(6));
    }
    if (path.rfind("/data/", 0) == 0) {
        // The file name is split at its last dot: "/data/failed-units.csv" gives the name
        // "failed-units" and the format "csv". A name without a dot falls through to 404.
        const std::string file = path.substr(6);
        const std::size_t dot = file.rfind('.');
        if (dot != std::string::npos) {
            return Data(request, file.substr(0, dot), file.substr(dot + 1));
        }
    }
    return Error(404, "there is no page " + path, WantsJson(path));
}

Response Dashboard::Overview() {
    // A single reader serves both the overview counts and the latest units.
    auto reader = readers.Take();
    const dashboard::Overview overview = reader->ReadOverview();
    return Page(200, OverviewPage(overview, UnitsTable("latest", reader->Latest(kLatestUnits))));
}

Response Dashboard::Failures(const Request& request) {
    const auto params = Only(request, {"since", "reason", "station", "hour", "page"});
    auto reader = readers.Take();
    const FailureFilter filter = FilterOf(params, *reader.operator->());
    const Paging paging{"", PageNumber(params), false};
    // One row more than a page is fetched only to tell whether a next page exists; that extra row
    // is dropped before display.
    std::vector<production::LogRow> units =
        reader->FailedUnits(filter, {paging.number, kPageSize + 1});
    Paging links = paging;
    links.hasNext = static_cast<std::int64_t>(units.size()) > kPageSize;
    if (links.hasNext) {
        units.pop_back();
    }
    // The paging links repeat the filter that was applied, with the values URL-encoded, so "Next"
    // keeps the same since, reason, station and hour.
    links.base = "/failures?since=" + UrlQueryValue(filter.since);
    for (const auto& [name, value] :
         {std::pair{"reason", filter.reasonCode}, std::pair{"station", filter.station},
          std::pair{"hour", filter.hour}}) {
        if (value) {
            links.base += std::string("&") + name + "=" + UrlQueryValue(*value);
        }
    }
    // The group table ignores the hour filter and shows every hour since `since`, while the unit
    // list below narrows to the chosen hour.
    FailureFilter groupFilter = filter;
    groupFilter.hour.reset();
    return Page(200, FailuresPage(filter,
                                  FailuresTable(reader->Failures(groupFilter, kMostFailureGroups),
                                                filter.since),
                                  UnitsTable("failed-units", units), links));
}

Response Dashboard::Serial(const Request& request) {
    const auto params = Only(request, {"q", "page"});
    const std::string prefix = SerialPrefix(params);
    Paging paging{"/serial?q=" + prefix, PageNumber(params), false};
    std::vector<production::LogRow> units;
    // An empty query reads nothing from the store, so the page shows only the search form.
    if (!prefix.empty()) {
        auto reader = readers.Take();
        units = reader->SerialSearch(prefix, {paging.number, kPageSize + 1});
    }
    paging.hasNext = static_cast<std::int64_t>(units.size()) > kPageSize;
    if (paging.hasNext) {
        units.pop_back();
    }
    return Page(200, SerialPage(prefix, UnitsTable("serial", units), paging));
}

Response Dashboard::Unit(const std::string& id) {
    // At most 18 digits keeps stoll within int64, whose largest value has 19 digits, so the
    // conversion cannot overflow.
    if (!AllDigits(id) || id.size() > 18) {
        return Error(404, "there is no unit " + id);
    }
    auto reader = readers.Take();
    const std::optional<production::LogRow> detail = reader->Unit(std::stoll(id));
    if (!detail) {
        return Error(404, "there is no unit " + id + " in the production log");
    }
    return Page(200, UnitPage(*detail));
}

Response Dashboard::Login(const Request& request) {
    // With no token configured there is nothing to sign in to, so the login page redirects to the
    // overview.
    if (!access.TokenRequired()) {
        return {303, kHtml, "", {{"Location", "/"}}, {}};
    }
    if (request.method != "POST") {
        Only(request, {});
        return Page(200, LoginPage(false));
    }
    const Params params = Only(request, {"token"});
    // A missing token field is compared as an empty string.
    if (!access.LoginMatches(Get(params, "token").value_or(""))) {
        return Page(401, LoginPage(true));
    }
    // On success the cookie is set on the 303 response, so the redirected GET to "/" already
    // carries it.
    return {303, kHtml, "", {{"Location", "/"}, {"Set-Cookie", access.LoginCookie()}}, {}};
}

}  // namespace dashboard
