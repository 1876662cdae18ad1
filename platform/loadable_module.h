#pragma once

// A library loaded while the program runs (dlopen, LoadLibraryExW), kept for the rest of the run.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The file name of the loadable module `base`: libBASE.so on Linux, BASE.dll on Windows.
std::string LoadableModuleFile(std::string_view base);

// Loads the module at `path` (by that path alone: no search) and returns the address of its
// exported function `name`. Null with `reason` set when the module can't be loaded or lacks
// the function. A loaded module is never unloaded.
void* LoadModuleFunction(const std::filesystem::path& path, const char* name, std::string& reason);

}  // namespace platform
