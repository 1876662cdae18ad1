#pragma once

// What the tool asks of the operating system beyond files: the machine and process, the
// program's own folder, the user's data folder, the command line as UTF-8 and the error texts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// This machine's name; "unknown" when the system gives none.
std::string HostName();

// The running process's id.
std::int64_t ProcessId();

// False only when process `pid` of this machine certainly no longer runs.
bool ProcessMayRun(std::int64_t pid);

// The running program's file, and its folder.
std::filesystem::path ProgramFile();
std::filesystem::path ProgramFolder();

// Where the user's programs keep their data: $XDG_DATA_HOME or ~/.local/share on Linux,
// %LOCALAPPDATA% on Windows.
std::filesystem::path UserDataFolder();

// The program's arguments as UTF-8, argv[0] first. On Windows they are taken from the wide
// command line (argv holds them in the legacy code page, where most names can't be written),
// and standard input and output are switched to binary, so that an image written to standard
// output or read from standard input keeps every byte.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The system's text for an error code of the file calls (errno on Linux, GetLastError() on
// Windows).
std::string SystemErrorText(int code);

}  // namespace platform
