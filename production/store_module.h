#pragma once

// The production store as a module that a program loads only when it needs a store: SQLite,
// libpq and what libpq brings (TLS, Kerberos, LDAP) then cost nothing to the runs that never
// touch a store, which a script starts once per unit.
//
// The module exports one function, kStoreModuleFactory, of type StoreFactory: OpenStore.

#include <string>

#include "production/store.h"

namespace production {

// The module's name: libmorlind-production.so, or morlind-production.dll on Windows
// (platform::LoadableModuleFile).
inline constexpr const char* kStoreModuleName = "morlind-production";
inline constexpr const char* kStoreModuleFactory = "morlind_production_open_store";

// Opens the store `db` names as OpenStore does; the caller owns the store (delete it while the
// module stays loaded). Failures are thrown as StoreError.
using StoreFactory = Store* (*)(const std::string& db, StoreAccess access);

}  // namespace production
