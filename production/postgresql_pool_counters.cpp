// A pool's counter in PostgreSQL: the sequence its offsets come from, and a unit allocated from it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "production/postgresql_connection.h"
#include "production/postgresql_results.h"
#include "production/sql_values.h"

namespace production::sql {
namespace {

// A counter is computed as two 64-bit integers: its last 15 hexadecimal digits (60 bits) and
// the digits above them. Offsets stay below 2^62 (the largest pool size stored), so the low
// part plus an offset cannot overflow.
constexpr int kLowDigits = 15;
constexpr const char* kLowModulus = "1152921504606846976";  // 2^60

// The allocation in one statement and one synced commit: the pool's sequence ($11) gives the
// offset, and the unit is inserted with the serial it makes, $5 prefix, $6 and $7 the low and
// high parts of the first counter, $8 the counter's width, $9 and $10 the device key and the
// tool's version. A sequence is never rolled back and locks nothing until the commit, so
// stations do not wait for each other's commits; an offset whose unit never committed was never
// given to a device, and the pool counts it as skipped. (A CTE that calls a volatile function is
// evaluated once.)
std::string AllocateSql(const std::string& now) {
    const std::string low = std::string("(($6 + off) % ") + kLowModulus + ")";
    const std::string high = std::string("($7 + ($6 + off) / ") + kLowModulus + ")";
    const std::string digits = std::to_string(kLowDigits);
    return "WITH taken AS (SELECT nextval($11::regclass) AS off) "
           "INSERT INTO morlind_units (pool_id, serial_offset, serial, kind, allocated_at, "
           "station, host, pid, handed_out, device_key, tool_version) "
           "SELECT $1, off, $5 || CASE WHEN $8 > " +
           digits + " THEN lpad(upper(to_hex(" + high + ")), ($8 - " + digits +
           ")::integer, '0') || lpad(upper(to_hex(" + low + ")), " + digits +
           ", '0') ELSE lpad(upper(to_hex($6 + off)), $8::integer, '0') END, 'new', " + now +
           ", $2, $3, $4, 1, $9, $10 FROM taken RETURNING id, serial_offset, serial";
}

// The same for a pool whose serials come from its list: the offset is the list's position.
std::string AllocateFromListSql(const std::string& now) {
    return "WITH taken AS (SELECT nextval($6::regclass) AS off) "
           "INSERT INTO morlind_units (pool_id, serial_offset, serial, kind, allocated_at, "
           "station, host, pid, handed_out, device_key, tool_version) "
           "SELECT $1, off, s.serial, 'new', " +
           now +
           ", $2, $3, $4, 1, $5, $7 FROM taken JOIN morlind_pool_serials s "
           "ON s.pool_id = $1 AND s.position = taken.off RETURNING id, serial_offset, serial";
}

// The sequence a pool's offsets come from; a name made of the pool's id alone.
std::string SequenceOf(std::int64_t poolId) {
    return "morlind_pool_" + std::to_string(poolId) + "_seq";
}

// nextval() past a sequence's MAXVALUE: the pool's last offset has been drawn.
constexpr const char* kSequenceExhausted = "2200H";

}  // namespace

std::optional<AllocatedUnit> PostgresqlConnection::AllocateUnit(const UnitRequest& request) {
    const Param sequence = Text(SequenceOf(request.poolId));
    Result result;
    if (request.fromList) {
        result = Exec(AllocateFromListSql(Words().now),
                      {Int(request.poolId), Text(request.origin.station), Text(request.host),
                       Int(request.pid), TextOrNull(request.origin.deviceKey), sequence,
                       TextOrNull(request.origin.toolVersion)});
    } else {
        const Uint128 first = request.range.FirstValue();
        const Uint128 lowModulus = Uint128{1} << (4 * kLowDigits);
        result = Exec(AllocateSql(Words().now),
                      {Int(request.poolId), Text(request.origin.station), Text(request.host),
                       Int(request.pid), Text(request.range.prefix),
                       Int(static_cast<std::int64_t>(first % lowModulus)),
                       Int(static_cast<std::int64_t>(first / lowModulus)),
                       Int(static_cast<std::int64_t>(request.range.Width())),
                       TextOrNull(request.origin.deviceKey), TextOrNull(request.origin.toolVersion),
                       sequence});
    }
    if (!Succeeded(result.get())) {
        if (StateOf(result.get()) == kSequenceExhausted) {
            return std::nullopt;
        }
        throw FailureOf(result.get());
    }
    const std::vector<Row> inserted = RowsOf(result.get());
    if (inserted.empty()) {
        throw Failure("the pool's list has no serial at the offset its sequence gave");
    }
    AllocatedUnit unit{std::stoll(inserted[0][0].value()), inserted[0][2].value()};
    const auto offset = static_cast<Uint128>(std::stoll(inserted[0][1].value()));
    if (!request.fromList && unit.serial != request.range.SerialAt(offset)) {
        throw Failure("the server made serial " + unit.serial + " of offset " + ToDecimal(offset) +
                      ", not " + request.range.SerialAt(offset));
    }
    return unit;
}

// Sizes and offsets are integers the store computed: the statement is not built from text.
// The pool's next_offset no longer counts, and is set to its end: a program of schema version 2
// still running on a station finds the pool spent, rather than handing out an offset that the
// sequence will give again.
void PostgresqlConnection::AddPoolCounter(std::int64_t poolId, std::int64_t size,
                                          std::int64_t taken) {
    // MINVALUE must lie below MAXVALUE, also for a pool of one serial; it is never reached.
    Run("CREATE SEQUENCE " + SequenceOf(poolId) + " AS BIGINT MINVALUE -1 MAXVALUE " +
            std::to_string(size - 1) + " START 0 NO CYCLE",
        {});
    if (taken > 0) {
        Run("SELECT setval($1::regclass, $2, true)", {Text(SequenceOf(poolId)), Int(taken - 1)});
    }
    Run("UPDATE morlind_pools SET next_offset = size WHERE id = $1", {Int(poolId)});
}

}  // namespace production::sql
