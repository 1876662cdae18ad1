#include "cli/store_access.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "production/store_module.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The folder of the running program.
fs::path ProgramFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// Beside the program (the build tree), else in the program's private library folder
// (installed: /usr/lib/<multiarch>/morlind).
production::StoreFactory LoadStoreModule() {
    static production::StoreFactory factory = nullptr;
    if (factory != nullptr) {
        return factory;
    }
    const fs::path folder = ProgramFolder();
    std::string reasons;
    for (const fs::path& candidate :
         {folder / production::kStoreModuleFile,
          folder / MORLIND_MODULE_FOLDER / production::kStoreModuleFile}) {
        if (!fs::exists(candidate)) {
            continue;
        }
        // Kept loaded for the whole run: the store's code lives in it.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            reasons += std::string("; ") + ::dlerror();
            continue;
        }
        factory = reinterpret_cast<production::StoreFactory>(
            ::dlsym(module, production::kStoreModuleFactory));
        if (factory != nullptr) {
            return factory;
        }
        reasons += "; " + candidate.string() + " is not the production store module";
    }
    throw Failure(ExitCode::StoreUnusable, std::string("the production store can't be used: ") +
                                               production::kStoreModuleFile + " can't be loaded" +
                                               (reasons.empty() ? " (not installed)" : reasons));
}

}  // namespace

Failure StoreFailure(const production::StoreError& error) {
    switch (error.kind()) {
        case production::StoreErrorKind::MalformedPool:
        case production::StoreErrorKind::MalformedSerial:
        case production::StoreErrorKind::MalformedFilter:
        case production::StoreErrorKind::UnknownPool:
        case production::StoreErrorKind::PoolExists:
        case production::StoreErrorKind::PoolsOverlap:
            return Failure(ExitCode::InputRefused, error.what());
        default:
            break;
    }
    return Failure(ExitCode::StoreUnusable, error.what());
}

std::unique_ptr<production::Store> OpenProductionStore(const std::string& db,
                                                       production::StoreAccess access) {
    const production::StoreFactory factory = LoadStoreModule();
    return WithStore([&] { return std::unique_ptr<production::Store>(factory(db, access)); });
}

}  // namespace cli
