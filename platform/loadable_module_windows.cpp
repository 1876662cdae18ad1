// Windows: a module loaded by its full path, and the DLLs it needs from its own folder and the
// system folder only.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/loadable_module.h"
#include "platform/path.h"
#include "platform/system.h"

namespace platform {

std::string LoadableModuleFile(std::string_view base) {
    return std::string(base) + ".dll";
}

void* LoadModuleFunction(const std::filesystem::path& path, const char* name, std::string& reason) {
    HMODULE module = ::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        reason = Utf8FromPath(path) + ": " + SystemErrorText(static_cast<int>(::GetLastError()));
        return nullptr;
    }
    FARPROC function = ::GetProcAddress(module, name);
    if (function == nullptr) {
        reason = Utf8FromPath(path) + " has no function " + name;
        return nullptr;
    }
    return reinterpret_cast<void*>(function);
}

}  // namespace platform
