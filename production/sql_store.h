#pragma once

// The store's rules, written once over a database connection.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/serial_range.h"
#include "production/sql_connection.h"
#include "production/store.h"
#include "production/store_statements.h"

namespace production {

class SqlStore : public Store {
  public:
    // Sets the schema up or upgrades it as `access` allows; StoreError when the store cannot be
    // used, or (NoStore) is not there for a command that does not create one.
    SqlStore(std::unique_ptr<sql::Connection> connection, StoreAccess access);
    // Confirms the last outcome recorded, if no synced commit has since.
    ~SqlStore() override;
    SqlStore(const SqlStore&) = delete;
    SqlStore& operator=(const SqlStore&) = delete;

    void CreatePool(const PoolDefinition& definition) override;
    void ImportPool(const PoolImport& list) override;
    std::vector<PoolStatus> ListPools() override;
    PoolStatus ShowPool(const std::string& name) override;
    using Store::Allocate;
    using Store::RecordKeptSerial;
    Allocation Allocate(const std::string& pool, const UnitOrigin& origin) override;
    Allocation RecordKeptSerial(const std::string& pool, const std::string& serial,
                                const UnitOrigin& origin) override;
    void Finish(std::int64_t unitId, const UnitOutcome& outcome) override;
    void MarkReplaced(std::int64_t unitId, std::int64_t byUnitId) override;
    void NoteUnit(std::int64_t unitId, const std::string& note) override;
    std::optional<IssuedSerial> FindIssued(const std::string& serial) override;
    std::vector<LogRow> Log(const LogFilter& filter, const LogBatch& batch = {}) override;
    std::vector<SummaryGroup> Summary(const LogFilter& filter, SummaryBy by) override;

  private:
    // A pool as stored; its definition never changes, so it is read once per store.
    struct Pool {
        std::int64_t id;
        bool isList;  // its serials come from a list (pool import)
        SerialRange range;
    };
    // What a pool's status is counted from, read in one snapshot (StoreStatements::status...).
    struct StatusRows {
        std::vector<sql::Row> pools;
        std::vector<sql::Row> newUnits;
        std::vector<sql::Row> exceptions;
        std::vector<sql::Row> openUnits;
        std::vector<sql::Row> listSerials;
    };

    static std::string Quoted(const std::string& text);
    const Pool& FindPool(const std::string& name);
    // The filter's values for sql::kLogFilterSql, the pool checked and the time in full form.
    std::vector<sql::Param> LogFilterValues(const LogFilter& filter);
    // The pools and units that hold a serial of the span, first the one whose serial comes
    // first; runs inside the caller's transaction.
    std::optional<std::string> Overlap(const SerialSpan& span, const std::string& what);
    // A list's serials that a counter pool, another list or a unit has already; runs inside the
    // caller's transaction.
    void RefuseListed(const PoolImport& list, const std::vector<std::string>& serials);
    std::vector<sql::Row> WriteOutcome(std::int64_t unitId, const UnitOutcome& outcome,
                                       bool confirming);
    void ConfirmOutcome();
    void AddPool(const std::string& name, const std::vector<sql::Param>& values,
                 const std::vector<std::string>& serials, const std::function<void()>& check);
    std::int64_t InsertPool(const std::string& name, const std::vector<sql::Param>& values,
                            const std::vector<std::string>& serials);
    std::vector<PoolStatus> Statuses(const std::optional<std::string>& name);
    StatusRows ReadStatusRows(const std::optional<std::string>& name);
    [[noreturn]] void Fail(const std::string& doing, const sql::Failure& failure,
                           const std::string& consequence = "");

    std::unique_ptr<sql::Connection> db;
    std::map<std::string, Pool> pools;
    int version = 0;
    sql::StoreStatements statements;  // for the store's dialect and version
    // The last outcome recorded by an unsynced commit that no synced commit has followed yet;
    // in doubt after a failure, which may have been the server's crash that lost it.
    struct UnconfirmedOutcome {
        std::int64_t unitId;
        UnitOutcome outcome;
    };
    std::optional<UnconfirmedOutcome> unconfirmed;
    bool unconfirmedInDoubt = false;
};

}  // namespace production
