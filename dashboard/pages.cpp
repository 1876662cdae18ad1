/*
 * Builds the dashboard's HTML pages as strings from data that has already been read. Layout wraps
 * every page body in the same head, navigation and heading. All text from the store passes through
 * Html, and query values pass through UrlQueryValue before they enter markup. Scripts and styles
 * are linked as files, and the chart's data travels in an escaped data attribute, so no page
 * carries inline script. PagingLinks and Downloads add the shared navigation and CSV/JSON links to
 * the pages that list units.
 */
#include "dashboard/pages.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iterator>
#include <map>

#include "dashboard/text.h"
#include "dashboard/utc_time.h"
#include "dashboard/views.h"
#include "production/reason_codes.h"
#include "production/unit_identity.h"

namespace dashboard {
namespace {

struct NavItem {
    const char* path;
    const char* title;
};
constexpr NavItem kNav[] = {{"/", "Overview"},
                            {"/failures", "Failures"},
                            {"/serial", "Serial search"},
                            {"/downloads", "Downloads"}};

// Both title occurrences are escaped. The scripts are deferred so that they run after the body
// they work on has been parsed.
std::string Layout(const std::string& title, const std::string& active, const std::string& body) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" +
        Html(title) +
        " - morlind dashboard</title>"
        "<link rel=\"icon\" href=\"/assets/morlind.svg\" type=\"image/svg+xml\">"
        "<link rel=\"stylesheet\" href=\"/assets/dashboard.css\">"
        "<script src=\"/assets/chart.min.js\" defer></script>"
        "<script src=\"/assets/dashboard.js\" defer></script>"
        "</head><body><header><span class=\"brand\">morlind</span><nav>";
    for (const NavItem& item : kNav) {
        // The entry whose path equals `active` is marked as the current page. Pages outside the
        // menu pass "" and mark none.
        html += std::string("<a href=\"") + item.path + "\"" +
                (active == item.path ? " aria-current=\"page\"" : "") + ">" + item.title + "</a>";
    }
    return html + "</nav></header><main><h1>" + Html(title) + "</h1>" + body +
           "</main></body></html>\n";
}

// A table downloads as /data/<name>.csv and .json with the same query, so a download holds what
// the page shows.
std::string Downloads(const std::string& name, const std::string& query = "") {
    const std::string suffix = query.empty() ? "" : "?" + query;
    return "<p class=\"downloads\">Download: <a href=\"/data/" + Html(name) + ".csv" +
           Html(suffix) + "\">CSV</a> <a href=\"/data/" + Html(name) + ".json" + Html(suffix) +
           "\">JSON</a></p>";
}

std::string PagingLinks(const Paging& paging, const std::string& anchor) {
    // A single page gets no paging line at all.
    if (paging.number <= 1 && !paging.hasNext) {
        return "";
    }
    // The base may already carry a query: "/failures?since=X" gets "&page=2", while a bare path
    // would get "?page=2".
    const std::string joiner = paging.base.find('?') == std::string::npos ? "?" : "&";
    std::string html = "<p class=\"paging\">";
    if (paging.number > 1) {
        html += "<a rel=\"prev\" href=\"" +
                Html(paging.base + joiner + "page=" + std::to_string(paging.number - 1) + anchor) +
                "\">Previous</a> ";
    }
    html += "page " + std::to_string(paging.number);
    if (paging.hasNext) {
        html += " <a rel=\"next\" href=\"" +
                Html(paging.base + joiner + "page=" + std::to_string(paging.number + 1) + anchor) +
                "\">Next</a>";
    }
    return html + "</p>";
}

// The yield chart's data: 24 hour labels and, per station, its yield in percent per hour
// (null where nothing finished).
std::string ChartData(const Overview& overview) {
    // Uses the same 24-hour window as ReadOverview. At 14:25 the first hour is 15:00 of the
    // previous day and the last is 14:00.
    const std::int64_t now = UtcSeconds(overview.now).value_or(0);
    const std::int64_t first = now - now % 3600 - 23 * 3600;
    nlohmann::json hours = nlohmann::json::array();
    std::map<std::string, int> hourIndex;
    for (int i = 0; i < 24; ++i) {
        const std::string hour = UtcText(first + i * 3600).substr(0, 13);
        hourIndex[hour] = i;
        // Characters 11 and 12 of "2026-12-12T20" are the hour, so the label becomes "20:00".
        hours.push_back(hour.substr(11, 2) + ":00");
    }
    std::map<std::string, nlohmann::json> stations;
    for (const HourCounts& h : overview.hours) {
        nlohmann::json& yields = stations[h.station];
        // A station's array is created the first time it is seen, with 24 nulls, so hours in which
        // nothing finished stay empty in the chart.
        if (yields.is_null()) {
            yields = nlohmann::json::array();
            for (int i = 0; i < 24; ++i) {
                yields.push_back(nullptr);
            }
        }
        const auto at = hourIndex.find(h.hour);
        const Value yield = Yield(h.units);
        // Hours outside the window are ignored. Only a numeric yield is plotted, scaled to
        // percent, so 0.95 becomes 95.
        if (at != hourIndex.end() && std::holds_alternative<double>(yield)) {
            yields[at->second] = std::get<double>(yield) * 100;
        }
    }
    nlohmann::json series = nlohmann::json::array();
    for (auto& [station, yields] : stations) {
        series.push_back({{"station", ToUtf8(station)}, {"yield", yields}});
    }
    // Compact output. Invalid UTF-8 is replaced instead of throwing, so a bad station name cannot
    // break the page.
    return nlohmann::json{{"hours", hours}, {"stations", series}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// With `pre`, the value keeps its line breaks, which HexLines and IdentityText depend on.
std::string Field(const std::string& label, const std::string& value, bool pre = false) {
    return "<dt>" + Html(label) + "</dt><dd>" + (pre ? "<pre>" : "") + Html(value) +
           (pre ? "</pre>" : "") + "</dd>";
}

// A table's hexadecimal text, 16 bytes to a line with the offset in front.
std::string HexLines(const std::string& hex) {
    std::string lines;
    // Each step takes 32 hex characters, which is 16 bytes. The offset is counted in bytes, so the
    // second line starts "0010".
    for (std::size_t at = 0; at < hex.size(); at += 32) {
        lines += fmt::format("{:04X}  ", at / 2);
        const std::string line = hex.substr(at, 32);
        for (std::size_t b = 0; b < line.size(); b += 2) {
            // Bytes on a line are separated by single spaces, with none after the last one.
            lines += line.substr(b, 2) + (b + 2 < line.size() ? " " : "");
        }
        lines += "\n";
    }
    return lines;
}

// The identity as the log keeps it (a JSON object), one field to a line when it is one.
std::string IdentityText(const std::string& identity) {
    // Text that is not a stored identity is shown as it stands.
    const std::optional<nlohmann::json> parsed = production::ReadStoredIdentity(identity);
    if (!parsed) {
        return identity;
    }
    return parsed->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string StatusTitle(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 414:
            return "URI Too Long";
        case 421:
            return "Misdirected Request";
        case 503:
            return "Service Unavailable";
        default:
            // Any status not listed gets the generic title.
            return "Error";
    }
}

std::string OverviewPage(const Overview& overview, const Table& latest) {
    // The overview's units come pre-built as `latest`; the other tables are built here from the
    // counts.
    std::string body = "<p class=\"clock\">Store clock: <time>" + Html(overview.now) +
                       "</time> (UTC). Projections assume the rate of the last hour.</p>";
    body += "<section><h2>Pools</h2>" + TableHtml(PoolsTable(overview), "pools") +
            Downloads("pools") + "</section>";
    body += "<section><h2>Units per station</h2>" + TableHtml(StationsTable(overview), "stations") +
            Downloads("stations") + "</section>";
    // The chart's JSON is escaped into an attribute for the script to read, and the same numbers
    // are offered as a table under <details>.
    body +=
        "<section><h2>Yield per station per hour</h2><div class=\"chart\">"
        "<canvas id=\"yield-chart\" aria-label=\"Yield per station per hour, last 24 hours\" "
        "data-chart=\"" +
        Html(ChartData(overview)) + "\"></canvas></div><details><summary>Table</summary>" +
        TableHtml(YieldTable(overview), "yield") + "</details>" + Downloads("yield") + "</section>";
    body += "<section><h2>Latest units <span class=\"live\" id=\"live-state\">live</span></h2>" +
            TableHtml(latest, "latest") + Downloads("latest") + "</section>";
    return Layout("Overview", "/", body);
}

namespace {

// The reason codes to filter by: the log's closed set, and the failures recorded without one.
std::string ReasonCodeChoice(const std::optional<std::string>& selected) {
    // The empty "any" value sends an empty reason.
    std::string html = "<label>Reason code <select name=\"reason\"><option value=\"\">any</option>";
    std::vector<std::string> codes(std::begin(production::kReasonCodes),
                                   std::end(production::kReasonCodes));
    codes.emplace_back(kNoReasonCode);
    for (const std::string& code : codes) {
        // Comparing the optional to a string is false when nothing is selected, so only the chosen
        // code is marked.
        html += "<option" + std::string(code == selected ? " selected" : "") + ">" + Html(code) +
                "</option>";
    }
    return html + "</select></label>";
}

}  // namespace

std::string FailuresPage(const FailureFilter& filter, const Table& groups, const Table& units,
                         const Paging& paging) {
    // Rebuilds the same filter query as the handler's paging base, so the downloads match the
    // filtered page.
    std::string query = "since=" + UrlQueryValue(filter.since);
    for (const auto& [name, value] :
         {std::pair{"reason", filter.reasonCode}, std::pair{"station", filter.station},
          std::pair{"hour", filter.hour}}) {
        if (value) {
            query += std::string("&") + name + "=" + UrlQueryValue(*value);
        }
    }
    std::string body =
        "<form class=\"filter\" method=\"get\" action=\"/failures\">"
        "<label>Since (UTC) <input name=\"since\" value=\"" +
        Html(filter.since) + "\"></label> <label>Station <input name=\"station\" value=\"" +
        Html(filter.station.value_or("")) + "\"></label> " + ReasonCodeChoice(filter.reasonCode) +
        " <button type=\"submit\">Show</button></form>"
        "<p>Failed and abandoned units by reason code, station and hour; a row lists its units. "
        "An abandoned unit's code is <code>" +
        std::string(production::kAbandonedReasonCode) + "</code>; <code>" +
        std::string(kNoReasonCode) +
        "</code> is a failure recorded without a code (by a version 1 store).</p>";
    body += "<section><h2>By reason code, station and hour</h2>" + TableHtml(groups, "failures") +
            Downloads("failures", query) + "</section>";
    body += "<section id=\"units\"><h2>Units</h2>" + TableHtml(units, "failed-units") +
            PagingLinks(paging, "#units") +
            Downloads("failed-units", query + "&page=" + std::to_string(paging.number)) +
            "</section>";
    return Layout("Failures", "/failures", body);
}

std::string SerialPage(const std::string& query, const Table& units, const Paging& paging) {
    std::string body =
        "<form class=\"filter\" method=\"get\" action=\"/serial\"><label>Serial or its first "
        "digits <input name=\"q\" value=\"" +
        Html(query) +
        "\" maxlength=\"20\" autofocus></label> <button type=\"submit\">Search</button></form>";
    // Without a query only the form is shown. With one, the page shows either the no-match message
    // or the table with its paging and downloads.
    if (!query.empty()) {
        body +=
            units.rows.empty()
                ? "<p id=\"no-match\">No unit has a serial starting with " + Html(query) + ".</p>"
                : TableHtml(units, "serial-results") + PagingLinks(paging, "") +
                      Downloads("serial", "q=" + UrlQueryValue(query) +
                                              "&page=" + std::to_string(paging.number));
    }
    return Layout("Serial search", "/serial", body);
}

std::string UnitPage(const production::LogRow& u) {
    std::string body = "<dl class=\"unit\">";
    body += Field("Serial", u.serial) + Field("Time (UTC)", u.time) + Field("Station", u.station) +
            Field("Pool", u.pool) + Field("Kind", u.kind) + Field("Result", u.result) +
            Field("Reason code", u.reasonCode) + Field("Reason", u.reason) +
            Field("First mismatch", u.firstMismatch ? std::to_string(*u.firstMismatch) : "") +
            Field("Duration (ms)", u.durationMs ? std::to_string(*u.durationMs) : "") +
            Field("Finished (UTC)", u.finishedAt) + Field("Firmware SHA-256", u.firmwareSha256) +
            Field("Identity written", IdentityText(u.identity), true) +
            Field("Previous table", HexLines(u.previousTable), true) + "</dl>";
    // Links to a search for this unit's full serial, which lists every row recorded under it.
    body += "<p><a href=\"/serial?q=" + Html(UrlQueryValue(u.serial)) +
            "\">Every row of this serial</a></p>" +
            Downloads("unit", "id=" + std::to_string(u.unitId));
    // Passes "" as the active path, since a unit page has no entry in the navigation.
    return Layout("Unit " + std::to_string(u.unitId), "", body);
}

std::string DownloadsPage() {
    struct Item {
        const char* name;
        const char* what;
    };
    constexpr Item kItems[] = {
        {"pools", "Pools: used, remaining and when each runs out"},
        {"stations", "Units per station in the last hour and today"},
        {"yield", "Yield per station per hour, last 24 hours"},
        {"latest", "The latest 20 units"},
        {"failures", "Failed and abandoned units by reason code, station and hour, last 24 hours"},
        {"failed-units", "Failed and abandoned units, last 24 hours, newest first (50 a page)"},
        {"log", "The whole production log, as morlind-cli log --csv gives it"},
    };
    std::string body =
        "<table id=\"downloads\"><thead><tr><th>table</th><th>holds</th>"
        "<th>CSV</th><th>JSON</th></tr></thead><tbody>";
    // The names are fixed literals, so they are inserted without escaping.
    for (const Item& item : kItems) {
        body += std::string("<tr><td>") + item.name + "</td><td>" + item.what +
                "</td><td><a href=\"/data/" + item.name + ".csv\">" + item.name +
                ".csv</a></td><td><a href=\"/data/" + item.name + ".json\">" + item.name +
                ".json</a></td></tr>";
    }
    body +=
        "</tbody></table>"
        "<p>The log takes <code>pool</code> and <code>since</code> (UTC) as filters, e.g. "
        "<code>/data/log.csv?pool=line1&amp;since=2026-12-12</code>; serial search results "
        "download from the search page. CSV cells that a spreadsheet would compute (starting "
        "with = + - @) begin with an apostrophe.</p>";
    return Layout("Downloads", "/downloads", body);
}

std::string LoginPage(bool wrongToken) {
    std::string body;
    if (wrongToken) {
        body += "<p class=\"error\" role=\"alert\">That is not the dashboard's token.</p>";
    }
    // The token is posted as a form field, which Login reads as the "token" parameter.
    body +=
        "<form method=\"post\" action=\"/login\"><label>Token <input type=\"password\" "
        "name=\"token\" autocomplete=\"current-password\" autofocus></label> "
        "<button type=\"submit\">Sign in</button></form>";
    return Layout("Sign in", "", body);
}

std::string ErrorPage(int status, const std::string& message) {
    // The title is built from the status and its name, for example "404 Not Found", and the
    // message is escaped.
    return Layout(std::to_string(status) + " " + StatusTitle(status), "",
                  "<p class=\"error\" role=\"alert\">" + Html(message) + "</p>");
}

}  // namespace dashboard
