/*
 * Decides which folder holds the simulator's state. A process-wide override, guarded by a mutex,
 * comes first. Otherwise environment variables are read on every call, wide ones on Windows and
 * narrow ones elsewhere.
 */
#include "vivuraz/state_folder.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace vivuraz {
namespace {

std::mutex overrideMutex;
// Holds nothing while no override is set; SetStateFolderOverride sets or clears it.
std::optional<std::filesystem::path> folderOverride;

#ifdef _WIN32
// Windows: the variables are read wide, so that a folder named in any script is found whatever
// the code page.
std::optional<std::filesystem::path> WideVariable(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    if (value == nullptr || *value == L'\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> FolderFromEnvironment() {
    if (auto dir = WideVariable(L"VIVURAZ_SIM_DIR")) {
        return dir;
    }
    // LOCALAPPDATA must be absolute, while VIVURAZ_SIM_DIR is used as given.
    if (auto local = WideVariable(L"LOCALAPPDATA"); local && local->is_absolute()) {
        return *local / "vivuraz-sim";
    }
    return std::nullopt;
}
#else
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> FolderFromEnvironment() {
    if (auto dir = Variable("VIVURAZ_SIM_DIR")) {
        return std::filesystem::path(*dir);
    }
    if (auto xdg = Variable("XDG_STATE_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        return std::filesystem::path(*xdg) / "vivuraz-sim";
    }
    // HOME is used as given, without the absolute-path check that XDG_STATE_HOME gets.
    if (auto home = Variable("HOME")) {
        return std::filesystem::path(*home) / ".local" / "state" / "vivuraz-sim";
    }
    return std::nullopt;
}
#endif

}  // namespace

std::optional<std::filesystem::path> StateFolderPath() {
    {
        std::lock_guard lock(overrideMutex);
        if (folderOverride) {
            return folderOverride;
        }
    }
    // The environment is read after the lock is released, so only the override is guarded.
    return FolderFromEnvironment();
}

void SetStateFolderOverride(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(overrideMutex);
    folderOverride = std::move(folder);
}

}  // namespace vivuraz
