#pragma once

// Serial pools and the production log behind one interface, kept in SQLite (one machine) or
// PostgreSQL (several machines). Values in, values out: the store never prints or asks anything;
// every failure is a StoreError.
//
// A Store is one connection: use it from one thread at a time. Several stations (processes, or
// threads each with their own Store) may share one store; allocation is atomic across them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "production/store_error.h"
#include "production/store_types.h"

namespace production {

class Store {
  public:
    virtual ~Store() = default;

    // Checks the definition (MalformedPool) and adds the pool (PoolExists if the name is taken).
    virtual void CreatePool(const PoolDefinition& definition) = 0;
    // Every pool, by name.
    virtual std::vector<PoolStatus> ListPools() = 0;
    virtual PoolStatus ShowPool(const std::string& name) = 0;

    // Hands out the pool's next serial to a new unit, durably, before it returns. A serial is
    // never handed out twice: when the store fails mid-way (Unusable), the serial that may have
    // been consumed shows as abandoned. Exhausted after the last serial.
    virtual Allocation Allocate(const std::string& pool, const std::string& station) = 0;
    // Records a unit that keeps the serial its device already has (rework). With a pool named,
    // the serial must be one that pool has handed out; pool may be "".
    virtual Allocation RecordKeptSerial(const std::string& pool, const std::string& serial,
                                        const std::string& station) = 0;
    // Records what became of the unit, durably, before it returns.
    virtual void Finish(std::int64_t unitId, const UnitOutcome& outcome) = 0;

    // The production log, one row per unit, in the order the units were recorded.
    virtual std::vector<LogRow> Log(const LogFilter& filter) = 0;
};

// Opens (and on first use sets up) a store:
//   ""                                    SQLite at DefaultStorePath(), folders created
//   "postgresql://..." or "postgres://..." PostgreSQL, a libpq connection URI
//   text containing '='                   PostgreSQL, a libpq key=value connection string
//   anything else                         a SQLite file path
// PostgreSQL passwords come from libpq's password file (PGPASSFILE, ~/.pgpass) or PGPASSWORD;
// a connection string that holds a password is refused.
std::unique_ptr<Store> OpenStore(const std::string& db);

// $XDG_DATA_HOME/morlind/production.db, else ~/.local/share/morlind/production.db.
std::string DefaultStorePath();

}  // namespace production
