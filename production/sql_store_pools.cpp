// The store's pools: created from a range or imported from a list, and their statuses counted.

#include <algorithm>
#include <map>
#include <utility>

#include "production/sql_store.h"
#include "production/sql_values.h"
#include "production/station_liveness.h"

namespace production {
namespace {

using sql::Int;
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

using StatusesById = std::map<std::int64_t, PoolStatus>;

// Each pool's range and offsets drawn; until the units are counted, `skipped` holds the offsets.
PoolStatus StatusOfPool(const sql::Row& row) {
    const SerialRange range{ToText(row[1]), ToText(row[2]), ToText(row[3]), ToText(row[4])};
    const auto next = static_cast<Uint128>(ToInt(row[5]));
    PoolStatus status{};
    status.name = range.name;
    status.kind = ToText(row[6]) == "list" ? "list" : "counter";
    status.prefix = range.prefix;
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
    return status;
}

// A list pool's first, next and last serials.
void AddListSerials(StatusesById& byId, const std::vector<sql::Row>& rows) {
    for (const sql::Row& row : rows) {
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
}

void AddExceptions(StatusesById& byId, const std::vector<sql::Row>& rows) {
    for (const sql::Row& row : rows) {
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
}

void AddOpenUnits(StatusesById& byId, const std::vector<sql::Row>& rows) {
    for (const sql::Row& row : rows) {
        PoolStatus& status = byId.at(ToInt(row[0]));
        if (StationMayBeWorking(ToText(row[1]), ToInt(row[2]), ToText(row[3]) == "1")) {
            ++status.inProgress;
        } else {
            ++status.abandoned;
        }
    }
}

// Every new unit that did not fail and is not open was written.
void CountWrittenAndSkipped(PoolStatus& status) {
    const std::uint64_t notWritten = status.failed + status.abandoned + status.inProgress;
    status.allocated = std::max(status.allocated, notWritten);
    status.written = status.allocated - notWritten;
    // An offset drawn whose unit never committed; a store that lost offsets it had drawn (a
    // restore from backup) shows none skipped rather than a wrapped count.
    status.skipped = status.skipped > status.allocated ? status.skipped - status.allocated : 0;
}

}  // namespace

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
    for (const sql::Row& row : db->Run(statements.counterPools, {})) {
        const SerialRange range{ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3])};
        if (const auto common = FirstCommonSerial(SpanOf(range), span)) {
            consider(*common, range.name);
        }
    }
    const SerialSpan low{span.digits, span.low, span.low};
    const SerialSpan high{span.digits, span.high, span.high};
    const auto rows =
        db->Run(statements.listedSerialInSpan,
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
        if (!db->Run(statements.poolExists, {Text(name)}).empty()) {
            throw StoreError(StoreErrorKind::PoolExists,
                             "pool " + Quoted(name) + " exists already in " + db->Name());
        }
        check();
        const std::int64_t id = InsertPool(name, values, serials);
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

// The pool's row and its list's serials; its id.
std::int64_t SqlStore::InsertPool(const std::string& name, const std::vector<Param>& values,
                                  const std::vector<std::string>& serials) {
    const auto rows = db->Run(statements.insertPool, values);
    if (rows.empty()) {
        throw StoreError(StoreErrorKind::PoolExists,
                         "pool " + Quoted(name) + " exists already in " + db->Name());
    }
    const std::int64_t id = ToInt(rows[0][0]);
    for (std::size_t position = 0; position < serials.size(); ++position) {
        db->Run(statements.insertPoolSerial,
                {Int(id), Int(static_cast<std::int64_t>(position)), Text(serials[position])});
    }
    return id;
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

void SqlStore::ImportPool(const PoolImport& list) {
    const std::vector<std::string> serials = ListSerials(list);
    AddPool(list.name,
            {Text(list.name), Text(""), Text(""), Text(""),
             Int(static_cast<std::int64_t>(serials.size())), Text("list")},
            serials, [&] { RefuseListed(list, serials); });
}

void SqlStore::RefuseListed(const PoolImport& list, const std::vector<std::string>& serials) {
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
    std::vector<SerialRange> counters;
    for (const sql::Row& row : db->Run(statements.counterPools, {})) {
        counters.push_back({ToText(row[0]), ToText(row[1]), ToText(row[2]), ToText(row[3])});
    }
    // Read whole, once: a list has thousands of lines, and the store has them in its indexes
    // only in the case the units were written with.
    std::map<std::string, std::string> listed;
    for (const sql::Row& row : db->Run(statements.listedSerials, {})) {
        listed.emplace(ToText(row[0]), ToText(row[1]));
    }
    std::map<std::string, std::string> units;
    for (const sql::Row& row : db->Run(statements.unitSerials, {})) {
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
}

// One snapshot of every count a status is made of.
SqlStore::StatusRows SqlStore::ReadStatusRows(const std::optional<std::string>& name) {
    const std::vector<Param> pool{TextOrNull(name)};
    StatusRows rows;
    try {
        db->Begin(sql::Transaction::Read);
        rows.pools = db->Run(statements.statusPools, pool);
        rows.newUnits = db->Run(statements.statusNewUnits, pool);
        rows.exceptions = db->Run(statements.statusExceptions, pool);
        rows.openUnits = db->Run(statements.statusOpenUnits, pool);
        if (version >= 2) {
            rows.listSerials = db->Run(statements.statusListSerials, pool);
        }
        db->Commit();
    } catch (const sql::Failure& failure) {
        db->Rollback();
        Fail(name ? "reading pool " + Quoted(*name) : std::string("reading the pools"), failure);
    }
    return rows;
}

std::vector<PoolStatus> SqlStore::Statuses(const std::optional<std::string>& name) {
    const StatusRows rows = ReadStatusRows(name);
    StatusesById byId;
    std::vector<std::int64_t> order;
    for (const sql::Row& row : rows.pools) {
        order.push_back(ToInt(row[0]));
        byId.emplace(order.back(), StatusOfPool(row));
    }
    AddListSerials(byId, rows.listSerials);
    AddExceptions(byId, rows.exceptions);
    AddOpenUnits(byId, rows.openUnits);
    for (const sql::Row& row : rows.newUnits) {
        byId.at(ToInt(row[0])).allocated = sql::ToCount(row[1]);
    }
    std::vector<PoolStatus> statuses;
    for (std::int64_t id : order) {
        PoolStatus& status = byId.at(id);
        CountWrittenAndSkipped(status);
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

}  // namespace production
