#pragma once

// Why a production unit did not pass, as a kind each front end maps to its own codes, with the
// words that say it (they name the device or the serial, and go into the unit's row).

#include <string>

namespace production {

enum class UnitFaultKind {
    InputRefused,   // the unit's table can't be built, the board is a unit already, a store refusal
    NoDevice,       // the board can't be read or is gone
    LibraryFailed,  // the library refused a write
    Differs,        // a write read back differs
    NotVerified,    // a write can't be read back to verify it
    StoreUnusable,  // the production store can't be used, or the pool is exhausted
    Interrupted,    // the station was stopped at once during the unit
};

struct UnitFault {
    UnitFaultKind kind = UnitFaultKind::InputRefused;
    std::string message;
};

}  // namespace production
