#pragma once

// One program per device at a time: an exclusive lock per device key, taken before a program
// opens the device and held until it is done with it. Two programs given the same device would
// otherwise interleave their writes on one board.
//
// The lock is a file per key, "device-KEY.lock", in $XDG_RUNTIME_DIR/morlind (else
// /tmp/morlind-UID, made private to the user), locked with flock(2): the kernel lets the lock go
// when its process ends, however it ends, so a crashed program never leaves a device locked.
// The file stays; while it is locked it holds the holder's process id and station, so that the
// program that finds it busy can say who holds it.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/device_names.h"
#include "platform/problem.h"

namespace platform {

class DeviceLock {
  public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    bool Held() const { return fd >= 0; }
    const std::string& Key() const { return key; }

    // Lets the device go (as the lock's end does).
    void Release();

  private:
    friend Result<DeviceLock> LockDevice(std::string_view, std::string_view,
                                         std::chrono::milliseconds);
    DeviceLock(int fd, std::string key) : fd(fd), key(std::move(key)) {}

    int fd = -1;
    std::string key;
};

// The folder of the lock files; made (private to the user) when missing. A problem when it can't
// be made or when the fallback folder in /tmp is not the user's own private folder.
Result<std::filesystem::path> DeviceLockFolder();

// Takes the lock of the device `key` for this process, naming `station` (empty: the host's name)
// as its holder; waits
// up to `wait` for a holder to let it go. A problem of kind DeviceBusy, "device KEY is busy (held
// by PID on STATION)", when it is still held then; InputRefused for a key that can't name a
// device; OutputFailed when the lock file can't be made.
Result<DeviceLock> LockDevice(std::string_view key, std::string_view station,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace platform
