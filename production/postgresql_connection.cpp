#include "production/postgresql_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <memory>
#include <type_traits>

#include "production/postgresql_text.h"
#include "production/sql_values.h"
#include "production/store_error.h"

namespace production::sql {

// production/sql/postgresql/, built into the program.
extern const SchemaFiles kPostgresqlSchemaFiles;

namespace {

constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// A statement run by name that the session does not hold, or holds with other result columns
// (the schema changed under it): the server refuses it before running it.
constexpr const char* kUndefinedPreparedStatement = "26000";
constexpr const char* kFeatureNotSupported = "0A000";  // "cached plan must not change result type"
constexpr const char* kDuplicatePreparedStatement = "42P05";

// Key of the advisory lock under which the first station to arrive sets up the schema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7236828460827148800)";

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

bool ConninfoHoldsPassword(const std::string& conninfo, std::string& malformed) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        malformed = error != nullptr ? error : "out of memory";
        PQfreemem(error);
        return false;
    }
    bool holdsPassword = false;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr &&
            option->val[0] != '\0') {
            holdsPassword = true;
        }
    }
    PQconninfoFree(options);
    return holdsPassword;
}

std::string Describe(PGconn* conn) {
    auto text = [](const char* value) { return value != nullptr ? std::string(value) : ""; };
    const std::string host = text(PQhost(conn));
    const std::string port = text(PQport(conn));
    return "PostgreSQL at " + (host.empty() ? "?" : host) + ":" + (port.empty() ? "5432" : port) +
           " (database \"" + text(PQdb(conn)) + "\")";
}

std::vector<Row> RowsOf(const PGresult* result) {
    std::vector<Row> rows(static_cast<std::size_t>(PQntuples(result)));
    for (int r = 0; r < PQntuples(result); ++r) {
        for (int c = 0; c < PQnfields(result); ++c) {
            if (PQgetisnull(result, r, c)) {
                rows[r].emplace_back();
            } else {
                rows[r].emplace_back(
                    std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        }
    }
    return rows;
}

bool Succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A failed result's SQLSTATE; empty for none.
std::string StateOf(const PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

}  // namespace

PostgresqlConnection::PostgresqlConnection(const std::string& conninfo) : conninfo(conninfo) {
    std::string malformed;
    if (ConninfoHoldsPassword(conninfo, malformed)) {
        throw StoreError(StoreErrorKind::Unusable,
                         "the PostgreSQL connection string holds a password: give it in a "
                         "password file (PGPASSFILE, ~/.pgpass) or in PGPASSWORD instead");
    }
    if (!malformed.empty()) {
        throw StoreError(StoreErrorKind::Unusable,
                         WithoutPasswords("the PostgreSQL connection string is malformed: " +
                                              StatementFailureReason(malformed),
                                          conninfo));
    }
    try {
        Connect();
    } catch (const Failure& failure) {
        PQfinish(conn);  // the destructor does not run for a constructor that throws
        throw StoreError(StoreErrorKind::Unusable,
                         "cannot connect to " + name + ": " + failure.what());
    }
}

PostgresqlConnection::~PostgresqlConnection() {
    PQfinish(conn);
}

void PostgresqlConnection::ResultDeleter::operator()(pg_result* result) const {
    PQclear(result);
}

void PostgresqlConnection::Connect() {
    inTransaction = false;
    statements.Forget();
    // Defaults first: what the connection string names is read after them and wins.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"10", "morlind", conninfo.c_str(), nullptr};
    conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr) {
        throw Failure("out of memory");
    }
    if (name.empty()) {
        name = Describe(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string reason = ConnectionFailureReason(PQerrorMessage(conn));
        if (reason.find("no password supplied") != std::string::npos) {
            reason += " (give it in a password file, PGPASSFILE or ~/.pgpass, or in PGPASSWORD)";
        }
        throw Failure(WithoutPasswords(reason, conninfo));
    }
    // Notices (such as "relation already exists, skipping") would go to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
}

std::string PostgresqlConnection::Reason() const {
    return WithoutPasswords(StatementFailureReason(PQerrorMessage(conn)), conninfo);
}

// A connection cut by a server restart is opened again before an operation sends its first
// statement, never within the operation that saw it fail: that one may have committed, so it
// fails and the caller decides. Reading what the server sent meanwhile notices a connection
// the server closed while the station was idle.
void PostgresqlConnection::ReconnectIfLost() {
    if (inTransaction) {
        return;
    }
    // An idle connection has nothing to read unless the server said goodbye: its last message,
    // then the end of the stream, which libpq sees on the read after the message.
    pollfd socket{PQsocket(conn), POLLIN, 0};
    while (socket.fd >= 0 && poll(&socket, 1, 0) > 0 && PQconsumeInput(conn) == 1) {
        socket.fd = PQsocket(conn);
    }
    if (PQstatus(conn) == CONNECTION_OK) {
        return;
    }
    PQfinish(conn);
    conn = nullptr;
    try {
        Connect();
    } catch (const Failure& failure) {
        throw Failure(std::string("cannot connect again: ") + failure.what());
    }
}

void PostgresqlConnection::Execute(const char* sql) {
    const Result result(PQexec(conn, sql));
    if (!Succeeded(result.get())) {
        throw Failure(Reason());
    }
}

namespace {

// Parameters keep their types even when NULL.
void BindTo(const std::vector<Param>& params, std::vector<unsigned>& types,
            std::vector<std::string>& texts, std::vector<const char*>& values) {
    types.resize(params.size());
    texts.resize(params.size());
    values.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        std::visit(
            [&](const auto& value) {
                using Value = std::decay_t<decltype(*value)>;
                types[i] = std::is_same_v<Value, std::string> ? kTextOid : kInt8Oid;
                if constexpr (std::is_same_v<Value, std::string>) {
                    texts[i] = value.value_or("");
                } else {
                    texts[i] = value ? std::to_string(*value) : "";
                }
            },
            params[i]);
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const bool isNull = std::visit([](const auto& value) { return !value; }, params[i]);
        values[i] = isNull ? nullptr : texts[i].c_str();
    }
}

}  // namespace

PostgresqlConnection::Result PostgresqlConnection::Exec(const std::string& sql,
                                                        const std::vector<Param>& params) {
    ReconnectIfLost();
    Bound bound;
    BindTo(params, bound.types, bound.texts, bound.values);
    if (Result named = ExecNamed(sql, bound)) {
        return named;
    }
    return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()),
                               bound.types.data(), bound.values.data(), nullptr, nullptr, 0));
}

PostgresqlConnection::Result PostgresqlConnection::ExecNamed(const std::string& sql,
                                                             const Bound& bound) {
    const std::string name = PreparedStatements::NameOf(sql, bound.types);
    Result failed;
    if (!ByName(name, sql, bound, failed)) {
        return failed;
    }
    Result result(PQexecPrepared(conn, name.c_str(), static_cast<int>(bound.values.size()),
                                 bound.values.data(), nullptr, nullptr, 0));
    return RefusedByName(result.get()) ? nullptr : std::move(result);
}

// Only outside a transaction: a statement refused by name there would abort the transaction,
// and it could not be run again unnamed.
bool PostgresqlConnection::ByName(const std::string& name, const std::string& sql,
                                  const Bound& bound, Result& failed) {
    const auto use = inTransaction ? PreparedStatements::Use::Unnamed : statements.Next(name);
    if (use == PreparedStatements::Use::Prepare) {
        Result made(PQprepare(conn, name.c_str(), sql.c_str(),
                              static_cast<int>(bound.values.size()), bound.types.data()));
        // Another client of a pooler's session may have prepared it there already.
        if (!Succeeded(made.get()) && StateOf(made.get()) != kDuplicatePreparedStatement) {
            failed = std::move(made);  // the statement's own failure, or the connection's
            return false;
        }
        statements.Made(name);
    }
    return use != PreparedStatements::Use::Unnamed;
}

bool PostgresqlConnection::RefusedByName(const pg_result* result) {
    const std::string state = StateOf(result);
    if (state != kUndefinedPreparedStatement && state != kFeatureNotSupported) {
        return false;
    }
    statements.Stop();
    return true;
}

Failure PostgresqlConnection::FailureOf(const pg_result* result) const {
    const char* message = result != nullptr ? PQresultErrorMessage(result) : "";
    return Failure(WithoutPasswords(
        StatementFailureReason(message[0] != '\0' ? message : PQerrorMessage(conn)), conninfo));
}

std::vector<Row> PostgresqlConnection::Run(const std::string& sql,
                                           const std::vector<Param>& params) {
    const Result result = Exec(sql, params);
    if (!Succeeded(result.get())) {
        throw FailureOf(result.get());
    }
    return RowsOf(result.get());
}

// One round trip: synchronous_commit set off for this transaction alone, then the statement,
// sent as one pipeline that the server runs as one transaction (up to the sync).
std::vector<Row> PostgresqlConnection::RunUnsynced(const std::string& sql,
                                                   const std::vector<Param>& params) {
    ReconnectIfLost();
    Bound bound;
    BindTo(params, bound.types, bound.texts, bound.values);
    const std::string name = PreparedStatements::NameOf(sql, bound.types);
    Result failed;
    const bool named = ByName(name, sql, bound, failed);
    if (failed) {
        throw FailureOf(failed.get());
    }
    const int count = static_cast<int>(params.size());
    const bool sent =
        PQenterPipelineMode(conn) == 1 &&
        PQsendQueryParams(conn, "SELECT set_config('synchronous_commit', 'off', true)", 0, nullptr,
                          nullptr, nullptr, nullptr, 0) == 1 &&
        (named ? PQsendQueryPrepared(conn, name.c_str(), count, bound.values.data(), nullptr,
                                     nullptr, 0)
               : PQsendQueryParams(conn, sql.c_str(), count, bound.types.data(),
                                   bound.values.data(), nullptr, nullptr, 0)) == 1 &&
        PQpipelineSync(conn) == 1;
    // Each statement's result, then the sync; a lost connection ends them early. A
    // statement's results end with a null, so two nulls in a row mean nothing more comes.
    std::vector<Result> results;
    bool synced = false;
    for (int nulls = 0; sent && !synced && nulls < 2;) {
        Result result(PQgetResult(conn));
        nulls = result ? 0 : nulls + 1;
        if (result && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
            synced = true;
        } else if (result) {
            results.push_back(std::move(result));
        }
    }
    if (!synced || results.size() != 2 || PQexitPipelineMode(conn) != 1) {
        // Not usable as it stands: the next operation connects afresh.
        const std::string reason = Reason();
        PQfinish(conn);
        conn = nullptr;
        throw Failure(reason);
    }
    if (named && RefusedByName(results[1].get())) {
        return RunUnsynced(sql, params);  // nothing ran; unnamed from now on
    }
    for (const Result& result : results) {
        if (!Succeeded(result.get())) {
            throw FailureOf(result.get());
        }
    }
    return RowsOf(results[1].get());
}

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

// A pool's offsets come from its sequence (AddPoolCounter).
const Dialect& PostgresqlConnection::Words() const {
    static const Dialect words{
        R"(to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))",
        R"(to_char((now() - interval '1 hour') AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))",
        "coalesce(pg_sequence_last_value(('morlind_pool_' || p.id || '_seq')::regclass) + 1, 0)"};
    return words;
}

bool PostgresqlConnection::HasTable(const std::string& table) {
    const auto rows = Run("SELECT to_regclass($1) IS NOT NULL", {Text(table)});
    return !rows.empty() && rows[0][0] == "t";
}

void PostgresqlConnection::Begin(Transaction transaction) {
    ReconnectIfLost();
    Execute(transaction == Transaction::Read ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                             : "BEGIN");
    inTransaction = true;
    if (transaction == Transaction::Schema) {
        Execute(kSchemaLock);
    }
}

void PostgresqlConnection::Commit() {
    inTransaction = false;
    const Result result(PQexec(conn, "COMMIT"));
    // A transaction that failed earlier answers COMMIT with ROLLBACK.
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK ||
        std::string(PQcmdStatus(result.get())) != "COMMIT") {
        throw Failure(Reason());
    }
}

void PostgresqlConnection::Rollback() noexcept {
    if (inTransaction) {
        inTransaction = false;
        PQclear(PQexec(conn, "ROLLBACK"));
    }
}

const SchemaFiles& PostgresqlConnection::Schema() const {
    return kPostgresqlSchemaFiles;
}

}  // namespace production::sql
