/*
 * Carries out the store's work over one sql::Connection: opening checks the schema, then builds
 * the statements for its dialect and version, and pools are read once into a per-store cache. A
 * finished unit's outcome is committed unsynced and kept in `unconfirmed` until a later synced
 * commit (an allocation, a kept serial, a replacement, a note, a new pool) makes it durable.
 * ConfirmOutcome writes it again, synced, when a failure has left it in doubt or when the store is
 * destroyed. Every database failure is turned by Fail into an Unusable StoreError that names the
 * store.
 */
#include "production/sql_store.h"

#include <unistd.h>

#include <limits>
#include <utility>

#include "platform/system.h"
#include "production/log_rows.h"
#include "production/log_time.h"
#include "production/schema.h"
#include "production/sql_values.h"
#include "production/station_liveness.h"
#include "production/unit_counts.h"

namespace production {
namespace {

using sql::Int;
using sql::IntOrNull;
using sql::Param;
using sql::Text;
using sql::TextOrNull;
using sql::ToInt;
using sql::ToText;

// A unique index refused a new unit's serial (SQLite and PostgreSQL name it differently).
bool IsDuplicateSerial(const sql::Failure& failure) {
    const std::string what = failure.what();
    return what.find("morlind_units.serial") != std::string::npos ||
           what.find("morlind_units_new_serial") != std::string::npos;
}

// The serial a unique index refused, where the database names it (PostgreSQL: "Key
// (serial)=(00A1B2C3D001) already exists").
std::optional<std::string> DuplicateOf(const sql::Failure& failure) {
    const std::string what = failure.what();
    const std::string key = "Key (serial)=(";
    const auto at = what.find(key);
    // When the key is absent, `end` stays npos, and so does a key with no closing parenthesis
    // after it; both give nullopt. For "Key (serial)=(00A1B2C3D001) already exists" the text
    // between the key and ')' is 00A1B2C3D001.
    const auto end = at == std::string::npos ? at : what.find(')', at + key.size());
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return what.substr(at + key.size(), end - at - key.size());
}

}  // namespace

SqlStore::SqlStore(std::unique_ptr<sql::Connection> connection, StoreAccess access)
    : db(std::move(connection)) {
    try {
        // Only Create may make the tables; the other accesses just read the version, and 0 means
        // no store is there.
        version = access == StoreAccess::Create ? EnsureSchema(*db) : ReadSchemaVersion(*db);
        if (version == 0) {
            throw StoreError(StoreErrorKind::NoStore,
                             "no production store " + db->Where() +
                                 " (only pool create and pool import create one)");
        }
        if (access == StoreAccess::Write) {
            // Write access also upgrades an older schema; Read access uses the schema as it is.
            version = EnsureSchema(*db);
        }
    } catch (const sql::Failure& failure) {
        Fail("setting up the tables", failure);
    }
    // Fail always throws, so the statements are only built once the version is settled.
    statements = sql::MakeStoreStatements(db->Words(), version);
}

std::string SqlStore::Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void SqlStore::Fail(const std::string& doing, const sql::Failure& failure,
                    const std::string& consequence) {
    // For example: `reading pool "a" failed in <store name>: <reason> (<consequence>)`, with the
    // parenthesis only when a consequence is given.
    std::string message = doing + " failed in " + db->Name() + ": " + failure.what();
    if (!consequence.empty()) {
        message += " (" + consequence + ")";
    }
    throw StoreError(StoreErrorKind::Unusable, message);
}

SqlStore::~SqlStore() {
    try {
        // Any exception is swallowed, because a destructor must not throw.
        ConfirmOutcome();
    } catch (const std::exception&) {
        // The outcome is in the store unless the server lost it in a crash; then the unit
        // shows as abandoned, and the station told its outcome when it had it.
    }
}

const SqlStore::Pool& SqlStore::FindPool(const std::string& name) {
    // A cached pool is returned without a query; the std::map keeps the returned reference valid
    // across later insertions.
    if (auto found = pools.find(name); found != pools.end()) {
        return found->second;
    }
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(statements.findPool, {Text(name)});
    } catch (const sql::Failure& failure) {
        Fail("reading pool " + Quoted(name), failure);
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::UnknownPool,
                         "there is no pool " + Quoted(name) + " in " + db->Name());
    }
    const sql::Row& row = rows[0];
    // Row columns: 0 id, 1 prefix, 2 first counter, 3 last counter, 4 kind.
    Pool pool{ToInt(row[0]), ToText(row[4]) == "list",
              SerialRange{name, ToText(row[1]), ToText(row[2]), ToText(row[3])}};
    return pools.emplace(name, std::move(pool)).first->second;
}

Allocation SqlStore::Allocate(const std::string& poolName, const UnitOrigin& origin) {
    const Pool& pool = FindPool(poolName);
    std::optional<sql::AllocatedUnit> unit;
    try {
        // A failure since the last outcome may have been a server crash that lost its unsynced
        // commit, so it is rewritten synced first; otherwise the allocation's own synced commit
        // confirms it.
        if (unconfirmedInDoubt) {
            ConfirmOutcome();
        }
        unit = db->AllocateUnit(
            {pool.id, pool.isList, pool.range, origin, ThisHost(), platform::ProcessId()});
    } catch (const sql::Failure& failure) {
        // Whether this failure lost the pending outcome cannot be told, so it is in doubt whenever
        // one is pending.
        unconfirmedInDoubt = unconfirmed.has_value();
        if (IsDuplicateSerial(failure)) {
            throw StoreError(StoreErrorKind::DuplicateSerial,
                             "pool " + Quoted(poolName) + " would hand out serial " +
                                 DuplicateOf(failure).value_or(ShowPool(poolName).next) +
                                 ", which another unit has already; no serial was handed out");
        }
        Fail("allocating a serial from pool " + Quoted(poolName), failure,
             "no serial was handed out; one the store may have taken shows as abandoned");
    }
    // Its commit was synced, and so is every commit before it.
    unconfirmed.reset();
    // AllocateUnit gives nothing only when the pool has no offset left to draw.
    if (!unit) {
        const PoolStatus status = ShowPool(poolName);
        throw StoreError(StoreErrorKind::Exhausted,
                         "pool " + Quoted(poolName) + " is exhausted: all " +
                             ToDecimal(status.size) + " serials from " + status.first + " to " +
                             status.last + " are used");
    }
    return {unit->unitId, unit->serial};
}

Allocation SqlStore::RecordKeptSerial(const std::string& poolName, const std::string& serial,
                                      const UnitOrigin& origin) {
    // A malformed serial throws here, before anything is written; the unit id stays 0 until a row
    // comes back.
    Allocation allocation{0, CheckKeptSerial(serial)};
    const std::vector<Param> unit{
        Text(allocation.serial),    Text(origin.station),         Text(ThisHost()),
        Int(platform::ProcessId()), TextOrNull(origin.deviceKey), TextOrNull(origin.toolVersion)};
    std::vector<sql::Row> rows;
    // An empty pool name records a rework unit that belongs to no pool.
    if (poolName.empty()) {
        try {
            rows = db->Run(statements.insertReworkUnit, unit);
        } catch (const sql::Failure& failure) {
            Fail("recording kept serial " + allocation.serial, failure);
        }
        allocation.unitId = ToInt(rows.at(0)[0]);
        return allocation;
    }
    const Pool& pool = FindPool(poolName);
    std::vector<Param> params{Int(pool.id)};
    params.insert(params.end(), unit.begin(), unit.end());
    // Only counter pools are checked against their range here; a list pool's membership is left to
    // the insert statement.
    if (!pool.isList) {
        const auto offset = pool.range.OffsetOf(allocation.serial);
        if (!offset) {
            throw StoreError(StoreErrorKind::MalformedSerial,
                             "serial " + allocation.serial + " is not one of pool " +
                                 Quoted(poolName) + " (its serials run from " +
                                 pool.range.SerialAt(0) + " to " +
                                 pool.range.SerialAt(pool.range.Size() - 1) + ")");
        }
    }
    // The last parameter is the upper-case serial, after the pool id and the six unit values; the
    // returned allocation keeps the serial as given.
    params.push_back(Text(UpperHex(allocation.serial)));
    try {
        rows = db->Run(statements.insertKeptUnit, params);
    } catch (const sql::Failure& failure) {
        Fail("recording kept serial " + allocation.serial, failure);
    }
    // The insert ran with Run, a synced commit, so the pending outcome is durable now.
    unconfirmed.reset();
    // No row back means the statement inserted nothing; the message reads this as a serial the
    // pool has not handed out yet.
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::MalformedSerial,
                         "serial " + allocation.serial + " has not been handed out by pool " +
                             Quoted(poolName) + " yet, so no device can have it");
    }
    allocation.unitId = ToInt(rows.at(0)[0]);
    return allocation;
}

// Off the next unit's path: the outcome commits without waiting for the disk, so the station
// goes on at once. It is in the store when this returns, safe from the station's own crash; the
// next allocation's synced commit (or the confirmation when the store is closed) makes it safe
// from the server's too. Until then the store keeps it, and writes it again, synced, if a
// failure in between leaves it in doubt.
void SqlStore::Finish(std::int64_t unitId, const UnitOutcome& outcome) {
    const std::string unit = "unit " + std::to_string(unitId);
    std::vector<sql::Row> rows;
    try {
        // One outcome waits for its confirmation at a time (the next allocation confirms it).
        ConfirmOutcome();
        // Rows back mean the outcome was written; no rows mean it was not, and the lookup below
        // tells an unknown unit from one that already has its outcome.
        rows = WriteOutcome(unitId, outcome, false);
        if (!rows.empty()) {
            unconfirmed = UnconfirmedOutcome{unitId, outcome};
            return;
        }
        rows = db->Run(statements.unitResult, {Int(unitId)});
    } catch (const sql::Failure& failure) {
        Fail("recording the outcome of " + unit, failure, "the outcome may not be recorded");
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::UnknownUnit, "there is no " + unit + " in " + db->Name());
    }
    // The lookup's first column is the outcome already stored.
    throw StoreError(StoreErrorKind::UnitFinished,
                     unit + " has its outcome already: " + ToText(rows[0][0]));
}

// Written again to confirm it, the same outcome replaces itself.
std::vector<sql::Row> SqlStore::WriteOutcome(std::int64_t unitId, const UnitOutcome& outcome,
                                             bool confirming) {
    // The order must match the $1 to $11 placeholders of statements.writeOutcome.
    const std::vector<Param> params{Int(unitId),
                                    Text(outcome.written ? "written" : "failed"),
                                    TextOrNull(outcome.reason),
                                    TextOrNull(outcome.identity),
                                    TextOrNull(outcome.firmwareSha256),
                                    TextOrNull(outcome.previousTable),
                                    IntOrNull(outcome.firstMismatch),
                                    Int(outcome.durationMs),
                                    Int(outcome.verified ? 1 : 0),
                                    TextOrNull(outcome.reasonCode),
                                    Int(confirming ? 1 : 0)};
    // Only a confirming write waits for the disk; that synced commit also syncs the log up to
    // itself.
    return confirming ? db->Run(statements.writeOutcome, params)
                      : db->RunUnsynced(statements.writeOutcome, params);
}

// A synced write of the outcome not yet confirmed: its commit syncs the log up to itself.
void SqlStore::ConfirmOutcome() {
    if (unconfirmed) {
        // If this throws, the reset is skipped, so the outcome stays pending and can be written
        // again later.
        WriteOutcome(unconfirmed->unitId, unconfirmed->outcome, true);
        unconfirmed.reset();
    }
    // Cleared even when nothing was pending: there is then nothing left in doubt.
    unconfirmedInDoubt = false;
}

void SqlStore::MarkReplaced(std::int64_t unitId, std::int64_t byUnitId) {
    try {
        db->Run(statements.markReplaced, {Int(unitId), Int(byUnitId)});
        // Reset only after Run returns, so a failed commit leaves the outcome pending.
        unconfirmed.reset();  // a synced commit
    } catch (const sql::Failure& failure) {
        Fail("marking unit " + std::to_string(unitId) + " replaced by unit " +
                 std::to_string(byUnitId),
             failure);
    }
}

void SqlStore::NoteUnit(std::int64_t unitId, const std::string& note) {
    try {
        db->Run(statements.noteUnit, {Int(unitId), Text(note)});
        // A synced commit: the outcome is confirmed, and must not be written again over the note.
        unconfirmed.reset();
    } catch (const sql::Failure& failure) {
        Fail("adding a note to unit " + std::to_string(unitId), failure);
    }
}

std::optional<IssuedSerial> SqlStore::FindIssued(const std::string& serial) {
    std::vector<sql::Row> rows;
    try {
        // Serials are looked up upper-case; a lookup in either case finds the same row.
        rows = db->Run(statements.findIssued, {Text(UpperHex(serial))});
    } catch (const sql::Failure& failure) {
        Fail("looking up serial " + serial, failure);
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    return IssuedSerial{ToInt(rows[0][0]), ToText(rows[0][1]), ToText(rows[0][2]),
                        ToText(rows[0][3]), ToText(rows[0][4])};
}

std::vector<Param> SqlStore::LogFilterValues(const LogFilter& filter) {
    if (filter.pool) {
        // Called for its throw alone: an unknown pool gives UnknownPool rather than an empty log.
        FindPool(*filter.pool);
    }
    const std::optional<std::string> since =
        filter.since ? std::optional<std::string>(NormalizeLogTime(*filter.since)) : std::nullopt;
    return {TextOrNull(filter.pool), TextOrNull(since)};
}

std::vector<LogRow> SqlStore::Log(const LogFilter& filter, const LogBatch& batch) {
    std::vector<Param> params = LogFilterValues(filter);
    // -1 when no batch start is given; `most` defaults to the largest 64-bit integer, so an
    // unbatched read is not cut short.
    params.push_back(Int(batch.afterUnit.value_or(-1)));
    params.push_back(Int(batch.most.value_or(std::numeric_limits<std::int64_t>::max())));
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(statements.logRows, params);
    } catch (const sql::Failure& failure) {
        Fail("reading the production log", failure);
    }
    std::vector<LogRow> log;
    log.reserve(rows.size());
    for (const sql::Row& row : rows) {
        log.push_back(LogRowOf(row));
    }
    return log;
}

std::vector<SummaryGroup> SqlStore::Summary(const LogFilter& filter, SummaryBy by) {
    const std::vector<Param> params = LogFilterValues(filter);
    const CountKey key = SummaryKey(by, version);
    CountedGroups counts;
    std::map<std::vector<std::string>, Durations> durations;
    try {
        // One read transaction, so the counts and the durations come from the same snapshot.
        db->Begin(sql::Transaction::Read);
        const sql::CountStatements& count = statements.summary.at(by);
        counts = CountUnits(*db, count, key, CountPart::All, params);
        durations = DurationsOf(*db, count, key, params);
        db->Commit();
    } catch (const sql::Failure& failure) {
        // Rollback is noexcept, so the Failure reported is the original one.
        db->Rollback();
        Fail("counting the production log", failure);
    }
    std::vector<SummaryGroup> groups;
    for (const auto& [groupKey, groupCounts] : counts) {
        // operator[] gives a default Durations to a group that has counts but no durations.
        const Durations& times = durations[groupKey];
        // Each group is named by the first part of its key.
        groups.push_back({groupKey.at(0), groupCounts, times.medianMs, times.p95Ms});
    }
    return groups;
}

}  // namespace production
