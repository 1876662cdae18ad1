#pragma once

// The production store in a PostgreSQL database, shared by stations on several machines,
// reached through libpq with its connection strings, password file and environment.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/postgresql_statements.h"
#include "production/sql_connection.h"

struct pg_conn;
struct pg_result;

namespace production::sql {

class PostgresqlConnection : public Connection {
  public:
    // Connects; StoreError (Unusable) when the connection string holds a password or is
    // malformed, or the server cannot be reached or refuses the login.
    explicit PostgresqlConnection(const std::string& conninfo);
    ~PostgresqlConnection() override;
    PostgresqlConnection(const PostgresqlConnection&) = delete;
    PostgresqlConnection& operator=(const PostgresqlConnection&) = delete;

    const std::string& Name() const override { return name; }
    std::string Where() const override { return "in " + name; }
    std::vector<Row> Run(const std::string& sql, const std::vector<Param>& params) override;
    std::vector<Row> RunUnsynced(const std::string& sql, const std::vector<Param>& params) override;
    bool HasTable(const std::string& table) override;
    void Begin(Transaction transaction) override;
    void Commit() override;
    void Rollback() noexcept override;
    std::optional<AllocatedUnit> AllocateUnit(const UnitRequest& request) override;
    void AddPoolCounter(std::int64_t poolId, std::int64_t size, std::int64_t taken) override;
    const Dialect& Words() const override;
    const SchemaFiles& Schema() const override;

  private:
    // Parameters as libpq takes them: types, and texts (nullptr for NULL).
    struct Bound {
        std::vector<unsigned> types;
        std::vector<std::string> texts;
        std::vector<const char*> values;
    };

    void Connect();
    void ReconnectIfLost();
    void Execute(const char* sql);
    struct ResultDeleter {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;
    // Runs one statement, by name once it is prepared (PreparedStatements); its result,
    // whatever its status.
    Result Exec(const std::string& sql, const std::vector<Param>& params);
    // Null when the statement is to run unnamed instead: not yet worth preparing, in an open
    // transaction, or refused by a session that does not hold it (it did not run).
    Result ExecNamed(const std::string& sql, const Bound& bound);
    // Prepares the statement when it is due; whether it is to run by name. A failed
    // preparing leaves its result in `failed`.
    bool ByName(const std::string& name, const std::string& sql, const Bound& bound,
                Result& failed);
    // Whether a statement run by name was refused unrun because the session does not hold it
    // as prepared; preparing stops then.
    bool RefusedByName(const pg_result* result);
    Failure FailureOf(const pg_result* result) const;
    std::string Reason() const;

    std::string conninfo;  // never holds a password: such strings are refused
    std::string name;
    pg_conn* conn = nullptr;  // null after a failure that left it unusable
    bool inTransaction = false;
    PreparedStatements statements;
};

}  // namespace production::sql
