/*
 * Builds the lock file path from a checked device key, the holder line each system's lock code
 * writes, and the busy message built from what it reads back. HolderLine writes "PID STATION\n",
 * HolderText cuts the file's start at the first newline, and BusyText splits that line at its
 * first blank. CleanStation is applied both when writing and when reading. The DeviceLock
 * destructor and moves are shared by both systems and release through each system's own Release.
 */
#include "platform/device_lock_rules.h"

#include <algorithm>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/device_lock.h"

namespace platform {
namespace device_lock {
namespace {

// The holder writes who it is right after it takes the lock; a reader that finds the file empty
// gives it this long.
constexpr std::chrono::milliseconds kHolderWriteGrace{200};

}  // namespace

std::string CleanStation(std::string_view text) {
    // Cut to 64 characters first, then each character outside the name set is masked: "bench 2"
    // becomes "bench?2".
    std::string station(text.substr(0, kMaxStationIdLength));
    std::replace_if(
        station.begin(), station.end(), [](char c) { return !IsNameCharacter(c); }, '?');
    return station;
}

Result<std::filesystem::path> LockFileOf(std::string_view key) {
    if (!ValidDeviceKey(key)) {
        return Fail(ProblemKind::InputRefused,
                    "a device key is 1 to 15 letters, digits, '.', '_' or '-', starting with a "
                    "letter or a digit");
    }
    const auto folder = DeviceLockFolder();
    if (!folder) {
        return tl::unexpected(folder.error());
    }
    // The key is checked before use, so it can't carry a separator or "..": key "A1" gives
    // FOLDER/device-A1.lock.
    return *folder / fmt::format("device-{}.lock", key);
}

std::string HolderText(std::string_view fileStart) {
    return std::string(fileStart.substr(0, fileStart.find('\n')));
}

std::string HolderLine(unsigned long pid, std::string_view station, std::string_view hostName) {
    return fmt::format("{} {}\n", pid, CleanStation(station.empty() ? hostName : station));
}

std::string BusyText(std::string_view key, const std::function<std::string()>& readHolder) {
    std::string holder = readHolder();
    // While the line is empty it is read again every 20 ms, for up to 200 ms in all.
    for (const auto end = Clock::now() + kHolderWriteGrace; holder.empty() && Clock::now() < end;
         holder = readHolder()) {
        std::this_thread::sleep_for(kPollInterval);
    }
    // "1234 bench-2" gives holder "1234" on "bench-2"; the station part is cleaned, so later
    // blanks show as '?'. A line with no blank, empty or a lone PID, gives the message without a
    // holder.
    const auto blank = holder.find(' ');
    if (blank == std::string::npos) {
        return fmt::format("device {} is busy (held by another program)", key);
    }
    return fmt::format("device {} is busy (held by {} on {})", key,
                       CleanStation(std::string_view(holder).substr(0, blank)),
                       CleanStation(std::string_view(holder).substr(blank + 1)));
}

}  // namespace device_lock

DeviceLock::~DeviceLock() {
    Release();
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : fd(std::exchange(other.fd, -1)), key(std::move(other.key)) {}

// The self-check keeps a self-move from releasing its own lock. Otherwise this object's lock goes
// first, and other is left with -1 so its destructor releases nothing.
DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd = std::exchange(other.fd, -1);
        key = std::move(other.key);
    }
    return *this;
}

}  // namespace platform
