// pool create, pool list, pool show, log: the serial pools and the production log.

#include <iomanip>
#include <sstream>

#include "cli/commands.h"
#include "cli/store_access.h"

namespace cli {
namespace {

nlohmann::json PoolJson(const production::PoolStatus& pool) {
    return {{"event", "pool"},
            {"pool", pool.name},
            {"prefix", pool.prefix},
            {"first", pool.first},
            {"last", pool.last},
            {"next", pool.next},
            {"remaining", pool.remaining},
            {"allocated", pool.allocated},
            {"written", pool.written},
            {"failed", pool.failed},
            {"abandoned", pool.abandoned},
            {"in_progress", pool.inProgress},
            {"reworked", pool.reworked}};
}

std::string PoolLine(const production::PoolStatus& pool) {
    return "pool " + pool.name + ": " + pool.first + " to " + pool.last + ", next " +
           (pool.next.empty() ? std::string("none (exhausted)") : pool.next);
}

std::string PoolText(const production::PoolStatus& pool) {
    std::ostringstream text;
    text << PoolLine(pool) << "\n"
         << "  remaining:   " << pool.remaining << "\n"
         << "  written:     " << pool.written << "\n"
         << "  failed:      " << pool.failed << "\n"
         << "  abandoned:   " << pool.abandoned << "\n"
         << "  in progress: " << pool.inProgress << "\n"
         << "  reworked:    " << pool.reworked;
    return text.str();
}

std::string Optional(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::vector<std::string> RowFields(const production::LogRow& row) {
    return {std::to_string(row.unitId),
            row.time,
            row.station,
            row.pool,
            row.serial,
            row.kind,
            row.identity,
            row.firmwareSha256,
            row.previousTable,
            row.result,
            row.reason,
            Optional(row.firstMismatch),
            Optional(row.durationMs)};
}

constexpr const char* kColumns[] = {"unit",           "time",   "station",  "pool",
                                    "serial",         "kind",   "identity", "firmware_sha256",
                                    "previous_table", "result", "reason",   "first_mismatch",
                                    "duration_ms"};

nlohmann::json RowJson(const production::LogRow& row) {
    nlohmann::json event = {{"event", "unit"}};
    const std::vector<std::string> fields = RowFields(row);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        event[kColumns[i]] = fields[i];
    }
    event["unit"] = row.unitId;
    event["first_mismatch"] = row.firstMismatch ? nlohmann::json(*row.firstMismatch) : nullptr;
    event["duration_ms"] = row.durationMs ? nlohmann::json(*row.durationMs) : nullptr;
    return event;
}

std::string RowText(const production::LogRow& row) {
    std::string text = row.time + "  " + row.station + "  " + (row.pool.empty() ? "-" : row.pool) +
                       "  " + row.serial + "  " + row.kind + "  " + row.result;
    if (!row.reason.empty()) {
        text += ": " + row.reason;
    }
    return text;
}

}  // namespace

nlohmann::json PoolCreate(const production::PoolDefinition& definition, const Common& common,
                          const Reporter& reporter) {
    const auto store = OpenStore(common.db);
    const production::PoolStatus pool = WithStore([&] {
        store->CreatePool(definition);
        return store->ShowPool(definition.name);
    });
    reporter.Tell(PoolJson(pool),
                  PoolLine(pool) + " (" + std::to_string(pool.remaining) + " serials) created");
    return {};
}

nlohmann::json PoolList(const Common& common, const Reporter& reporter) {
    const auto store = OpenStore(common.db);
    const std::vector<production::PoolStatus> pools = WithStore([&] { return store->ListPools(); });
    for (const production::PoolStatus& pool : pools) {
        reporter.Show(PoolJson(pool), PoolLine(pool));
    }
    return {{"pools", pools.size()}};
}

nlohmann::json PoolShow(const std::string& name, const Common& common, const Reporter& reporter) {
    const auto store = OpenStore(common.db);
    const production::PoolStatus pool = WithStore([&] { return store->ShowPool(name); });
    reporter.Show(PoolJson(pool), PoolText(pool));
    return {};
}

nlohmann::json Log(const production::LogFilter& filter, bool csv, const Common& common,
                   const Reporter& reporter) {
    if (csv && reporter.Json()) {
        throw Failure(ExitCode::Usage, "log: --csv and --json are two formats; give one");
    }
    const auto store = OpenStore(common.db);
    const std::vector<production::LogRow> rows = WithStore([&] { return store->Log(filter); });
    if (csv) {
        std::string header;
        for (const char* column : kColumns) {
            header += (header.empty() ? "" : ",") + std::string(column);
        }
        reporter.Show({}, header);
    }
    for (const production::LogRow& row : rows) {
        if (csv) {
            std::string line;
            for (const std::string& field : RowFields(row)) {
                line += (line.empty() ? "" : ",") + CsvField(field);
            }
            reporter.Show({}, line);
        } else {
            reporter.Show(RowJson(row), RowText(row));
        }
    }
    return {{"units", rows.size()}};
}

}  // namespace cli
