/*
 * Loads the production store's module and opens stores through its factory, turning store errors
 * into the command's exit codes. The factory is cached in a function-local static after the first
 * successful load. A failed load leaves it null, so a later call searches again.
 * OpenProductionStore runs the factory inside WithStore, so a StoreError thrown while opening
 * becomes a Failure.
 */
#include "cli/store_access.h"

#include <filesystem>
#include <system_error>

#include "platform/loadable_module.h"
#include "platform/system.h"
#include "production/store_module.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Beside the program (the build tree, the Windows zip), else in the program's private library
// folder (installed: /usr/lib/<multiarch>/morlind).
production::StoreFactory LoadStoreModule() {
    static production::StoreFactory factory = nullptr;
    if (factory != nullptr) {
        return factory;
    }
    const fs::path folder = platform::ProgramFolder();
    const std::string file = platform::LoadableModuleFile(production::kStoreModuleName);
    std::string reasons;
    // The folder of the program itself is tried first, then the module folder beneath it.
    for (const fs::path& candidate : {folder / file, folder / MORLIND_MODULE_FOLDER / file}) {
        std::error_code error;
        // A candidate that doesn't exist is skipped without a reason; only a file that is there
        // but won't load adds one.
        if (!fs::exists(candidate, error)) {
            continue;
        }
        // Kept loaded for the whole run: the store's code lives in it.
        std::string reason;
        factory = reinterpret_cast<production::StoreFactory>(
            platform::LoadModuleFunction(candidate, production::kStoreModuleFactory, reason));
        if (factory != nullptr) {
            return factory;
        }
        reasons += "; " + reason;
    }
    // If neither candidate exists, reasons stays empty and the message ends "(not installed)".
    // Otherwise each load failure follows, prefixed with "; ".
    throw Failure(ExitCode::StoreUnusable, "the production store can't be used: " + file +
                                               " can't be loaded" +
                                               (reasons.empty() ? " (not installed)" : reasons));
}

}  // namespace

Failure StoreFailure(const production::StoreError& error) {
    // Refusal kinds map to InputRefused and every other kind to StoreUnusable.
    return Failure(
        production::IsRefusal(error.kind()) ? ExitCode::InputRefused : ExitCode::StoreUnusable,
        error.what());
}

std::unique_ptr<production::Store> OpenProductionStore(const std::string& db,
                                                       production::StoreAccess access) {
    const production::StoreFactory factory = LoadStoreModule();
    return WithStore([&] { return std::unique_ptr<production::Store>(factory(db, access)); });
}

}  // namespace cli
