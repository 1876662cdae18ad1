#pragma once

// The production store in a PostgreSQL database, shared by stations on several machines,
// reached through libpq with its connection strings, password file and environment.

#include <map>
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
    std::vector<Row> Run(const std::string& sql, const std::vector<Param>& params) override;
    bool HasTable(const std::string& table) override;
    void Begin(Transaction transaction) override;
    void Commit() override;
    void Rollback() noexcept override;
    bool AllocationDurableAtCommit() const override { return false; }
    std::string NowSql() const override;
    std::string HourAgoSql() const override;
    std::string IdColumnSql() const override;

  private:
    void Execute(const char* sql);
    void ReconnectIfLost();
    std::string Reason() const;

    std::string conninfo;  // never holds a password: such strings are refused
    std::string name;
    pg_conn* conn = nullptr;
    bool inTransaction = false;
    std::map<std::string, std::string> statements;  // SQL text -> prepared statement name
};

}  // namespace production::sql
