#pragma once

// The one error type of the production store. Its message names the store (a file path, or the
// PostgreSQL host, port and database; never a password) and what is wrong; its kind lets a front
// end choose an exit code without reading the text.

#include <stdexcept>
#include <string>

namespace production {

enum class StoreErrorKind {
    Unusable,         // the store cannot be opened or reached, or a statement failed
    Exhausted,        // the pool has handed out its last serial
    NewerSchema,      // the store was written by a newer program
    MalformedPool,    // a pool definition breaks a rule
    MalformedSerial,  // a kept serial is not a serial, or not one the pool has handed out
    MalformedFilter,  // a log filter's time is not a UTC time
    UnknownPool,      // no pool of that name
    PoolExists,       // a pool of that name exists already
    UnknownUnit,      // no unit of that id
    UnitFinished,     // the unit has its outcome already
    NoStore,          // the store was never created (a reading or writing command, not pool create)
    PoolsOverlap,     // a new pool would hand out a serial another pool or a unit has
    DuplicateSerial,  // a new unit's serial is one another new unit has already
};

// The kinds that refuse what was asked (a pool, a serial, a filter that breaks a rule, a name
// unknown or taken), as against a store that can't be used or has nothing left to give.
inline bool IsRefusal(StoreErrorKind kind) {
    switch (kind) {
        case StoreErrorKind::MalformedPool:
        case StoreErrorKind::MalformedSerial:
        case StoreErrorKind::MalformedFilter:
        case StoreErrorKind::UnknownPool:
        case StoreErrorKind::PoolExists:
        case StoreErrorKind::PoolsOverlap:
            return true;
        default:
            break;
    }
    return false;
}

class StoreError : public std::runtime_error {
  public:
    StoreError(StoreErrorKind kind, const std::string& message)
        : std::runtime_error(message), errorKind(kind) {}

    StoreErrorKind kind() const { return errorKind; }

  private:
    StoreErrorKind errorKind;
};

}  // namespace production
