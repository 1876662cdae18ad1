#pragma once

// What the store needs from a database: statements with $1, $2, ... placeholders and typed
// parameters, rows as text, transactions, and the few places where SQLite and PostgreSQL speak
// differently. Each database has one implementation; the store's logic is written once above it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "production/schema_files.h"
#include "production/serial_range.h"
#include "production/store_statements.h"
#include "production/store_types.h"

namespace production::sql {

// A parameter keeps its type when it is NULL, so PostgreSQL can type "$1 IS NULL".
using Param = std::variant<std::optional<std::int64_t>, std::optional<std::string>>;
// A row's values as text; NULL is nullopt.
using Row = std::vector<std::optional<std::string>>;

// A statement failed; what() is the database's reason, without the store's name.
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Transaction {
    Read,    // a consistent snapshot for several reads
    Write,   // takes the write lock at once (SQLite: BEGIN IMMEDIATE)
    Schema,  // serialises setting up the schema between processes
};

// A unit to be given the next serial of a pool.
struct UnitRequest {
    std::int64_t poolId;
    bool fromList;  // the pool hands out the serials of its list (pool import)
    const SerialRange& range;
    const UnitOrigin& origin;
    const std::string& host;
    std::int64_t pid;
};

struct AllocatedUnit {
    std::int64_t unitId;
    std::string serial;
};

class Connection {
  public:
    virtual ~Connection() = default;

    // How messages name the store, e.g. `the production store "/var/lib/x.db"` or
    // `PostgreSQL at 127.0.0.1:5432 (database "morlind")`.
    virtual const std::string& Name() const = 0;
    // Where a store would be, for "no production store " + Where(): `at /var/lib/x.db`, or
    // `in PostgreSQL at 127.0.0.1:5432 (database "morlind")`.
    virtual std::string Where() const = 0;

    // Runs one statement and returns its rows; throws Failure.
    virtual std::vector<Row> Run(const std::string& sql, const std::vector<Param>& params = {}) = 0;
    // Runs one statement in a transaction of its own whose commit does not wait for the disk:
    // it is safe from the station's own crash when this returns, and from the server's or the
    // machine's once a later synced commit of this connection has returned (a log is synced up
    // to that later commit). Throws Failure.
    virtual std::vector<Row> RunUnsynced(const std::string& sql,
                                         const std::vector<Param>& params) = 0;
    virtual bool HasTable(const std::string& table) = 0;

    virtual void Begin(Transaction transaction) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;

    // Draws the pool's next offset and inserts the new unit (its row as the store's schema
    // says, handed_out 1) with one synced commit, durable when this returns. Nothing when the
    // pool is exhausted. Allocation is where the databases differ most, so each has its own.
    virtual std::optional<AllocatedUnit> AllocateUnit(const UnitRequest& request) = 0;
    // Sets up what a new pool's allocations draw their offsets from, with `taken` of its
    // `size` offsets drawn already, in the caller's transaction (version 3 schema on).
    virtual void AddPoolCounter(std::int64_t poolId, std::int64_t size, std::int64_t taken) = 0;
    // How this database spells what the store's statements need (store_statements.h).
    virtual const Dialect& Words() const = 0;
    // The files that set up and upgrade the schema, in this database's dialect.
    virtual const SchemaFiles& Schema() const = 0;
};

}  // namespace production::sql
