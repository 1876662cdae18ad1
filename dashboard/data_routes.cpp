// The downloads (/data/NAME.csv and .json) and the live events (/events).

#include <chrono>
#include <memory>
#include <thread>

#include "dashboard/handler.h"
#include "dashboard/responses.h"
#include "dashboard/table.h"
#include "dashboard/views.h"
#include "production/store_error.h"

namespace dashboard {
namespace {

// The number of rows that make up one batch, both as asked of the store and as written to the
// client.
constexpr std::int64_t kLogBatch = 500;
constexpr auto kEventPoll = std::chrono::milliseconds(250);
constexpr auto kKeepAlive = std::chrono::seconds(15);

// Any format other than "csv" is written as JSON, so callers check the format first; the saved
// file's name is the table's name plus the format.
Response Download(const Table& table, const std::string& format) {
    Response response;
    if (format == "csv") {
        response.contentType = kCsv;
        response.body = TableCsvHeader(table) + TableCsvRows(table);
    } else {
        response.contentType = kJson;
        response.body = TableJson(table);
    }
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"" + table.name + "." + format + "\"");
    return response;
}

// The rows of a JSON array without its brackets: "" for an empty one.
std::string JsonElements(const std::string& array) {
    // For example, "[{a},{b}]" gives "{a},{b}", and "[]", being only two characters long, gives
    // "".
    return array.size() > 2 ? array.substr(1, array.size() - 2) : "";
}

}  // namespace

Response Dashboard::Data(const Request& request, const std::string& name,
                         const std::string& format) {
    // An unknown format is answered with 404 before the name is looked at.
    if (format != "csv" && format != "json") {
        return Error(404, "downloads are .csv or .json", false);
    }
    if (name == "pools" || name == "stations" || name == "yield") {
        Only(request, {});
        // One overview read feeds whichever of the three tables is asked for.
        const dashboard::Overview overview = readers.Take()->ReadOverview();
        return Download(name == "pools"      ? PoolsTable(overview)
                        : name == "stations" ? StationsTable(overview)
                                             : YieldTable(overview),
                        format);
    }
    if (name == "latest") {
        Only(request, {});
        return Download(UnitsTable("latest", readers.Take()->Latest(kLatestUnits)), format);
    }
    if (name == "failures" || name == "failed-units") {
        return FailuresDownload(request, name, format);
    }
    if (name == "serial") {
        const Params params = Only(request, {"q", "page"});
        const std::string prefix = SerialPrefix(params);
        if (prefix.empty()) {
            throw BadRequest("give the serial or its first digits as q");
        }
        return Download(
            UnitsTable(name, readers.Take()->SerialSearch(prefix, {PageNumber(params), kPageSize})),
            format);
    }
    if (name == "unit") {
        return UnitDownload(request, format);
    }
    if (name == "log") {
        return LogDownload(request, format);
    }
    // When the asked-for format is json, the 404 itself is given as JSON.
    return Error(404, "there is no download " + name + "." + format, format == "json");
}

Response Dashboard::FailuresDownload(const Request& request, const std::string& name,
                                     const std::string& format) {
    const Params params = Only(request, {"since", "reason", "station", "hour", "page"});
    auto reader = readers.Take();
    FailureFilter filter = FilterOf(params, *reader.operator->());
    if (name == "failed-units") {
        return Download(
            UnitsTable(name, reader->FailedUnits(filter, {PageNumber(params), kPageSize})), format);
    }
    // The hour is dropped here, so it narrows only the failed-units download, not the grouped
    // failures.
    filter.hour.reset();
    return Download(FailuresTable(reader->Failures(filter, kMostFailureGroups), filter.since),
                    format);
}

Response Dashboard::UnitDownload(const Request& request, const std::string& format) {
    const Params params = Only(request, {"id"});
    const std::string id = Get(params, "id").value_or("");
    // Eighteen digits give at most 999,999,999,999,999,999, below the 9,223,372,036,854,775,807
    // that a signed 64-bit integer holds, so std::stoll cannot overflow.
    if (!AllDigits(id) || id.size() > 18) {
        throw BadRequest("give the unit's number as id");
    }
    const std::optional<production::LogRow> detail = readers.Take()->Unit(std::stoll(id));
    if (!detail) {
        return Error(404, "there is no unit " + id + " in the production log", format == "json");
    }
    return Download(UnitTable(*detail), format);
}

Response Dashboard::LogDownload(const Request& request, const std::string& format) {
    const Params params = Only(request, {"pool", "since"});
    production::LogFilter filter;
    filter.pool = TextParam(params, "pool");
    const std::string since = Since(params, "");
    // An empty since leaves the filter without a start, so the whole log matches.
    if (!since.empty()) {
        filter.since = since;
    }
    return LogDownload(filter, format);
}

// The whole log, read and sent a batch at a time, so that the server holds one batch however
// long the log is. A store that fails half-way ends the download early.
Response Dashboard::LogDownload(const production::LogFilter& filter, const std::string& format) {
    // Download is used here only for the content type and the Content-Disposition header; the body
    // is cleared and streamed instead.
    Response response = Download(LogTable(), format);
    response.body.clear();
    // The filter and the format are captured by value because the stream runs after this method
    // has returned; `this` is captured too, so the Dashboard must outlive the stream.
    response.stream = [this, filter, format](const Writer& write) {
        bool first = true;
        // The CSV header or the opening bracket goes out before the store is read; `open` turns
        // false once a write fails and stays false.
        bool open = write(format == "csv" ? TableCsvHeader(LogTable()) : "[");
        try {
            auto reader = readers.Take();
            Table batch = LogTable();
            // CSV writes each batch as it stands, while JSON skips empty batches and puts a comma
            // before every batch after the first.
            const auto flush = [&] {
                if (format == "csv") {
                    open = open && write(TableCsvRows(batch));
                } else if (!batch.rows.empty()) {
                    open = open && write((first ? "" : ",") + JsonElements(TableJson(batch)));
                    first = false;
                }
                batch.rows.clear();
                return open;
            };
            reader->ForEachLogRow(filter, kLogBatch, [&](const production::LogRow& row) {
                AddLogRow(batch, row);
                // Returning true asks for the next row. Rows collect until the batch holds
                // kLogBatch of them, then flush writes them and returns false once the client is
                // gone, which stops the walk. For 1200 rows, flushes happen at 500 and 1000, and
                // the final flush writes the last 200.
                return static_cast<std::int64_t>(batch.rows.size()) < kLogBatch || flush();
            });
            flush();
        } catch (const std::exception&) {
            return;  // the download ends short; the client sees it cut off
        }
        // The closing bracket is written only if the client is still there and the walk ended
        // without an exception.
        if (open && format == "json") {
            write("]");
        }
    };
    return response;
}

// Server-Sent Events: the latest units as JSON (the latest table's rows) whenever they change,
// polled from the store four times a second; a comment now and then keeps proxies from
// closing a quiet stream.
//
// A stream counts against the limit from its answer until its body is gone (the client left, or
// the server stops), whether or not its body was ever written.
Response Dashboard::Events() {
    // compare_exchange_weak reloads `open` whenever it fails, so the limit is checked again on
    // each retry and concurrent calls cannot reserve more than mostLive slots between them.
    int open = liveStreams.load();
    do {
        if (open >= mostLive) {
            Response refused = Error(503, std::to_string(mostLive) +
                                              " live views are open, as many as this dashboard "
                                              "serves (--most-live): close one, or reload later");
            refused.headers.emplace_back("Retry-After", "30");
            return refused;
        }
    } while (!liveStreams.compare_exchange_weak(open, open + 1));
    // The deleter runs when the last copy of this null shared_ptr goes away; the stream lambda
    // holds a copy, so the slot is given back only once the stream function itself is destroyed.
    const std::shared_ptr<void> counted(nullptr, [this](void*) { --liveStreams; });

    Response response{200, "text/event-stream", "", {}, {}};
    response.stream = [this, counted](const Writer& write) {
        // Under the Server-Sent Events standard, "retry" tells the browser to wait 2000 ms before
        // reconnecting after a drop.
        if (!write("retry: 2000\n\n")) {
            return;
        }
        std::string last;
        auto quietSince = std::chrono::steady_clock::now();
        // `stopping` is checked once per round, so a stop takes effect after at most one poll, one
        // sleep and the write in progress.
        while (!stopping) {
            std::string latest;
            try {
                latest = TableJson(UnitsTable("latest", readers.Take()->Latest(kLatestUnits)));
            } catch (const std::exception&) {
                // Because `latest` then equals `last`, a failed read sends no event, and only the
                // keep-alive branch can fire.
                latest = last;  // the store is away: try again on the next round
            }
            const auto now = std::chrono::steady_clock::now();
            if (latest != last) {
                if (!write("event: latest\ndata: " + latest + "\n\n")) {
                    return;
                }
                last = latest;
                quietSince = now;
            } else if (now - quietSince > kKeepAlive) {
                if (!write(": still here\n\n")) {
                    return;
                }
                quietSince = now;
            }
            std::this_thread::sleep_for(kEventPoll);
        }
    };
    return response;
}

}  // namespace dashboard
