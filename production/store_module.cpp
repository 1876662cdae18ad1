// The one function the production store module exports (store_module.h).

#include "production/store_module.h"

#ifdef _WIN32
#define MORLIND_EXPORTED __declspec(dllexport)
#else
#define MORLIND_EXPORTED __attribute__((visibility("default")))
#endif

extern "C" MORLIND_EXPORTED production::Store* morlind_production_open_store(
    const std::string& db, production::StoreAccess access) {
    return production::OpenStore(db, access).release();
}
