#pragma once

// The production store in a PostgreSQL database, shared by stations on several machines,
// reached through libpq with its connection strings, password file and environment.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "production/sql_connection.h"

struct pg_conn;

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
    bool HasTable(const std::string& table) override;
    void Begin(Transaction transaction) override;
    void Commit() override;
    void Rollback() noexcept override;
    std::optional<AllocatedUnit> AllocateUnit(const UnitRequest& request) override;
    std::string NowSql() const override;
    std::string HourAgoSql() const override;
    std::string IdColumnSql() const override;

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
    // The name of the statement prepared on this connection for the SQL.
    std::string Prepared(const std::string& sql, const Bound& bound);
    std::string Reason() const;

    std::string conninfo;  // never holds a password: such strings are refused
    std::string name;
    pg_conn* conn = nullptr;  // null after a failure that left it unusable
    bool inTransaction = false;
    std::map<std::string, std::string> statements;  // SQL text -> prepared statement name
};

}  // namespace production::sql
