#include "production/sql_store.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <set>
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

// A pool's size as stored: a pool hands out at most 2^62 serials (more than any production will
// use), so that offset arithmetic in 64-bit SQL integers cannot overflow. Its exact size is
// computed from its counters when it is shown.
constexpr std::int64_t kLargestSize = std::int64_t{1} << 62;

std::int64_t ToStoredSize(Uint128 value) {
    return value > static_cast<Uint128>(kLargestSize) ? kLargestSize
                                                      : static_cast<std::int64_t>(value);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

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
    const auto end = at == std::string::npos ? at : what.find(')', at + key.size());
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return what.substr(at + key.size(), end - at - key.size());
}

}  // namespace

SqlStore::SqlStore(std::unique_ptr<sql::Connection> connection, StoreAccess access)
    : db(std::move(connection)), now(db->NowSql()), hourAgo(db->HourAgoSql()) {
    try {
        version = access == StoreAccess::Create ? EnsureSchema(*db) : ReadSchemaVersion(*db);
        if (version == 0) {
            throw StoreError(StoreErrorKind::NoStore,
                             "no production store " + db->Where() +
                                 " (only pool create and pool import create one)");
        }
        if (access == StoreAccess::Write) {
            version = EnsureSchema(*db);
        }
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

SqlStore::~SqlStore() {
    try {
        ConfirmOutcome();
    } catch (const std::exception&) {
        // The outcome is in the store unless the server lost it in a crash; then the unit
        // shows as abandoned, and the station told its outcome when it had it.
    }
}

std::string SqlStore::Column(const std::string& expression) const {
    return version >= 2 ? expression : std::string("NULL");
}

std::string SqlStore::Taken() const {
    return version >= 3 ? db->TakenSql() : std::string("p.next_offset");
}

const SqlStore::Pool& SqlStore::FindPool(const std::string& name) {
    if (auto found = pools.find(name); found != pools.end()) {
        return found->second;
    }
    std::vector<sql::Row> rows;
    try {
        rows = db->Run("SELECT id, prefix, first_counter, last_counter, " + Column("kind") +
                           " FROM morlind_pools WHERE name = $1",
                       {Text(name)});
    } catch (const sql::Failure& failure) {
        Fail("reading pool " + Quoted(name), failure);
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::UnknownPool,
                         "there is no pool " + Quoted(name) + " in " + db->Name());
    }
    const sql::Row& row = rows[0];
    Pool pool{ToInt(row[0]), ToText(row[4]) == "list",
              SerialRange{name, ToText(row[1]), ToText(row[2]), ToText(row[3])}};
    return pools.emplace(name, std::move(pool)).first->second;
}

// Upper-case serials of one length compare as text as they compare as numbers, so the list
// pools' serials in a span are found by the text's order.
std::optional<std::string> SqlStore::Overlap(const SerialSpan& span, const std::string& what) {
    std::optional<std::string> first;
    std::string owner;
    const auto consider = [&](const std::string& serial, const std::string& pool) {
        if (!first || serial < *first) {
            first = serial;
            owner = pool;
        }
    };
    for (const sql::Row& row :
         db->Run("SELECT name, prefix, first_counter, last_counter FROM morlind_pools "
                 "WHERE kind = 'counter'")) {
        const SerialRange range{ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3])};
        if (const auto common = FirstCommonSerial(SpanOf(range), span)) {
            consider(*common, range.name);
        }
    }
    const SerialSpan low{span.digits, span.low, span.low};
    const SerialSpan high{span.digits, span.high, span.high};
    const auto rows = db->Run(
        "SELECT p.name, s.serial FROM morlind_pool_serials s "
        "JOIN morlind_pools p ON p.id = s.pool_id "
        "WHERE length(s.serial) = $1 AND s.serial BETWEEN $2 AND $3 ORDER BY s.serial LIMIT 1",
        {Int(static_cast<std::int64_t>(span.digits)), Text(*FirstCommonSerial(low, low)),
         Text(*FirstCommonSerial(high, high))});
    if (!rows.empty()) {
        consider(ToText(rows[0][1]), ToText(rows[0][0]));
    }
    if (!first) {
        return std::nullopt;
    }
    return what + " pool " + Quoted(owner) + ": both would give serial " + *first;
}

// Adds the pool under the schema lock, so that two pools created at once cannot both pass the
// overlap check that `check` makes; `values` are its name, prefix, counters, size and kind.
void SqlStore::AddPool(const std::string& name, const std::vector<Param>& values,
                       const std::vector<std::string>& serials,
                       const std::function<void()>& check) {
    try {
        db->Begin(sql::Transaction::Schema);
        if (!db->Run("SELECT 1 FROM morlind_pools WHERE name = $1", {Text(name)}).empty()) {
            throw StoreError(StoreErrorKind::PoolExists,
                             "pool " + Quoted(name) + " exists already in " + db->Name());
        }
        check();
        const auto rows = db->Run(
            "INSERT INTO morlind_pools (name, prefix, first_counter, last_counter, size, "
            "next_offset, created_at, kind) VALUES ($1, $2, $3, $4, $5, 0, " +
                now + ", $6) ON CONFLICT (name) DO NOTHING RETURNING id",
            values);
        if (rows.empty()) {
            throw StoreError(StoreErrorKind::PoolExists,
                             "pool " + Quoted(name) + " exists already in " + db->Name());
        }
        const std::int64_t id = ToInt(rows[0][0]);
        for (std::size_t position = 0; position < serials.size(); ++position) {
            db->Run(
                "INSERT INTO morlind_pool_serials (pool_id, position, serial) "
                "VALUES ($1, $2, $3)",
                {Int(id), Int(static_cast<std::int64_t>(position)), Text(serials[position])});
        }
        db->AddPoolCounter(id, std::get<std::optional<std::int64_t>>(values[4]).value(), 0);
        db->Commit();
        unconfirmed.reset();  // a synced commit
    } catch (const sql::Failure& failure) {
        db->Rollback();
        Fail("creating pool " + Quoted(name), failure);
    } catch (...) {
        db->Rollback();
        throw;
    }
}

void SqlStore::CreatePool(const PoolDefinition& definition) {
    const SerialRange range = CheckPoolDefinition(definition);
    AddPool(range.name,
            {Text(range.name), Text(range.prefix), Text(range.first), Text(range.last),
             Int(ToStoredSize(range.Size())), Text("counter")},
            {}, [&] {
                if (const auto overlap =
                        Overlap(SpanOf(range), "pool " + Quoted(range.name) + " overlaps")) {
                    throw StoreError(StoreErrorKind::PoolsOverlap, *overlap);
                }
            });
}

namespace {

// The list's serials, upper-case, in order; MalformedPool names the first line that is not a
// serial or repeats one.
std::vector<std::string> ListSerials(const PoolImport& list) {
    CheckPoolName(list.name);
    std::vector<std::string> serials;
    std::map<std::string, std::size_t> lineOf;
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
        const std::string& line = list.lines[i];
        const std::size_t begin = line.find_first_not_of(" \t\r");
        if (begin == std::string::npos) {
            continue;  // a blank line
        }
        const std::string text = line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin);
        const std::string where = "line " + std::to_string(i + 1) + " of " + list.source + ": ";
        if (!IsSerial(text)) {
            throw StoreError(StoreErrorKind::MalformedPool,
                             where + "\"" + text + "\" is not a serial (" +
                                 std::to_string(kMinSerialDigits) + " to " +
                                 std::to_string(kMaxSerialDigits) +
                                 " hexadecimal digits, 0-9 and A-F)");
        }
        const std::string serial = UpperHex(text);
        if (const auto [earlier, added] = lineOf.emplace(serial, i + 1); !added) {
            throw StoreError(
                StoreErrorKind::MalformedPool,
                where + "serial " + serial + " repeats line " + std::to_string(earlier->second));
        }
        serials.push_back(serial);
    }
    if (serials.empty()) {
        throw StoreError(StoreErrorKind::MalformedPool, list.source + " holds no serial");
    }
    return serials;
}

}  // namespace

void SqlStore::ImportPool(const PoolImport& list) {
    const std::vector<std::string> serials = ListSerials(list);
    std::map<std::string, std::size_t> lineOf;
    for (std::size_t i = 0, serial = 0; i < list.lines.size() && serial < serials.size(); ++i) {
        if (list.lines[i].find_first_not_of(" \t\r") != std::string::npos) {
            lineOf[serials[serial++]] = i + 1;
        }
    }
    const auto refuse = [&](const std::string& serial, const std::string& where) {
        throw StoreError(StoreErrorKind::PoolsOverlap, "line " + std::to_string(lineOf[serial]) +
                                                           " of " + list.source + ": serial " +
                                                           serial + " is " + where + " already");
    };
    AddPool(list.name,
            {Text(list.name), Text(""), Text(""), Text(""),
             Int(static_cast<std::int64_t>(serials.size())), Text("list")},
            serials, [&] {
                std::vector<SerialRange> counters;
                for (const sql::Row& row :
                     db->Run("SELECT name, prefix, first_counter, last_counter FROM morlind_pools "
                             "WHERE kind = 'counter'")) {
                    counters.push_back(
                        {ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3])});
                }
                // Read whole, once: a list has thousands of lines, and the store has them in
                // its indexes only in the case the units were written with.
                std::map<std::string, std::string> listed;
                for (const sql::Row& row :
                     db->Run("SELECT s.serial, p.name FROM morlind_pool_serials s "
                             "JOIN morlind_pools p ON p.id = s.pool_id")) {
                    listed.emplace(ToText(row[0]), ToText(row[1]));
                }
                std::map<std::string, std::string> units;
                for (const sql::Row& row : db->Run("SELECT upper(serial), min(id) FROM "
                                                   "morlind_units GROUP BY upper(serial)")) {
                    units.emplace(ToText(row[0]), ToText(row[1]));
                }
                for (const std::string& serial : serials) {
                    for (const SerialRange& range : counters) {
                        if (FirstCommonSerial(SpanOf(range), SpanOf(serial))) {
                            refuse(serial, "in pool " + Quoted(range.name));
                        }
                    }
                    if (const auto found = listed.find(serial); found != listed.end()) {
                        refuse(serial, "in pool " + Quoted(found->second));
                    }
                    if (const auto found = units.find(serial); found != units.end()) {
                        refuse(serial, "unit " + found->second + "'s");
                    }
                }
            });
}

std::vector<PoolStatus> SqlStore::Statuses(const std::optional<std::string>& name) {
    std::vector<sql::Row> poolRows, newRows, finishedRows, openRows, listRows;
    const std::string ofPool =
        "($1 IS NULL OR pool_id IN (SELECT id FROM morlind_pools WHERE name = $1))";
    try {
        db->Begin(sql::Transaction::Read);
        poolRows =
            db->Run("SELECT p.id, p.name, p.prefix, p.first_counter, p.last_counter, " + Taken() +
                        ", " + Column("p.kind") + ", p.size FROM morlind_pools p " +
                        "WHERE ($1 IS NULL OR p.name = $1) ORDER BY p.name",
                    {TextOrNull(name)});
        // A pool's new units, counted from the unique index on (pool, offset) alone: a new unit
        // has an offset and a rework unit none.
        newRows = db->Run(
            "SELECT pool_id, count(*) FROM morlind_units WHERE pool_id IS NOT NULL AND "
            "serial_offset IS NOT NULL AND " +
                ofPool + " GROUP BY pool_id",
            {TextOrNull(name)});
        // The units with an outcome or a kept serial that are not a plain written new unit (few:
        // the index of exceptional units holds them); a pool's other new units were written.
        finishedRows =
            db->Run("SELECT pool_id, kind, result, " + Column("verified") + ", " +
                        Column("CASE WHEN replaced_by IS NULL THEN 0 ELSE 1 END") +
                        ", count(*) FROM morlind_units WHERE " + ExceptionalUnitSql(version) +
                        " AND pool_id IS NOT NULL AND "
                        "(result IS NOT NULL OR kind = 'rework') AND " +
                        ofPool + " GROUP BY 1, 2, 3, 4, 5",
                    {TextOrNull(name)});
        openRows = db->Run(
            "SELECT pool_id, host, pid, CASE WHEN allocated_at < " + hourAgo +
                " THEN 1 ELSE 0 END FROM morlind_units WHERE result IS NULL AND kind = 'new' "
                "AND " +
                ofPool,
            {TextOrNull(name)});
        // A list pool's first, next and last serials.
        if (version >= 2) {
            listRows = db->Run(
                "SELECT s.pool_id, s.position, s.serial FROM morlind_pool_serials s "
                "JOIN morlind_pools p ON p.id = s.pool_id WHERE ($1 IS NULL OR p.name = $1) "
                "AND s.position IN (0, " +
                    Taken() + ", p.size - 1)",
                {TextOrNull(name)});
        }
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
        status.kind = ToText(row[6]) == "list" ? "list" : "counter";
        status.prefix = range.prefix;
        // Until the units are counted below: the offsets drawn.
        status.skipped = static_cast<std::uint64_t>(next);
        if (status.kind == "counter") {
            status.size = range.Size();
            status.first = range.SerialAt(0);
            status.last = range.SerialAt(range.Size() - 1);
            // Offsets are stored in 64 bits: a wider pool ends there.
            status.next = next < range.Size() && next < static_cast<Uint128>(kLargestSize)
                              ? range.SerialAt(next)
                              : "";
        } else {
            status.size = static_cast<Uint128>(ToInt(row[7]));
        }
        status.remaining = status.size - next;
        order.push_back(ToInt(row[0]));
        byId.emplace(order.back(), std::move(status));
    }
    for (const sql::Row& row : listRows) {
        PoolStatus& status = byId.at(ToInt(row[0]));
        const auto position = static_cast<Uint128>(ToInt(row[1]));
        if (position == 0) {
            status.first = ToText(row[2]);
        }
        if (position == status.size - 1) {
            status.last = ToText(row[2]);
        }
        if (position == status.skipped) {
            status.next = ToText(row[2]);
        }
    }
    for (const sql::Row& row : finishedRows) {
        PoolStatus& status = byId.at(ToInt(row[0]));
        const auto count = static_cast<std::uint64_t>(ToInt(row[5]));
        if (ToText(row[1]) == "rework") {
            status.reworked += count;
        } else if (ToText(row[2]) == "written") {
            status.unverified += ToText(row[3]) == "0" ? count : 0;
        } else {
            status.failed += count;
        }
        status.replaced += ToText(row[4]) == "1" ? count : 0;
    }
    for (const sql::Row& row : openRows) {
        PoolStatus& status = byId.at(ToInt(row[0]));
        if (StationMayBeWorking(ToText(row[1]), ToInt(row[2]), ToText(row[3]) == "1")) {
            ++status.inProgress;
        } else {
            ++status.abandoned;
        }
    }
    for (const sql::Row& row : newRows) {
        byId.at(ToInt(row[0])).allocated = sql::ToCount(row[1]);
    }
    std::vector<PoolStatus> statuses;
    for (std::int64_t id : order) {
        PoolStatus& status = byId.at(id);
        // Every new unit that did not fail and is not open was written.
        const std::uint64_t notWritten = status.failed + status.abandoned + status.inProgress;
        status.allocated = std::max(status.allocated, notWritten);
        status.written = status.allocated - notWritten;
        // An offset drawn whose unit never committed; a store that lost offsets it had drawn
        // (a restore from backup) shows none skipped rather than a wrapped count.
        status.skipped = status.skipped > status.allocated ? status.skipped - status.allocated : 0;
        statuses.push_back(std::move(status));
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

Allocation SqlStore::Allocate(const std::string& poolName, const UnitOrigin& origin) {
    const Pool& pool = FindPool(poolName);
    std::optional<sql::AllocatedUnit> unit;
    try {
        if (unconfirmedInDoubt) {
            ConfirmOutcome();
        }
        unit = db->AllocateUnit(
            {pool.id, pool.isList, pool.range, origin, ThisHost(), platform::ProcessId()});
    } catch (const sql::Failure& failure) {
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
    Allocation allocation{0, CheckKeptSerial(serial)};
    const std::vector<Param> unit{
        Text(allocation.serial),    Text(origin.station),         Text(ThisHost()),
        Int(platform::ProcessId()), TextOrNull(origin.deviceKey), TextOrNull(origin.toolVersion)};
    const std::string columns =
        "INSERT INTO morlind_units (pool_id, serial, kind, allocated_at, station, host, pid, "
        "handed_out, device_key, tool_version) ";
    std::vector<sql::Row> rows;
    if (poolName.empty()) {
        try {
            rows = db->Run(columns + "VALUES (NULL, $1, 'rework', " + now +
                               ", $2, $3, $4, 1, $5, $6) RETURNING id",
                           unit);
        } catch (const sql::Failure& failure) {
            Fail("recording kept serial " + allocation.serial, failure);
        }
        allocation.unitId = ToInt(rows.at(0)[0]);
        return allocation;
    }
    const Pool& pool = FindPool(poolName);
    std::vector<Param> params{Int(pool.id)};
    params.insert(params.end(), unit.begin(), unit.end());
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
    params.push_back(Text(UpperHex(allocation.serial)));
    try {
        // Only a serial the pool has handed out, to a new unit, can be on a device; any other
        // one will still be handed out (the unique index on new units' serials finds it).
        rows = db->Run(columns + "SELECT $1, $2, 'rework', " + now +
                           ", $3, $4, $5, 1, $6, $7 WHERE EXISTS (SELECT 1 FROM morlind_units n "
                           "WHERE n.kind = 'new' AND n.serial = $8 AND n.pool_id = $1) "
                           "RETURNING id",
                       params);
    } catch (const sql::Failure& failure) {
        Fail("recording kept serial " + allocation.serial, failure);
    }
    unconfirmed.reset();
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
        rows = WriteOutcome(unitId, outcome, false);
        if (!rows.empty()) {
            unconfirmed = UnconfirmedOutcome{unitId, outcome};
            return;
        }
        rows = db->Run("SELECT result FROM morlind_units WHERE id = $1", {Int(unitId)});
    } catch (const sql::Failure& failure) {
        Fail("recording the outcome of " + unit, failure, "the outcome may not be recorded");
    }
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::UnknownUnit, "there is no " + unit + " in " + db->Name());
    }
    throw StoreError(StoreErrorKind::UnitFinished,
                     unit + " has its outcome already: " + ToText(rows[0][0]));
}

// Written again to confirm it, the same outcome replaces itself.
std::vector<sql::Row> SqlStore::WriteOutcome(std::int64_t unitId, const UnitOutcome& outcome,
                                             bool confirming) {
    const std::string sql =
        "UPDATE morlind_units SET result = $2, reason = $3, identity_written = $4, "
        "firmware_sha256 = $5, previous_table = $6, first_mismatch = $7, duration_ms = $8, "
        "verified = $9, reason_code = $10, finished_at = coalesce(finished_at, " +
        now + ") WHERE id = $1 AND (result IS NULL OR $11 = 1) RETURNING id";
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
    return confirming ? db->Run(sql, params) : db->RunUnsynced(sql, params);
}

// A synced write of the outcome not yet confirmed: its commit syncs the log up to itself.
void SqlStore::ConfirmOutcome() {
    if (unconfirmed) {
        WriteOutcome(unconfirmed->unitId, unconfirmed->outcome, true);
        unconfirmed.reset();
    }
    unconfirmedInDoubt = false;
}

void SqlStore::MarkReplaced(std::int64_t unitId, std::int64_t byUnitId) {
    try {
        db->Run("UPDATE morlind_units SET replaced_by = $2 WHERE id = $1",
                {Int(unitId), Int(byUnitId)});
        unconfirmed.reset();  // a synced commit
    } catch (const sql::Failure& failure) {
        Fail("marking unit " + std::to_string(unitId) + " replaced by unit " +
                 std::to_string(byUnitId),
             failure);
    }
}

void SqlStore::NoteUnit(std::int64_t unitId, const std::string& note) {
    try {
        db->Run(
            "UPDATE morlind_units SET reason = CASE WHEN coalesce(reason, '') = '' THEN $2 "
            "ELSE reason || '; ' || $2 END WHERE id = $1",
            {Int(unitId), Text(note)});
        // A synced commit: the outcome is confirmed, and must not be written again over the note.
        unconfirmed.reset();
    } catch (const sql::Failure& failure) {
        Fail("adding a note to unit " + std::to_string(unitId), failure);
    }
}

std::optional<IssuedSerial> SqlStore::FindIssued(const std::string& serial) {
    std::vector<sql::Row> rows;
    try {
        rows = db->Run(
            "SELECT u.id, u.serial, p.name, u.station, coalesce(u.finished_at, u.allocated_at) "
            "FROM morlind_units u LEFT JOIN morlind_pools p ON p.id = u.pool_id "
            "WHERE u.serial = $1 AND u.kind = 'new' AND u.result = 'written' "
            "ORDER BY u.id LIMIT 1",
            {Text(UpperHex(serial))});
    } catch (const sql::Failure& failure) {
        Fail("looking up serial " + serial, failure);
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    return IssuedSerial{ToInt(rows[0][0]), ToText(rows[0][1]), ToText(rows[0][2]),
                        ToText(rows[0][3]), ToText(rows[0][4])};
}

// The rows of the log a filter takes, over kLogRowsFrom: $1 the pool, $2 the earliest time.
constexpr const char* kLogFilterSql =
    "($1 IS NULL OR p.name = $1) AND ($2 IS NULL OR u.allocated_at >= $2)";

std::vector<Param> SqlStore::LogFilterValues(const LogFilter& filter) {
    if (filter.pool) {
        FindPool(*filter.pool);
    }
    const std::optional<std::string> since =
        filter.since ? std::optional<std::string>(NormalizeLogTime(*filter.since)) : std::nullopt;
    return {TextOrNull(filter.pool), TextOrNull(since)};
}

std::vector<LogRow> SqlStore::Log(const LogFilter& filter, const LogBatch& batch) {
    std::vector<Param> params = LogFilterValues(filter);
    params.push_back(Int(batch.afterUnit.value_or(-1)));
    params.push_back(Int(batch.most.value_or(std::numeric_limits<std::int64_t>::max())));
    std::vector<sql::Row> rows;
    try {
        rows = db->Run("SELECT " + LogRowColumns(version, *db) + kLogRowsFrom + "WHERE " +
                           kLogFilterSql + " AND u.id > $3 ORDER BY u.id LIMIT $4",
                       params);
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
        db->Begin(sql::Transaction::Read);
        counts = CountUnits(*db, version, key, CountPart::All, kLogFilterSql, params);
        durations = DurationsOf(*db, key, kLogFilterSql, params);
        db->Commit();
    } catch (const sql::Failure& failure) {
        db->Rollback();
        Fail("counting the production log", failure);
    }
    std::vector<SummaryGroup> groups;
    for (const auto& [groupKey, groupCounts] : counts) {
        const Durations& times = durations[groupKey];
        groups.push_back({groupKey.at(0), groupCounts, times.medianMs, times.p95Ms});
    }
    return groups;
}

}  // namespace production
