#pragma once

// The production store in one SQLite file, shared by the stations of one machine.

#include <map>
#include <string>
#include <vector>

#include "production/sql_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace production::sql {

class SqliteConnection : public Connection {
  public:
    // Opens or creates the file; StoreError (Unusable) when it cannot be opened or is not a
    // database. Read-only, it opens an existing file without writing to it or beside it.
    SqliteConnection(const std::string& path, bool readOnly);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const std::string& Name() const override { return name; }
    std::string Where() const override { return "at " + path; }
    std::vector<Row> Run(const std::string& sql, const std::vector<Param>& params) override;
    std::vector<Row> RunUnsynced(const std::string& sql, const std::vector<Param>& params) override;
    bool HasTable(const std::string& table) override;
    void Begin(Transaction transaction) override;
    void Commit() override;
    void Rollback() noexcept override;
    std::optional<AllocatedUnit> AllocateUnit(const UnitRequest& request) override;
    void AddPoolCounter(std::int64_t, std::int64_t, std::int64_t) override {}
    const Dialect& Words() const override;
    const SchemaFiles& Schema() const override;

  private:
    sqlite3_stmt* Prepared(const std::string& sql);
    void Execute(const char* sql);
    std::string Reason() const;
    void Open(const std::string& file, int flags);
    void OpenReadOnly();

    std::string path;
    std::string name;
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> statements;
};

}  // namespace production::sql
