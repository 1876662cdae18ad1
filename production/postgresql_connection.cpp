#include "production/postgresql_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <memory>
#include <type_traits>

#include "production/postgresql_text.h"
#include "production/store_error.h"

namespace production::sql {
namespace {

constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// Key of the advisory lock under which the first station to arrive sets up the schema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7236828460827148800)";

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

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

std::string ParamText(const Param& param, Oid& type, bool& isNull) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(*value)>;
            type = std::is_same_v<Value, std::string> ? kTextOid : kInt8Oid;
            isNull = !value;
            if (!value) {
                return "";
            }
            if constexpr (std::is_same_v<Value, std::string>) {
                return *value;
            } else {
                return std::to_string(*value);
            }
        },
        param);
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
    // Defaults first: what the connection string names is read after them and wins.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"10", "morlind", conninfo.c_str(), nullptr};
    conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr) {
        throw StoreError(StoreErrorKind::Unusable, "cannot connect to PostgreSQL: out of memory");
    }
    name = Describe(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string reason = ConnectionFailureReason(PQerrorMessage(conn));
        if (reason.find("no password supplied") != std::string::npos) {
            reason += " (give it in a password file, PGPASSFILE or ~/.pgpass, or in PGPASSWORD)";
        }
        PQfinish(conn);
        throw StoreError(StoreErrorKind::Unusable,
                         WithoutPasswords("cannot connect to " + name + ": " + reason, conninfo));
    }
    // Notices (such as "relation already exists, skipping") would go to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
}

PostgresqlConnection::~PostgresqlConnection() {
    PQfinish(conn);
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
    if (PQstatus(conn) != CONNECTION_BAD) {
        return;
    }
    statements.clear();
    PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
        throw Failure(WithoutPasswords(
            "cannot connect again: " + ConnectionFailureReason(PQerrorMessage(conn)), conninfo));
    }
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
}

void PostgresqlConnection::Execute(const char* sql) {
    Result result(PQexec(conn, sql));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw Failure(Reason());
    }
}

std::vector<Row> PostgresqlConnection::Run(const std::string& sql,
                                           const std::vector<Param>& params) {
    ReconnectIfLost();
    std::vector<Oid> types(params.size());
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        bool isNull = false;
        texts[i] = ParamText(params[i], types[i], isNull);
        values[i] = isNull ? nullptr : texts[i].c_str();
    }
    auto prepared = statements.find(sql);
    if (prepared == statements.end()) {
        const std::string statementName = "morlind_" + std::to_string(statements.size() + 1);
        Result result(PQprepare(conn, statementName.c_str(), sql.c_str(),
                                static_cast<int>(params.size()), types.data()));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            throw Failure(Reason());
        }
        prepared = statements.emplace(sql, statementName).first;
    }
    Result result(PQexecPrepared(conn, prepared->second.c_str(), static_cast<int>(params.size()),
                                 values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw Failure(Reason());
    }
    std::vector<Row> rows(static_cast<std::size_t>(PQntuples(result.get())));
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            if (PQgetisnull(result.get(), r, c)) {
                rows[r].emplace_back();
            } else {
                rows[r].emplace_back(
                    std::string(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c)));
            }
        }
    }
    return rows;
}

bool PostgresqlConnection::HasTable(const std::string& table) {
    const auto rows =
        Run("SELECT to_regclass($1) IS NOT NULL", {std::optional<std::string>(table)});
    return !rows.empty() && rows[0][0] == "t";
}

void PostgresqlConnection::Begin(Transaction transaction) {
    ReconnectIfLost();
    Execute(transaction == Transaction::Read ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                             : "BEGIN");
    inTransaction = true;
    if (transaction == Transaction::Allocation) {
        // The pool's row stays locked until the commit; a synced commit would hold it for a
        // disk flush and let one station allocate per flush. Unsynced, the next station goes
        // on at once, and the store's durable write that follows flushes this commit too.
        Execute("SET LOCAL synchronous_commit TO off");
    } else if (transaction == Transaction::Schema) {
        Execute(kSchemaLock);
    }
}

void PostgresqlConnection::Commit() {
    inTransaction = false;
    Result result(PQexec(conn, "COMMIT"));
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

std::string PostgresqlConnection::NowSql() const {
    return R"(to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))";
}

std::string PostgresqlConnection::HourAgoSql() const {
    return R"(to_char((now() - interval '1 hour') AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))";
}

std::string PostgresqlConnection::IdColumnSql() const {
    return "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
}

}  // namespace production::sql
