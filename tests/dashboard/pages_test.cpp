// The dashboard's pages and downloads over a store with known units, on SQLite and PostgreSQL.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard/target.h"
#include "dashboard/text.h"
#include "dashboard/utc_time.h"
#include "production/read_only_store.h"
#include "production/reader_statements.h"
#include "production/schema_files.h"
#include "production/store.h"
#include "tests/dashboard/dashboard_fixture.h"

namespace dashboardtest {
namespace {

using productiontest::BackendKind;
using testing::HasSubstr;
using testing::Not;

std::string Header(const dashboard::Response& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

TEST_P(DashboardTest, OverviewShowsPoolsStationsAndLatestUnits) {
    const auto page = Get("/");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    // line1 handed out 7 serials (4 written, 3 failed) and had one rework; line2 3 of 16.
    EXPECT_THAT(page.body, HasSubstr("<td>line1</td><td>00A1B2C30000</td><td>00A1B2C3FFFF</td>"
                                     "<td>00A1B2C30007</td><td class=\"number\">7</td>"
                                     "<td class=\"number\">65529</td><td class=\"number\">4</td>"
                                     "<td class=\"number\">3</td>"));
    EXPECT_THAT(page.body, HasSubstr("<td>line2</td>"));
    EXPECT_THAT(page.body, HasSubstr("<td>spare</td>"));
    EXPECT_THAT(page.body, HasSubstr("not in use"));
    // bench-2: 3 units in the last hour and today, 1 written, 2 failed, no rework; bench-1: 3
    // written and a rework, which is counted apart and not in the yield.
    EXPECT_THAT(page.body,
                HasSubstr("<td>bench-2</td><td class=\"number\">3</td><td class=\"number\">3</td>"
                          "<td class=\"number\">1</td><td class=\"number\">2</td>"
                          "<td class=\"number\">0</td><td class=\"number\">33.3%</td>"));
    EXPECT_THAT(page.body,
                HasSubstr("<td>bench-1</td><td class=\"number\">4</td><td class=\"number\">4</td>"
                          "<td class=\"number\">3</td><td class=\"number\">0</td>"
                          "<td class=\"number\">1</td><td class=\"number\">100.0%</td>"));
    EXPECT_THAT(page.body, HasSubstr("id=\"yield-chart\""));
    EXPECT_THAT(page.body, HasSubstr("<a href=\"/unit/11\">11</a>"));
    EXPECT_THAT(page.body, HasSubstr("<td>abandoned</td>"));
    EXPECT_THAT(Header(page, "Content-Security-Policy"), HasSubstr("script-src 'self'"));
    EXPECT_THAT(page.body, Not(HasSubstr("<script>")));
}

// Failures group by the log's reason codes: an abandoned unit as interrupted, a failure recorded
// without a code as "none"; each group's link lists its units.
TEST_P(DashboardTest, FailuresGroupByReasonCodeStationAndHourAndListTheUnits) {
    const auto page = Get("/failures");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_THAT(page.body, HasSubstr("verify-mismatch</a></td><td>bench-2"));
    EXPECT_THAT(page.body, Not(HasSubstr("<td>written</td>")));

    std::map<std::pair<std::string, std::string>, int> groups;
    for (const auto& group : nlohmann::json::parse(Get("/data/failures.json").body)) {
        groups[{group["reason_code"], group["station"]}] += group["units"].get<int>();
    }
    const std::map<std::pair<std::string, std::string>, int> expected{
        {{"verify-mismatch", "bench-2"}, 2},
        {{"none", "=HYPERLINK(\"http://example.invalid\")"}, 1},
        {{"device-gone", "bench-3"}, 1},
        {{"interrupted", "bench-3"}, 1}};
    EXPECT_EQ(groups, expected);

    const struct {
        std::string query;
        std::vector<std::string> results;  // of the units listed, newest first
        std::vector<std::string> codes;
    } cases[] = {
        {"station=bench-2", {"failed", "failed"}, {"verify-mismatch", "verify-mismatch"}},
        {"reason=none", {"failed"}, {""}},
        {"reason=interrupted", {"abandoned"}, {"interrupted"}},
        {"reason=device-gone&station=bench-3", {"failed"}, {"device-gone"}},
        {"reason=library-status", {}, {}},
    };
    for (const auto& c : cases) {
        const auto json = Get("/data/failed-units.json?" + c.query);
        ASSERT_EQ(json.status, 200) << c.query << ": " << json.body;
        std::vector<std::string> results, codes;
        for (const auto& unit : nlohmann::json::parse(json.body)) {
            results.push_back(unit["result"]);
            codes.push_back(unit["reason_code"].is_null() ? "" : unit["reason_code"]);
        }
        EXPECT_EQ(results, c.results) << c.query;
        EXPECT_EQ(codes, c.codes) << c.query;
    }
    const auto units = nlohmann::json::parse(Get("/data/failed-units.json?station=bench-2").body);
    EXPECT_EQ(units[0]["unit"], 6);
    EXPECT_EQ(units[0]["reason"], "verify found a difference at byte 18");
    EXPECT_EQ(units[0]["first_mismatch"], 18);
}

// The window of `since` is found by the units' ids and bounded by their times on both sides.
TEST_P(DashboardTest, FailuresKeepToTheirTimeWindow) {
    const auto count = [&](const std::string& since) {
        const auto units =
            nlohmann::json::parse(Get("/data/failed-units.json?since=" + since).body);
        return units.size();
    };
    EXPECT_EQ(count("2000-01-01"), 5U);  // 3 failed in line1, 1 failed and 1 abandoned in line2
    EXPECT_EQ(count("2999-01-01"), 0U);
    EXPECT_EQ(nlohmann::json::parse(Get("/data/failures.json?since=2999-01-01").body).size(), 0U);
}

// The dashboard's hours and `log --summary` count by the same rule: summed per station, they
// agree, abandoned and rework units included.
TEST_P(DashboardTest, HoursAddUpToTheLogSummary) {
    std::map<std::string, std::vector<int>> hours;
    for (const auto& row : nlohmann::json::parse(Get("/data/yield.json").body)) {
        auto& sums = hours[row["station"]];
        sums.resize(5);
        int column = 0;
        for (const char* name : {"written", "failed", "abandoned", "in_progress", "reworked"}) {
            sums[column++] += row[name].get<int>();
        }
    }
    std::map<std::string, std::vector<int>> summary;
    for (const production::SummaryGroup& group :
         production::OpenStore(backend->Db())->Summary({}, production::SummaryBy::Station)) {
        const production::UnitCounts& c = group.counts;
        // JSON gives a name that is not UTF-8 as its Latin-1 characters.
        summary[dashboard::ToUtf8(group.key)] = {
            static_cast<int>(c.written), static_cast<int>(c.failed), static_cast<int>(c.abandoned),
            static_cast<int>(c.inProgress), static_cast<int>(c.reworked)};
    }
    EXPECT_EQ(hours, summary);
    EXPECT_EQ(summary["bench-1"], (std::vector<int>{3, 0, 0, 0, 1}));
    EXPECT_EQ(summary["bench-3"], (std::vector<int>{0, 1, 1, 0, 0}));
}

// Hours that are over are counted once and kept between requests; a unit of theirs that gets
// its outcome late, or is recorded late, is counted all the same.
TEST_P(DashboardTest, HoursThatAreOverFollowLateOutcomesAndUnits) {
    const std::int64_t now = std::time(nullptr);
    const std::string threeHoursAgo = dashboard::UtcText(now - 3 * 3600);
    const std::string hour = threeHoursAgo.substr(0, 13);
    const std::string open = backend->Scalar("SELECT id FROM morlind_units WHERE result IS NULL");
    backend->Execute("UPDATE morlind_units SET allocated_at = '" + threeHoursAgo +
                     "' WHERE id = " + open);
    const auto countsOf = [&](const std::string& station) {
        for (const auto& row : nlohmann::json::parse(Get("/data/yield.json").body)) {
            if (row["station"] == station && row["hour"] == hour) {
                return std::vector<int>{row["written"], row["failed"], row["abandoned"],
                                        row["reworked"]};
            }
        }
        return std::vector<int>{};
    };
    EXPECT_EQ(countsOf("bench-3"), (std::vector<int>{0, 0, 1, 0}));
    backend->Execute("UPDATE morlind_units SET result = 'written' WHERE id = " + open);
    EXPECT_EQ(countsOf("bench-3"), (std::vector<int>{1, 0, 0, 0}));
    // A station that recorded a unit of that hour late, without its outcome yet.
    backend->Execute(
        "INSERT INTO morlind_units (pool_id, serial, kind, allocated_at, station, host, pid, "
        "handed_out) VALUES (NULL, '00A1B2C30002', 'rework', '" +
        threeHoursAgo + "', 'bench-3', 'elsewhere', 1, 1)");
    EXPECT_EQ(countsOf("bench-3"), (std::vector<int>{1, 0, 0, 1}));
}

TEST_P(DashboardTest, SerialSearchGivesEveryRowOfTheSerial) {
    const auto page = Get("/serial?q=00a1b2c30000");
    ASSERT_EQ(page.status, 200) << page.body;
    const auto json = nlohmann::json::parse(Get("/data/serial.json?q=00A1B2C30000").body);
    ASSERT_EQ(json.size(), 2U);
    EXPECT_EQ(json[0]["kind"], "new");
    EXPECT_EQ(json[1]["kind"], "rework");
    EXPECT_EQ(nlohmann::json::parse(Get("/data/serial.json?q=00A1B2C4").body).size(), 3U);
    EXPECT_THAT(Get("/serial?q=FFFF").body, HasSubstr("id=\"no-match\""));
}

// A serial or its first digits is found as a range of the index on serials, on either store.
TEST_P(DashboardTest, SerialSearchReadsTheIndexOnSerials) {
    const production::ReadOnlyStore opened = production::OpenReadOnlyStore(backend->Db());
    production::sql::Connection& db = *opened.connection;
    const bool sqlite = GetParam() == BackendKind::Sqlite;
    if (!sqlite) {
        db.Run("SET enable_seqscan = off");  // a table of a few rows is cheaper read whole
    }
    const std::string select =
        production::sql::MakeReaderStatements(db.Words(), production::kSchemaVersion).serialSearch;
    std::string plan;
    for (const auto& row :
         db.Run((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + select,
                {std::optional<std::string>("00A1B2C3"),
                 std::optional(production::SerialRangeEnd("00A1B2C3")),
                 std::optional<std::int64_t>(50), std::optional<std::int64_t>(0)})) {
        for (const auto& cell : row) {
            plan += cell.value_or("") + "\n";
        }
    }
    EXPECT_THAT(plan, HasSubstr("morlind_units_serial")) << plan;
    EXPECT_THAT(plan, Not(HasSubstr(sqlite ? "SCAN u" : "Seq Scan on morlind_units"))) << plan;
}

// The pools' counts of units that are not a plain written new unit read the index the schema
// files make for them: the condition the statement names is the index's, word for word.
TEST_P(DashboardTest, PoolCountsReadTheIndexOfExceptionalUnits) {
    const production::ReadOnlyStore opened = production::OpenReadOnlyStore(backend->Db());
    production::sql::Connection& db = *opened.connection;
    const bool sqlite = GetParam() == BackendKind::Sqlite;
    if (!sqlite) {
        db.Run("SET enable_seqscan = off");
    }
    const std::string select =
        production::sql::MakeStoreStatements(db.Words(), production::kSchemaVersion)
            .statusExceptions;
    std::string plan;
    for (const auto& row : db.Run((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + select,
                                  {std::optional<std::string>()})) {
        for (const auto& cell : row) {
            plan += cell.value_or("") + "\n";
        }
    }
    EXPECT_THAT(plan, HasSubstr("morlind_units_exceptions")) << plan;
}

TEST_P(DashboardTest, UnitPageShowsWhatTheLogKeeps) {
    const auto page = Get("/unit/4");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_THAT(page.body, HasSubstr("<dd>00A1B2C30003</dd>"));
    EXPECT_THAT(page.body, HasSubstr(std::string(64, 'a')));
    EXPECT_THAT(page.body, HasSubstr("0070  FF FF"));
}

// Identity strings and station names hold markup, quotes and Latin-1 bytes: every form shows
// them as text.
TEST_P(DashboardTest, StoreTextIsEscapedWhereItLands) {
    for (const std::string target : {"/", "/unit/4", "/unit/8", "/failures", "/serial?q=00A1"}) {
        const auto page = Get(target);
        EXPECT_THAT(page.body, Not(HasSubstr("<script>window"))) << target;
        EXPECT_THAT(page.body, Not(HasSubstr("<img src"))) << target;
    }
    EXPECT_THAT(Get("/unit/4").body, HasSubstr("&lt;script&gt;window.pwned=1&lt;/script&gt;"));
    EXPECT_THAT(Get("/unit/4").body, HasSubstr("Br\xC3\xA9lcom &amp; \\&quot;Co\\&quot;"));

    const auto log = nlohmann::json::parse(dashboard::WholeBody(Get("/data/log.json")));
    EXPECT_THAT(log[3]["identity"].get<std::string>(), HasSubstr("Br\xC3\xA9lcom"));
    EXPECT_EQ(log[7]["station"], "<img src=x onerror=\"window.pwned=2\">");
    if (GetParam() == BackendKind::Sqlite) {
        EXPECT_EQ(log[11]["station"],
                  "Pr\xC3\xBC"
                  "fplatz");  // stored as Latin-1
        EXPECT_THAT(Get("/").body, HasSubstr("<td>Pr\xC3\xBC"
                                             "fplatz</td>"));
    }

    for (const std::string target : {"/data/failures.csv", "/data/failed-units.csv"}) {
        const std::string csv = Get(target).body;
        EXPECT_THAT(csv, HasSubstr(",\"'=HYPERLINK(\"\"http://example.invalid\"\")\",")) << target;
        EXPECT_THAT(csv, Not(HasSubstr(",="))) << target;
    }
    EXPECT_THAT(Get("/data/failed-units.csv?reason=none").body, HasSubstr(",'=1+2,"));
}

TEST_P(DashboardTest, LogDownloadStreamsEveryRow) {
    const auto response = Get("/data/log.csv?pool=line2");
    ASSERT_TRUE(response.stream);
    const std::string body = dashboard::WholeBody(response);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 4);  // header and line2's 3 units
    EXPECT_EQ(body.rfind("unit,time,station,pool,serial,kind,identity,", 0), 0U);
    // The columns of `morlind-cli log --csv`, those of the version 2 log included.
    EXPECT_THAT(body, HasSubstr(",verified,reason_code,device_key,tool_version,finished_at,"
                                "replaced_by\r\n"));
    EXPECT_EQ(Header(response, "Content-Disposition"), "attachment; filename=\"log.csv\"");
}

// Each live view keeps a server thread while it is open: beyond the limit a stream is refused
// with a reason, and a place comes back when a view closes.
TEST_P(DashboardTest, LiveStreamsBeyondTheLimitAreRefused) {
    dashboard::Dashboard limited(*readers, dashboard::Access(std::nullopt), "", 2);
    const auto events = dashboard::RequestFromTarget("GET", "/events");
    std::optional<dashboard::Response> first = limited.Handle(events);
    const dashboard::Response second = limited.Handle(events);
    ASSERT_EQ(first->status, 200);
    ASSERT_EQ(second.status, 200);
    const dashboard::Response refused = limited.Handle(events);
    EXPECT_EQ(refused.status, 503);
    EXPECT_THAT(refused.body, HasSubstr("2 live views are open"));
    EXPECT_EQ(Header(refused, "Retry-After"), "30");
    EXPECT_EQ(limited.Handle(dashboard::RequestFromTarget("GET", "/")).status, 200);
    first.reset();
    EXPECT_EQ(limited.Handle(events).status, 200);
}

// What no page asks for is refused with a 4xx, and the store stays as it was.
TEST_P(DashboardTest, BadRequestsAreRefusedAndChangeNothing) {
    const auto before = production::OpenStore(backend->Db())->Log({});
    const struct {
        const char* method;
        std::string target;
        int status;
    } cases[] = {
        {"GET", "/nothing-here", 404},
        {"GET", "/unit/abc", 404},
        {"GET", "/unit/999999", 404},
        {"GET", "/unit/99999999999999999999999", 404},
        {"GET", "/?x=1", 400},
        {"GET", "/serial?q=not-hex", 400},
        {"GET", "/serial?q=000000000000000000000", 400},
        {"GET", "/serial?q=00&q=01", 400},
        {"GET", "/failures?page=0", 400},
        {"GET", "/failures?page=100001", 400},
        {"GET", "/failures?page=-1", 400},
        {"GET", "/failures?since=yesterday", 400},
        {"GET", "/failures?since=2026-13-45", 400},
        {"GET", "/failures?hour=2026-12-12%2020", 400},
        {"GET", "/failures?station=" + std::string(300, 'x'), 400},
        {"GET", "/failures?reason=verify%20found%20a%20difference", 400},
        {"GET", "/data/log.csv?pool=x%27%3B%20DROP%20TABLE%20morlind_units%3B--", 200},
        {"GET", "/data/serial.json", 400},
        {"GET", "/data/unit.json?id=x", 400},
        {"GET", "/data/secret.json", 404},
        {"GET", "/data/pools.exe", 404},
        {"GET", "/" + std::string(3000, 'a'), 414},
        {"POST", "/", 405},
        {"DELETE", "/unit/1", 405},
        {"PUT", "/data/log.csv", 405},
    };
    for (const auto& c : cases) {
        const auto response = Get(c.target, c.method);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target.substr(0, 80);
        dashboard::WholeBody(response);
    }
    const auto after = production::OpenStore(backend->Db())->Log({});
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].result, before[i].result);
    }
    EXPECT_EQ(nlohmann::json::parse(Get("/data/bad.json").body)["error"],
              "there is no download bad.json");
}

INSTANTIATE_TEST_SUITE_P(Stores, DashboardTest,
                         testing::Values(BackendKind::Sqlite, BackendKind::Postgresql),
                         productiontest::BackendName);

}  // namespace
}  // namespace dashboardtest
