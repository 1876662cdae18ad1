/*
 * Linux answers to what system.h declares, each a thin POSIX or C library call. ProgramFolder
 * builds on ProgramFile and UserDataFolder on HomeFolder, while the arguments pass through as the
 * bytes argv already holds.
 */
#include "platform/system.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::filesystem::path HomeFolder() {
    // An unset or empty HOME falls through to the password database, and a user without an entry
    // there falls through to the current folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

}  // namespace

std::string HostName() {
    std::array<char, 256> name{};
    // Passing one less than the buffer keeps the zeroed last byte as a terminator even when the
    // name is cut short.
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "unknown";
    }
    return name.data();
}

std::int64_t ProcessId() {
    return ::getpid();
}

bool ProcessMayRun(std::int64_t pid) {
    // EPERM: the process runs, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::filesystem::path ProgramFile() {
    std::error_code error;
    // On failure the error is swallowed and the path is empty, so ProgramFolder is empty too.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path ProgramFolder() {
    return ProgramFile().parent_path();
}

std::filesystem::path UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An XDG base folder must be absolute; anything else is ignored.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return dataHome;
    }
    return HomeFolder() / ".local/share";
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string SystemErrorText(int code) {
    return std::strerror(code);
}

}  // namespace platform
