// The dashboard's request handling over any request target (path and query) and method, against
// a store with units whose texts look like markup: every answer is a well-formed page, JSON or
// CSV, or a 4xx; never a server error, never text that escaped its escaping.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "dashboard/handler.h"
#include "dashboard/target.h"
#include "dashboard/text.h"
#include "fuzz/fuzz_support.h"
#include "production/store.h"

namespace {

using fuzzsupport::Require;

// Builds the store the dashboard reads: two pools and eight finished units, odd i going to line1
// and even i to line2, with stations cycling through four texts that hold markup, a leading '=',
// quotes and an ampersand. Units with i of 0, 3 and 6 are not written and carry a reason with
// markup and quotes, so failed rows also have text to escape.
std::string MakeStore() {
    const std::string db = fuzzsupport::WorkFolder() + "/production.db";
    auto store = production::OpenStore(db);
    store->CreatePool({"line1", "00A1B2C3", "0000", "FFFF"});
    store->CreatePool({"line2", "00A1B2C4", "0000", "000F"});
    const char* stations[] = {"bench-1", "<script>x()</script>", "=1+2", "a\"b'c&d"};
    for (int i = 0; i < 8; ++i) {
        const auto unit = store->Allocate(i % 2 ? "line1" : "line2", stations[i % 4]);
        production::UnitOutcome outcome;
        outcome.written = i % 3 != 0;
        outcome.reason = outcome.written ? "" : "<i>verify</i> failed at \"18\"";
        outcome.identity = R"({"product_string":"</pre><script>x()</script>"})";
        outcome.previousTable = "00FF";
        store->Finish(unit.unitId, outcome);
    }
    store->Allocate("line1", "bench-1");  // in progress while this process runs
    return db;
}

// Both statics are built on the first input only, so the store file is made once and every later
// input runs against the same data.
dashboard::Dashboard& TheDashboard() {
    static dashboard::ReaderPool readers(MakeStore());
    static dashboard::Dashboard dashboard(readers, dashboard::Access(std::nullopt), "");
    return dashboard;
}

// Every '<' opens one of the tags the pages are made of: text from the store or the request
// never became markup.
void CheckHtml(const std::string& html) {
    static const std::set<std::string> kTags = {
        "!DOCTYPE", "html",    "head",    "meta",  "title", "link",   "script", "body",
        "header",   "span",    "nav",     "a",     "main",  "h1",     "h2",     "p",
        "section",  "table",   "thead",   "tbody", "tr",    "th",     "td",     "div",
        "canvas",   "details", "summary", "form",  "label", "input",  "button", "dl",
        "dt",       "dd",      "pre",     "time",  "code",  "select", "option"};
    Require(html.rfind("<!DOCTYPE html>\n", 0) == 0, "a page without its doctype");
    Require(html.size() >= 8 && html.compare(html.size() - 8, 8, "</html>\n") == 0,
            "a page that does not end with </html>");
    // Each '<' must begin a known tag name, read after an optional '/' up to a space or '>': "<td
    // class=x>" and "</td>" both give td, and "<!DOCTYPE html>" gives !DOCTYPE. A store text left
    // unescaped, such as "<i>", fails here.
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        std::size_t name = at + 1 + (html[at + 1] == '/' ? 1 : 0);
        const std::size_t end = html.find_first_of(" >", name);
        Require(end != std::string::npos && kTags.contains(html.substr(name, end - name)),
                "a '<' that opens no tag of the pages");
    }
    // Only the bare tag is refused; a script tag with attributes, such as a src, passes the loop
    // above.
    Require(html.find("<script>") == std::string::npos, "an inline script");
    Require(dashboard::ToUtf8(html) == html, "a page that is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const kMethods[] = {"GET", "HEAD", "POST", "DELETE"};
    // The first byte picks one of four methods, so 0x06 gives POST, and the remaining bytes,
    // possibly none, are the target.
    const std::string method = kMethods[data[0] % 4];
    const std::string target(reinterpret_cast<const char*>(data + 1), size - 1);
    const dashboard::Request request = dashboard::RequestFromTarget(method, target);
    const dashboard::Response response = TheDashboard().Handle(request);

    // A 5xx, or any status outside 200, 303 and 4xx, ends the run.
    Require(response.status == 200 || response.status == 303 ||
                (response.status >= 400 && response.status < 500),
            "an answer that is neither a page nor a refusal");
    bool policy = false;
    for (const auto& [name, value] : response.headers) {
        policy = policy || (name == "Content-Security-Policy" &&
                            value.find("script-src 'self'") != std::string::npos);
        // A line end inside a value would start another header line in the answer.
        Require(value.find_first_of("\r\n") == std::string::npos, "a header with a line end");
    }
    Require(policy, "an answer without its Content-Security-Policy");
    const std::string& type = response.contentType;
    if (type == "text/event-stream" || response.status == 303) {
        return 0;  // live events never end; a redirect has no body
    }
    const std::string body = dashboard::WholeBody(response);
    // A prefix test, so a type with parameters such as "text/html; charset=utf-8" matches.
    if (type.rfind("text/html", 0) == 0) {
        CheckHtml(body);
    } else if (type == "application/json") {
        Require(nlohmann::json::accept(body), "JSON that does not parse");
    } else if (type.rfind("text/csv", 0) == 0) {
        Require(dashboard::ToUtf8(body) == body, "CSV that is not UTF-8");
        // A cell starting with '=' would follow a line end or a comma, so the store's "=1+2"
        // station must not come out as it was stored.
        Require(body.find("\r\n=") == std::string::npos && body.find(",=") == std::string::npos,
                "a CSV cell a spreadsheet would compute");
    } else {
        // Any other content type passes only as a 200 under /assets/.
        Require(response.status == 200 && request.path.rfind("/assets/", 0) == 0,
                "an answer of another type than a page, JSON, CSV or an asset");
    }
    return 0;
}
