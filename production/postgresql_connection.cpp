#include "production/postgresql_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <memory>
#include <type_traits>

#include "production/postgresql_results.h"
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
