#pragma once

// The production store as morlind-cli uses it: opened from --db, its errors as exit codes.

#include <functional>
#include <memory>
#include <string>

#include "cli/exit_code.h"
#include "production/store.h"

namespace cli {

// Opens the store that --db names ("" the default SQLite file) for a command's access.
std::unique_ptr<production::Store> OpenProductionStore(const std::string& db,
                                                       production::StoreAccess access);

// A store error as the failure it ends a command with: exit 8 when the store can't be used, is
// not there, or the pool is exhausted, exit 2 when what was asked of it is refused (a malformed
// pool, list or serial, a pool unknown, taken or overlapping another).
Failure StoreFailure(const production::StoreError& error);

// Runs `action`, turning a store error into its failure.
template <typename Action>
auto WithStore(Action action) -> decltype(action()) {
    try {
        return action();
    } catch (const production::StoreError& error) {
        throw StoreFailure(error);
    }
}

}  // namespace cli
