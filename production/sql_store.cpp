#include "production/sql_store.h"

#include <unistd.h>

#include <utility>

#include "production/log_time.h"
#include "production/schema.h"
#include "production/station_liveness.h"

namespace production {
namespace {

using sql::Param;

// A pool's size as stored: a pool counts at most 2^62 serials (more than any production will
// use), so that offset arithmetic in 64-bit SQL integers cannot overflow.
constexpr std::int64_t kLargestSize = std::int64_t{1} << 62;

Param Text(const std::string& value) {
    return std::optional<std::string>(value);
}
// "" is stored as NULL: the value was not given.
Param TextOrNull(const std::string& value) {
    return value.empty() ? std::optional<std::string>() : std::optional<std::string>(value);
}
Param TextOrNull(const std::optional<std::string>& value) {
    return value;
}
Param Int(std::int64_t value) {
    return std::optional<std::int64_t>(value);
}
Param IntOrNull(const std::optional<std::int64_t>& value) {
    return value;
}

std::int64_t ToInt(const std::optional<std::string>& value) {
    return std::stoll(value.value());
}
std::string ToText(const std::optional<std::string>& value) {
    return value.value_or("");
}

std::int64_t ToStoredSize(Uint128 value) {
    return value > static_cast<Uint128>(kLargestSize) ? kLargestSize
                                                      : static_cast<std::int64_t>(value);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Pools with their counters; their units that have an outcome or kept their serial, counted.
const char* const kSelectPools =
    "SELECT id, name, prefix, first_counter, last_counter, next_offset FROM morlind_pools "
    "WHERE ($1 IS NULL OR name = $1) ORDER BY name";
const char* const kCountFinished =
    "SELECT pool_id, kind, result, count(*) FROM morlind_units "
    "WHERE pool_id IS NOT NULL AND (result IS NOT NULL OR kind = 'rework') "
    "AND ($1 IS NULL OR pool_id IN (SELECT id FROM morlind_pools WHERE name = $1)) "
    "GROUP BY pool_id, kind, result";
const char* const kUnitResult = "SELECT result FROM morlind_units WHERE id = $1";

}  // namespace

SqlStore::SqlStore(std::unique_ptr<sql::Connection> connection)
    : db(std::move(connection)), now(db->NowSql()), hourAgo(db->HourAgoSql()) {
    try {
        EnsureSchema(*db);
    } catch (const sql::Failure& failure) {
        Fail("setting up the tables", failure);
    }
}

void SqlStore::Fail(const std::string& doing, const sql::Failure& failure,
                    const std::string& consequence) {
    std::string message = doing + " failed in " + db->Name() + ": " + failure.what();
    if (!consequence.empty()) {
        message += " (" + consequence + ")";
    }
    throw StoreError(StoreErrorKind::Unusable, message);
}

const SqlStore::Pool& SqlStore::FindPool(const std::string& name) {
    if (auto found = pools.find(name); found != pools.end()) {
        return found->second;
    }
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(
            "SELECT id, prefix, first_counter, last_counter FROM morlind_pools WHERE name = $1",
            {Text(name)});
    } catch (const sql::Failure& failure) {
        Fail("reading pool " + Quoted(name), failure);
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::UnknownPool,
                         "there is no pool " + Quoted(name) + " in " + db->Name());
    }
    const sql::Row& row = rows[0];
    Pool pool{ToInt(row[0]), SerialRange{name, ToText(row[1]), ToText(row[2]), ToText(row[3])}};
    return pools.emplace(name, std::move(pool)).first->second;
}

void SqlStore::CreatePool(const PoolDefinition& definition) {
    const SerialRange range = CheckPoolDefinition(definition);
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(
            "INSERT INTO morlind_pools (name, prefix, first_counter, last_counter, size, "
            "next_offset, created_at) VALUES ($1, $2, $3, $4, $5, 0, " +
                now + ") ON CONFLICT (name) DO NOTHING RETURNING id",
            {Text(range.name), Text(range.prefix), Text(range.first), Text(range.last),
             Int(ToStoredSize(range.Size()))});
    } catch (const sql::Failure& failure) {
        Fail("creating pool " + Quoted(range.name), failure);
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::PoolExists,
                         "pool " + Quoted(range.name) + " exists already in " + db->Name());
    }
}

std::vector<PoolStatus> SqlStore::Statuses(const std::optional<std::string>& name) {
    std::vector<sql::Row> poolRows, finishedRows, openRows;
    try {
        db->Begin(sql::Transaction::Read);
        poolRows = db->Run(kSelectPools, {TextOrNull(name)});
        finishedRows = db->Run(kCountFinished, {TextOrNull(name)});
        openRows = db->Run(
            "SELECT pool_id, host, pid, CASE WHEN allocated_at < " + hourAgo +
                " THEN 1 ELSE 0 END FROM morlind_units WHERE result IS NULL AND kind = 'new' "
                "AND ($1 IS NULL OR pool_id IN (SELECT id FROM morlind_pools WHERE name = $1))",
            {TextOrNull(name)});
        db->Commit();
    } catch (const sql::Failure& failure) {
        db->Rollback();
        Fail(name ? "reading pool " + Quoted(*name) : std::string("reading the pools"), failure);
    }

    std::map<std::int64_t, PoolStatus> byId;
    std::vector<std::int64_t> order;
    for (const sql::Row& row : poolRows) {
        const SerialRange range{ToText(row[1]), ToText(row[2]), ToText(row[3]), ToText(row[4])};
        const auto next = static_cast<Uint128>(ToInt(row[5]));
        PoolStatus status{};
        status.name = range.name;
        status.prefix = range.prefix;
        status.first = range.SerialAt(0);
        status.last = range.SerialAt(range.Size() - 1);
        status.next = next < range.Size() ? range.SerialAt(next) : "";
        status.remaining = ToUint64(range.Size() - next);
        status.allocated = ToUint64(next);
        order.push_back(ToInt(row[0]));
        byId.emplace(order.back(), std::move(status));
    }
    for (const sql::Row& row : finishedRows) {
        PoolStatus& status = byId.at(ToInt(row[0]));
        const auto count = static_cast<std::uint64_t>(ToInt(row[3]));
        if (ToText(row[1]) == "rework") {
            status.reworked += count;
        } else if (ToText(row[2]) == "written") {
            status.written += count;
        } else {
            status.failed += count;
        }
    }
    for (const sql::Row& row : openRows) {
        PoolStatus& status = byId.at(ToInt(row[0]));
        if (StationMayBeWorking(ToText(row[1]), ToInt(row[2]), ToText(row[3]) == "1")) {
            ++status.inProgress;
        } else {
            ++status.abandoned;
        }
    }
    std::vector<PoolStatus> statuses;
    for (std::int64_t id : order) {
        statuses.push_back(std::move(byId.at(id)));
    }
    return statuses;
}

std::vector<PoolStatus> SqlStore::ListPools() {
    return Statuses(std::nullopt);
}

PoolStatus SqlStore::ShowPool(const std::string& name) {
    std::vector<PoolStatus> statuses = Statuses(name);
    if (statuses.empty()) {
        throw StoreError(StoreErrorKind::UnknownPool,
                         "there is no pool " + Quoted(name) + " in " + db->Name());
    }
    return statuses[0];
}

Allocation SqlStore::Allocate(const std::string& poolName, const std::string& station) {
    const Pool& pool = FindPool(poolName);
    std::optional<sql::AllocatedUnit> unit;
    try {
        unit = db->AllocateUnit({pool.id, pool.range, station, ThisHost(), getpid()});
    } catch (const sql::Failure& failure) {
        Fail("allocating a serial from pool " + Quoted(poolName), failure,
             "no serial was handed out; one the store may have taken shows as abandoned");
    }
    if (!unit) {
        const SerialRange& range = pool.range;
        throw StoreError(StoreErrorKind::Exhausted,
                         "pool " + Quoted(poolName) + " is exhausted: all " +
                             ToDecimal(range.Size()) + " serials from " + range.SerialAt(0) +
                             " to " + range.SerialAt(range.Size() - 1) + " are used");
    }
    return {unit->unitId, unit->serial};
}

Allocation SqlStore::RecordKeptSerial(const std::string& poolName, const std::string& serial,
                                      const std::string& station) {
    Allocation allocation{0, CheckKeptSerial(serial)};
    const std::vector<Param> unit{Text(allocation.serial), Text(station), Text(ThisHost()),
                                  Int(getpid())};
    const std::string columns =
        "INSERT INTO morlind_units (pool_id, serial, kind, allocated_at, station, host, pid, "
        "handed_out) ";
    std::vector<sql::Row> rows;
    if (poolName.empty()) {
        try {
            rows = db->Run(
                columns + "VALUES (NULL, $1, 'rework', " + now + ", $2, $3, $4, 1) RETURNING id",
                unit);
        } catch (const sql::Failure& failure) {
            Fail("recording kept serial " + allocation.serial, failure);
        }
    } else {
        const Pool& pool = FindPool(poolName);
        const auto offset = pool.range.OffsetOf(allocation.serial);
        if (!offset) {
            throw StoreError(StoreErrorKind::MalformedSerial,
                             "serial " + allocation.serial + " is not one of pool " +
                                 Quoted(poolName) + " (its serials run from " +
                                 pool.range.SerialAt(0) + " to " +
                                 pool.range.SerialAt(pool.range.Size() - 1) + ")");
        }
        std::vector<Param> params{Int(pool.id)};
        params.insert(params.end(), unit.begin(), unit.end());
        params.push_back(Int(ToStoredSize(*offset)));
        try {
            // Only a serial the pool has handed out can be on a device; any other one will
            // still be handed out to a new unit.
            rows = db->Run(columns + "SELECT id, $2, 'rework', " + now +
                               ", $3, $4, $5, 1 FROM morlind_pools "
                               "WHERE id = $1 AND next_offset > $6 RETURNING id",
                           params);
        } catch (const sql::Failure& failure) {
            Fail("recording kept serial " + allocation.serial, failure);
        }
        if (rows.empty()) {
            throw StoreError(StoreErrorKind::MalformedSerial,
                             "serial " + allocation.serial + " has not been handed out by pool " +
                                 Quoted(poolName) + " yet, so no device can have it");
        }
    }
    allocation.unitId = ToInt(rows.at(0)[0]);
    return allocation;
}

void SqlStore::Finish(std::int64_t unitId, const UnitOutcome& outcome) {
    const std::string unit = "unit " + std::to_string(unitId);
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(
            "UPDATE morlind_units SET result = $2, reason = $3, identity_written = $4, "
            "firmware_sha256 = $5, previous_table = $6, first_mismatch = $7, duration_ms = $8, "
            "finished_at = " +
                now + " WHERE id = $1 AND result IS NULL RETURNING id",
            {Int(unitId), Text(outcome.written ? "written" : "failed"), TextOrNull(outcome.reason),
             TextOrNull(outcome.identity), TextOrNull(outcome.firmwareSha256),
             TextOrNull(outcome.previousTable), IntOrNull(outcome.firstMismatch),
             Int(outcome.durationMs)});
        if (!rows.empty()) {
            return;
        }
        rows = db->Run(kUnitResult, {Int(unitId)});
    } catch (const sql::Failure& failure) {
        Fail("recording the outcome of " + unit, failure, "the outcome may not be recorded");
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::UnknownUnit, "there is no " + unit + " in " + db->Name());
    }
    throw StoreError(StoreErrorKind::UnitFinished,
                     unit + " has its outcome already: " + ToText(rows[0][0]));
}

std::vector<LogRow> SqlStore::Log(const LogFilter& filter) {
    if (filter.pool) {
        FindPool(*filter.pool);
    }
    const std::optional<std::string> since =
        filter.since ? std::optional<std::string>(NormalizeLogTime(*filter.since)) : std::nullopt;
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(
            "SELECT u.id, u.allocated_at, u.station, p.name, u.serial, u.kind, "
            "u.identity_written, u.firmware_sha256, u.previous_table, u.result, u.reason, "
            "u.first_mismatch, u.duration_ms, u.host, u.pid, CASE WHEN u.allocated_at < " +
                hourAgo +
                " THEN 1 ELSE 0 END FROM morlind_units u "
                "LEFT JOIN morlind_pools p ON p.id = u.pool_id "
                "WHERE ($1 IS NULL OR p.name = $1) AND ($2 IS NULL OR u.allocated_at >= $2) "
                "ORDER BY u.id",
            {TextOrNull(filter.pool), TextOrNull(since)});
    } catch (const sql::Failure& failure) {
        Fail("reading the production log", failure);
    }
    std::vector<LogRow> log;
    log.reserve(rows.size());
    for (const sql::Row& row : rows) {
        LogRow entry{ToInt(row[0]),  ToText(row[1]), ToText(row[2]),  ToText(row[3]),
                     ToText(row[4]), ToText(row[5]), ToText(row[6]),  ToText(row[7]),
                     ToText(row[8]), ToText(row[9]), ToText(row[10]), std::nullopt,
                     std::nullopt};
        if (row[11]) {
            entry.firstMismatch = ToInt(row[11]);
        }
        if (row[12]) {
            entry.durationMs = ToInt(row[12]);
        }
        if (entry.result.empty()) {
            entry.result =
                StationMayBeWorking(ToText(row[13]), ToInt(row[14]), ToText(row[15]) == "1")
                    ? "in progress"
                    : "abandoned";
        }
        log.push_back(std::move(entry));
    }
    return log;
}

}  // namespace production
