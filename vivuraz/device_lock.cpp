/*
 * Keeps the per-device files in the state folder's "devices" subfolder. DeviceLock holds a flock
 * on <key>.lock so that only one call uses a device at a time. The busy functions create, test and
 * remove an empty <key>.busy file, and the file's existence alone is the signal. A timed call
 * marks its device busy and sleeps in WaitWhileBusy. Another process, once it has changed the
 * state, calls ClearBusyOfRemoved to delete the markers of detached or unplugged devices, and that
 * ends the wait early.
 */
#include "vivuraz/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "vivuraz/device_keys.h"
#include "vivuraz/timing.h"

namespace vivuraz {
namespace {

constexpr const char* kDevicesFolder = "devices";
constexpr std::string_view kBusySuffix = ".busy";
// How often a timed call looks whether its device is still there.
constexpr std::int64_t kLookEveryNs = 5'000'000;

std::filesystem::path DeviceFile(const std::filesystem::path& folder, std::string_view key,
                                 std::string_view suffix) {
    return folder / kDevicesFolder / (std::string(key) + std::string(suffix));
}

}  // namespace

DeviceLock::~DeviceLock() {
    Release();
}

void DeviceLock::Release() {
    if (fd >= 0) {
        ::close(fd);  // closing the only descriptor of the lock file releases the lock
        fd = -1;
    }
    held.clear();
}

bool DeviceLock::Try(const std::filesystem::path& folder, std::string_view key) {
    return Take(folder, key, false);
}

bool DeviceLock::Wait(const std::filesystem::path& folder, std::string_view key) {
    return Take(folder, key, true);
}

bool DeviceLock::Take(const std::filesystem::path& folder, std::string_view key, bool wait) {
    // Releasing first means a failed Take leaves no lock held, not even the one held before.
    Release();
    std::error_code ignored;
    // Errors are ignored here: a folder that can't be made shows up as the open below failing.
    std::filesystem::create_directories(folder / kDevicesFolder, ignored);
    fd = ::open(DeviceFile(folder, key, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    int result;
    // The call is retried on EINTR, because a signal that interrupts a waiting flock would
    // otherwise look like the lock being held elsewhere.
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        Release();
        return false;
    }
    held = key;
    return true;
}

void MarkBusy(const std::filesystem::path& folder, std::string_view key) {
    std::error_code ignored;
    std::filesystem::create_directories(folder / kDevicesFolder, ignored);
    const int fd =
        ::open(DeviceFile(folder, key, kBusySuffix).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
}

bool IsMarkedBusy(const std::filesystem::path& folder, std::string_view key) {
    return ::access(DeviceFile(folder, key, kBusySuffix).c_str(), F_OK) == 0;
}

void ClearBusy(const std::filesystem::path& folder, std::string_view key) {
    ::unlink(DeviceFile(folder, key, kBusySuffix).c_str());
}

void ClearBusyOfRemoved(const std::filesystem::path& folder, const ControllerState& state) {
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder / kDevicesFolder, failure);
    for (; !failure && entries != std::filesystem::directory_iterator();
         entries.increment(failure)) {
        const std::string name = entries->path().filename().string();
        if (!name.ends_with(kBusySuffix)) {
            continue;
        }
        const std::string key = name.substr(0, name.size() - kBusySuffix.size());
        const Device* device = FindDevice(state, key);
        if (device == nullptr || device->writing.unpluggedNs != 0) {
            ClearBusy(folder, key);
        }
    }
}

// Sleeps in slices of at most 5 ms and checks the marker after each one; with 12 ms left it sleeps
// 5, 5, then 2. The last check returns true only when the marker still stands at `end`.
bool WaitWhileBusy(const std::filesystem::path& folder, std::string_view key, std::int64_t end) {
    for (std::int64_t now = MonotonicNs(); now < end; now = MonotonicNs()) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(end - now, kLookEveryNs)));
        if (!IsMarkedBusy(folder, key)) {
            return false;
        }
    }
    return IsMarkedBusy(folder, key);
}

}  // namespace vivuraz
