// pool create, pool import, pool list, pool show, log: the serial pools and the production log.

#include <algorithm>
#include <limits>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/log_summary.h"
#include "cli/log_text.h"
#include "cli/store_access.h"
#include "platform/text_format.h"
#include "production/log_csv.h"
#include "production/unit_identity.h"

namespace cli {
namespace {

using production::StoreAccess;
using production::ToDecimal;
using production::Uint128;

// A count that may pass 64 bits: a JSON number while it fits, else its decimal digits as text.
nlohmann::json Count(Uint128 value) {
    // Values up to 2^64 - 1 become JSON numbers, while a larger pool size gets its decimal digits
    // as a string, so readers of the same key may see either type.
    if (value <= std::numeric_limits<std::uint64_t>::max()) {
        return static_cast<std::uint64_t>(value);
    }
    return ToDecimal(value);
}

std::string Serials(Uint128 count) {
    // Only a count of exactly 1 takes the singular; 0 gives "0 serials".
    return ToDecimal(count) + (count == 1 ? " serial" : " serials");
}

nlohmann::json PoolJson(const production::PoolStatus& pool) {
    // An exhausted pool, whose next serial is empty, gives null for "next". Size and remaining go
    // through Count because they are 128-bit values that may not fit a JSON number.
    return {{"event", "pool"},
            {"pool", pool.name},
            {"kind", pool.kind},
            {"prefix", pool.prefix},
            {"first", pool.first},
            {"last", pool.last},
            {"next", pool.next.empty() ? nlohmann::json() : nlohmann::json(pool.next)},
            {"size", Count(pool.size)},
            {"remaining", Count(pool.remaining)},
            {"allocated", pool.allocated},
            {"skipped", pool.skipped},
            {"written", pool.written},
            {"not_verified", pool.unverified},
            {"failed", pool.failed},
            {"abandoned", pool.abandoned},
            {"in_progress", pool.inProgress},
            {"reworked", pool.reworked},
            {"replaced", pool.replaced}};
}

std::string PoolLine(const production::PoolStatus& pool) {
    // A pool of kind "list" is marked as imported, and an empty next serial reads as exhausted
    // instead of an empty field.
    return "pool " + pool.name + ": " + pool.first + " to " + pool.last +
           (pool.kind == "list" ? " (imported list)" : "") + ", next " +
           (pool.next.empty() ? std::string("none (exhausted)") : pool.next);
}

std::string PoolText(const production::PoolStatus& pool) {
    std::ostringstream text;
    text << PoolLine(pool) << "\n"
         << "  size:        " << Serials(pool.size) << "\n"
         << "  remaining:   " << ToDecimal(pool.remaining) << "\n"
         << "  written:     " << pool.written;
    // The not-verified count is appended to the written line only when it is nonzero.
    if (pool.unverified != 0) {
        text << " (" << pool.unverified << " not verified)";
    }
    text << "\n"
         << "  failed:      " << pool.failed << "\n"
         << "  abandoned:   " << pool.abandoned << "\n"
         << "  in progress: " << pool.inProgress << "\n"
         << "  skipped:     " << pool.skipped << " (never given to a device)\n"
         << "  reworked:    " << pool.reworked << "\n"
         << "  replaced:    " << pool.replaced;
    return text.str();
}

// A row as one JSON object: numbers as numbers, the identity as an object, and every value the
// row does not have as null.
nlohmann::json RowJson(const production::LogRow& row) {
    // LogFields and kLogColumns pair by index, so each field lands under its column's name, and an
    // empty field becomes null instead of "".
    nlohmann::json event = {{"event", "unit"}};
    const std::vector<std::string> fields = production::LogFields(row);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        event[production::kLogColumns[i]] =
            fields[i].empty() ? nlohmann::json() : nlohmann::json(fields[i]);
    }
    const auto number = [](const std::optional<std::int64_t>& value) {
        return value ? nlohmann::json(*value) : nlohmann::json();
    };
    // These keys are set after the loop, so where a column has the same name, its text value is
    // replaced by the typed number, boolean or null.
    event["unit"] = row.unitId;
    event["first_mismatch"] = number(row.firstMismatch);
    event["duration_ms"] = number(row.durationMs);
    event["replaced_by"] = number(row.replacedBy);
    event["verified"] = row.verified ? nlohmann::json(*row.verified) : nlohmann::json();
    if (!row.identity.empty()) {
        // When the stored identity reads back as JSON it is nested as an object; otherwise the raw
        // text is kept as a string.
        const std::optional<nlohmann::json> identity = production::ReadStoredIdentity(row.identity);
        event["identity"] = identity ? *identity : nlohmann::json(row.identity);
    }
    return event;
}

std::string RowText(const production::LogRow& row) {
    std::string text = row.time + "  " + row.station + "  " + (row.pool.empty() ? "-" : row.pool) +
                       "  " + row.serial + "  " + row.kind + "  " + row.result;
    if (!row.reasonCode.empty()) {
        text += " (" + row.reasonCode + ")";
    }
    if (!row.reason.empty()) {
        text += ": " + row.reason;
    }
    if (row.replacedBy) {
        text += ", replaced by unit " + std::to_string(*row.replacedBy);
    }
    // Printable runs over the whole joined line, so a station name, serial or reason cannot carry
    // control characters to the terminal. The separators are plain ASCII and pass unchanged.
    return Printable(text);
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ",") + production::CsvField(fields[i]);
    }
    // Only the carriage return is added here because the reporter writes the newline after each
    // shown line.
    return line + "\r";  // the reporter ends the line: CRLF, as RFC 4180 has it
}

// The list's lines, without their line ends.
std::vector<std::string> Lines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : bytes) {
        // Lines split on '\n' alone, so a CRLF list leaves '\r' at each line's end. Empty lines in
        // the middle are kept as empty strings.
        if (byte == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    // A last line without a line end is still kept, and the empty piece after a final newline is
    // dropped.
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// A summary's values as text: the yield a percentage with one decimal, "" for none.
std::vector<std::string> SummaryFields(const production::SummaryGroup& group,
                                       const std::optional<std::uint64_t>& skipped) {
    std::string yield;
    // When Yield gives no value, the yield cell stays empty, which becomes "-" in text and an
    // empty field in CSV.
    if (const auto fraction = group.counts.Yield()) {
        yield = platform::PercentText(*fraction);
    }
    const auto optional = [](const std::optional<std::int64_t>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    return {group.key,
            std::to_string(group.counts.written),
            std::to_string(group.counts.failed),
            std::to_string(group.counts.abandoned),
            std::to_string(group.counts.inProgress),
            std::to_string(group.counts.reworked),
            yield,
            optional(group.medianMs),
            optional(group.p95Ms),
            skipped ? std::to_string(*skipped) : std::string()};
}

// Columns padded to their widest value, for people.
std::vector<std::string> Aligned(const std::vector<std::vector<std::string>>& table) {
    // Widths take the header row's column count, and every row has the same count, since the
    // header and SummaryFields both give ten cells. The at(0) call throws on an empty table, but
    // Summary always passes the header.
    std::vector<std::size_t> widths(table.at(0).size(), 0);
    for (const auto& row : table) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::vector<std::string> lines;
    for (const auto& row : table) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::string cell = row[i];
            // The last cell is left unpadded so lines carry no trailing blanks. Width counts
            // bytes, so a cell with multi-byte UTF-8 gets padded less than its bytes suggest on
            // screen.
            cell.resize(i + 1 < row.size() ? widths[i] : cell.size(), ' ');
            line += (i == 0 ? "" : "  ") + cell;
        }
        lines.push_back(line);
    }
    return lines;
}

nlohmann::json SummaryJson(const production::SummaryGroup& group, const std::string& by,
                           const std::optional<std::uint64_t>& skipped) {
    const auto number = [](const std::optional<std::int64_t>& value) {
        return value ? nlohmann::json(*value) : nlohmann::json();
    };
    return {
        {"event", "summary"},
        {"by", by},
        {"group", group.key.empty() ? nlohmann::json() : nlohmann::json(group.key)},
        {"written", group.counts.written},
        {"failed", group.counts.failed},
        {"abandoned", group.counts.abandoned},
        {"in_progress", group.counts.inProgress},
        {"reworked", group.counts.reworked},
        {"yield", group.counts.Yield() ? nlohmann::json(*group.counts.Yield()) : nlohmann::json()},
        {"median_ms", number(group.medianMs)},
        {"p95_ms", number(group.p95Ms)},
        {"skipped", skipped ? nlohmann::json(*skipped) : nlohmann::json()}};
}

// Serials a pool drew for a unit whose row never committed: they belong to a pool, not to a
// station, day or reason, so a summary by pool counts them per pool and any other tells the sum.
struct Skipped {
    std::map<std::string, std::uint64_t> byPool;
    std::uint64_t total = 0;
};

Skipped SkippedOf(const std::vector<production::PoolStatus>& pools) {
    Skipped skipped;
    for (const production::PoolStatus& pool : pools) {
        skipped.byPool[pool.name] = pool.skipped;
        skipped.total += pool.skipped;
    }
    return skipped;
}

nlohmann::json Summary(const std::vector<production::SummaryGroup>& groups, const Skipped& skipped,
                       const LogRequest& request, const Reporter& reporter) {
    std::vector<std::vector<std::string>> table{{request.by, "written", "failed", "abandoned",
                                                 "in_progress", "reworked", "yield", "median_ms",
                                                 "p95_ms", "skipped"}};
    // The --by text is compared with the name of the pool grouping. Only a by-pool summary fills
    // the skipped column per group.
    const bool byPool = request.by == SummaryByName(production::SummaryBy::Pool);
    const auto skippedOf =
        [&](const production::SummaryGroup& group) -> std::optional<std::uint64_t> {
        // A group whose key names no listed pool gets no skipped value, which shows as "-", an
        // empty field or null.
        const auto found = skipped.byPool.find(group.key);
        return byPool && found != skipped.byPool.end() ? std::optional(found->second)
                                                       : std::nullopt;
    };
    for (const production::SummaryGroup& group : groups) {
        table.push_back(SummaryFields(group, skippedOf(group)));
        // Text output shows empty cells as "-" and escapes the rest. CSV keeps the raw cells,
        // which CsvLine passes to CsvField.
        if (!request.csv) {
            for (std::string& cell : table.back()) {
                cell = cell.empty() ? "-" : Printable(cell);
            }
        }
    }
    // The three formats exclude one another: CSV rows come from the table, JSON objects come
    // straight from the groups, and text uses the aligned table.
    if (request.csv) {
        for (const auto& row : table) {
            reporter.Show({}, CsvLine(row));
        }
    } else if (reporter.Json()) {
        for (const production::SummaryGroup& group : groups) {
            reporter.Show(SummaryJson(group, request.by, skippedOf(group)), "");
        }
    } else {
        for (const std::string& line : Aligned(table)) {
            reporter.Show({}, line);
        }
        // Outside a by-pool summary, the skipped serials have no station, day or reason, so their
        // sum is told once below the table.
        if (!byPool && skipped.total != 0) {
            reporter.Show({}, std::to_string(skipped.total) +
                                  (skipped.total == 1 ? " serial" : " serials") +
                                  " skipped, never given to a device (see --by pool)");
        }
    }
    // The returned object carries only the group count.
    return {{"groups", groups.size()}};
}

}  // namespace

nlohmann::json PoolCreate(const production::PoolDefinition& definition, const Common& common,
                          const Reporter& reporter) {
    // Creating and importing open the store with create access, while listing, showing and the log
    // open it to read.
    const auto store = OpenProductionStore(common.db, StoreAccess::Create);
    // The pool is read back in the same WithStore call, so the reported status is what the store
    // holds after the creation.
    const production::PoolStatus pool = WithStore([&] {
        store->CreatePool(definition);
        return store->ShowPool(definition.name);
    });
    reporter.Tell(PoolJson(pool), PoolLine(pool) + " (" + Serials(pool.size) + ") created");
    return {};
}

nlohmann::json PoolImport(const std::string& name, const std::string& path, const Common& common,
                          const Reporter& reporter) {
    // "-" reads standard input, and the list is then named "standard input" instead of "-".
    const production::PoolImport list{name, path == "-" ? "standard input" : path,
                                      Lines(ReadInput(path))};
    const auto store = OpenProductionStore(common.db, StoreAccess::Create);
    const production::PoolStatus pool = WithStore([&] {
        store->ImportPool(list);
        return store->ShowPool(name);
    });
    reporter.Tell(PoolJson(pool), PoolLine(pool) + " (" + Serials(pool.size) + ") imported");
    return {};
}

nlohmann::json PoolList(const Common& common, const Reporter& reporter) {
    const auto store = OpenProductionStore(common.db, StoreAccess::Read);
    const std::vector<production::PoolStatus> pools = WithStore([&] { return store->ListPools(); });
    for (const production::PoolStatus& pool : pools) {
        reporter.Show(PoolJson(pool), PoolLine(pool));
    }
    if (pools.empty()) {
        // An empty store gets a hint pointing at the commands that make a pool, instead of no
        // output at all.
        reporter.Show({}, "no pools yet: pool create or pool import makes one");
    }
    return {{"pools", pools.size()}};
}

nlohmann::json PoolShow(const std::string& name, const Common& common, const Reporter& reporter) {
    const auto store = OpenProductionStore(common.db, StoreAccess::Read);
    const production::PoolStatus pool = WithStore([&] { return store->ShowPool(name); });
    reporter.Show(PoolJson(pool), PoolText(pool));
    return {};
}

nlohmann::json Log(const LogRequest& request, const Common& common, const Reporter& reporter) {
    // The check runs before the store is opened, so conflicting formats fail without touching the
    // database.
    if (request.csv && reporter.Json()) {
        throw Failure(ExitCode::Usage, "log: --csv and --json are two formats; give one");
    }
    const auto store = OpenProductionStore(common.db, StoreAccess::Read);
    if (request.summary) {
        // A --by name that SummaryByName does not know groups by station.
        const auto by = SummaryByName(request.by).value_or(production::SummaryBy::Station);
        const std::vector<production::SummaryGroup> groups =
            WithStore([&] { return store->Summary(request.filter, by); });
        std::vector<production::PoolStatus> pools = WithStore([&] { return store->ListPools(); });
        // With a --pool filter, only that pool's skipped serials count, matching the rows the
        // filter selects. Without one, every pool's skipped serials are summed.
        std::erase_if(pools, [&](const production::PoolStatus& pool) {
            return request.filter.pool && pool.name != *request.filter.pool;
        });
        return Summary(groups, SkippedOf(pools), request, reporter);
    }
    const std::vector<production::LogRow> rows =
        WithStore([&] { return store->Log(request.filter); });
    if (request.csv) {
        // CSV starts with a header of the column names, in the order LogFields fills each row.
        reporter.Show(
            {}, CsvLine({std::begin(production::kLogColumns), std::end(production::kLogColumns)}));
    }
    for (const production::LogRow& row : rows) {
        if (request.csv) {
            reporter.Show({}, CsvLine(production::LogFields(row)));
        } else {
            // Each row goes to the reporter in both forms, the JSON object and the escaped text
            // line, and the reporter picks one.
            reporter.Show(RowJson(row), RowText(row));
        }
    }
    return {{"units", rows.size()}};
}

}  // namespace cli
