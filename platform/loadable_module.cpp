/*
 * Linux loading of a module by its path through dlopen, and lookup of one exported function in it;
 * the handle is kept open.
 */
#include <dlfcn.h>

#include "platform/loadable_module.h"

namespace platform {

std::string LoadableModuleFile(std::string_view base) {
    return "lib" + std::string(base) + ".so";
}

void* LoadModuleFunction(const std::filesystem::path& path, const char* name, std::string& reason) {
    // RTLD_NOW binds every symbol at once, so a missing dependency fails this call rather than a
    // later call into the module.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        reason = ::dlerror();
        return nullptr;
    }
    void* function = ::dlsym(module, name);
    if (function == nullptr) {
        reason = path.string() + " has no function " + name;
    }
    return function;
}

}  // namespace platform
