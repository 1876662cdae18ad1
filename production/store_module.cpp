// The one function the production store module exports (store_module.h).

#include "production/store_module.h"

extern "C" __attribute__((visibility("default"))) production::Store* morlind_production_open_store(
    const std::string& db, production::StoreAccess access) {
    return production::OpenStore(db, access).release();
}
