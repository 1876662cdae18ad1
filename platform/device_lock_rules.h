#pragma once

// What the device lock means the same on every system: the holder's line, the busy message and
// the timing of a wait. Each system's lock file code (device_lock.cpp, device_lock_windows.cpp)
// uses these.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/problem.h"

namespace platform::device_lock {

using Clock = std::chrono::steady_clock;

// How often a program waiting for a device looks again: short beside a unit's seconds, and a
// look is one system call.
inline constexpr std::chrono::milliseconds kPollInterval{20};

// The station as a lock file gives it, in the station id's characters only: the file is read
// back into a terminal line.
std::string CleanStation(std::string_view text);

// How much of a lock file a reader looks at: a holder line is far shorter.
inline constexpr std::size_t kHolderReadSize = 128;

// The holder line without its newline, from the first bytes of a lock file; "" while the holder
// has not written it yet.
std::string HolderText(std::string_view fileStart);

// The line a holder writes into its lock file: "PID STATION\n".
std::string HolderLine(unsigned long pid, std::string_view station, std::string_view hostName);

// "device KEY is busy (held by PID on STATION)"; `readHolder` gives the lock file's first line,
// "" while the holder has not written it yet, and is asked again for a short while.
std::string BusyText(std::string_view key, const std::function<std::string()>& readHolder);

// The lock file of device `key` in DeviceLockFolder(); a key that is no device key is refused
// (InputRefused), as is a folder that can't be made.
Result<std::filesystem::path> LockFileOf(std::string_view key);

}  // namespace platform::device_lock
