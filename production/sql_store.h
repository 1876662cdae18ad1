#pragma once

// The store's rules, written once over a database connection.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/serial_range.h"
#include "production/sql_connection.h"
#include "production/store.h"

namespace production {

class SqlStore : public Store {
  public:
    // Sets the schema up on first use; StoreError when the store cannot be used.
    explicit SqlStore(std::unique_ptr<sql::Connection> connection);

    void CreatePool(const PoolDefinition& definition) override;
    std::vector<PoolStatus> ListPools() override;
    PoolStatus ShowPool(const std::string& name) override;
    Allocation Allocate(const std::string& pool, const std::string& station) override;
    Allocation RecordKeptSerial(const std::string& pool, const std::string& serial,
                                const std::string& station) override;
    void Finish(std::int64_t unitId, const UnitOutcome& outcome) override;
    std::vector<LogRow> Log(const LogFilter& filter) override;

  private:
    // A pool as stored; its definition never changes, so it is read once per store.
    struct Pool {
        std::int64_t id;
        SerialRange range;
    };

    const Pool& FindPool(const std::string& name);
    std::vector<PoolStatus> Statuses(const std::optional<std::string>& name);
    [[noreturn]] void Fail(const std::string& doing, const sql::Failure& failure,
                           const std::string& consequence = "");

    std::unique_ptr<sql::Connection> db;
    std::map<std::string, Pool> pools;
    const std::string now;
    const std::string hourAgo;
};

}  // namespace production
