#pragma once

// Serial pools and the production log behind one interface, kept in SQLite (one machine) or
// PostgreSQL (several machines). Values in, values out: the store never prints or asks anything;
// every failure is a StoreError.
//
// A Store is one connection: use it from one thread at a time. Several stations (processes, or
// threads each with their own Store) may share one store; allocation is atomic across them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/store_error.h"
#include "production/store_types.h"

namespace production {

class Store {
  public:
    virtual ~Store() = default;

    // Checks the definition (MalformedPool) and adds the pool (PoolExists if the name is taken;
    // PoolsOverlap, naming the other pool and the first serial both would give, when another
    // pool holds one of its serials).
    virtual void CreatePool(const PoolDefinition& definition) = 0;
    // Adds a pool that hands out the list's serials in its order. The whole list is refused,
    // naming its line, when a line is not a serial of 12 to 20 hexadecimal digits or repeats an
    // earlier line (MalformedPool), or when its serial is in another pool or a unit has it
    // (PoolsOverlap); PoolExists if the name is taken.
    virtual void ImportPool(const PoolImport& list) = 0;
    // Every pool, by name.
    virtual std::vector<PoolStatus> ListPools() = 0;
    virtual PoolStatus ShowPool(const std::string& name) = 0;

    // Hands out the pool's next serial to a new unit, durably, before it returns. A serial is
    // never handed out twice: when the store fails mid-way (Unusable), the serial that may have
    // been consumed shows as abandoned. Exhausted after the last serial.
    // DuplicateSerial when a new unit has that serial already (the store refuses it whatever
    // path it comes by).
    virtual Allocation Allocate(const std::string& pool, const UnitOrigin& origin) = 0;
    Allocation Allocate(const std::string& pool, const std::string& station) {
        return Allocate(pool, UnitOrigin{station, "", ""});
    }
    // Records a unit that keeps the serial its device already has (rework), as it is. With a
    // pool named, the serial must be one that pool has handed out; pool may be "".
    virtual Allocation RecordKeptSerial(const std::string& pool, const std::string& serial,
                                        const UnitOrigin& origin) = 0;
    Allocation RecordKeptSerial(const std::string& pool, const std::string& serial,
                                const std::string& station) {
        return RecordKeptSerial(pool, serial, UnitOrigin{station, "", ""});
    }
    // Records what became of the unit, durably, before it returns.
    virtual void Finish(std::int64_t unitId, const UnitOutcome& outcome) = 0;
    // Marks a written unit as replaced on its device by a later unit (a device given a fresh
    // serial).
    virtual void MarkReplaced(std::int64_t unitId, std::int64_t byUnitId) = 0;
    // Adds a note to the unit's reason, durably, after its outcome (what the line's own systems
    // said of it, such as a label printer that failed); the outcome itself stays as it is.
    virtual void NoteUnit(std::int64_t unitId, const std::string& note) = 0;

    // The new unit of this store that was written with the serial (either case); none when the
    // store never wrote that serial to a device.
    virtual std::optional<IssuedSerial> FindIssued(const std::string& serial) = 0;

    // The production log, one row per unit, in the order the units were recorded; a batch of it
    // when `batch` says so (a reader that must not hold the whole log at once).
    virtual std::vector<LogRow> Log(const LogFilter& filter, const LogBatch& batch = {}) = 0;
    // The log's rows counted per group, by key, counted by the database (a summary does not
    // read the log's rows).
    virtual std::vector<SummaryGroup> Summary(const LogFilter& filter, SummaryBy by) = 0;
};

// Opens a store for a command's access (StoreAccess). Create sets the store up on first use;
// Write and Read find none (NoStore) where it was never set up; Create and Write upgrade an
// older schema first; Read opens it read-only and reads an older schema as it is.
//   ""                                    SQLite at DefaultStorePath(), folders created
//   "postgresql://..." or "postgres://..." PostgreSQL, a libpq connection URI
//   text containing '='                   PostgreSQL, a libpq key=value connection string
//   anything else                         a SQLite file path
// PostgreSQL passwords come from libpq's password file (PGPASSFILE, ~/.pgpass) or PGPASSWORD;
// a connection string that holds a password is refused.
std::unique_ptr<Store> OpenStore(const std::string& db, StoreAccess access = StoreAccess::Create);

// $XDG_DATA_HOME/morlind/production.db, else ~/.local/share/morlind/production.db.
std::string DefaultStorePath();

}  // namespace production
