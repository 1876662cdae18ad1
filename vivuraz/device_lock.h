#pragma once

// What a device's calls share while one of them takes time (timing.h), in the state folder's
// subfolder "devices":
//   <key>.lock  the device's lock (flock), held by the call that uses the device: a device
//               serves one call at a time, as a real one does, while the state folder's lock
//               is held only for the moments a call reads or stores the state
//   <key>.busy  there while a timed call runs on the device; removed when the device is
//               unplugged, which tells the call to end at once
// The locks die with their process; a busy marker left by one is removed with its device.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vivuraz/controller_state.h"

namespace vivuraz {

class DeviceLock {
  public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the device's lock when it is free (Wait: when it becomes free). False when it is
    // held elsewhere, or when the lock file can't be made; the lock held before is let go.
    bool Try(const std::filesystem::path& folder, std::string_view key);
    bool Wait(const std::filesystem::path& folder, std::string_view key);

    bool Holds(std::string_view key) const { return fd >= 0 && key == held; }
    void Release();

  private:
    bool Take(const std::filesystem::path& folder, std::string_view key, bool wait);

    int fd = -1;
    std::string held;
};

void MarkBusy(const std::filesystem::path& folder, std::string_view key);
bool IsMarkedBusy(const std::filesystem::path& folder, std::string_view key);
void ClearBusy(const std::filesystem::path& folder, std::string_view key);

// Removes the busy markers of devices that are no longer attached, or whose timed write was
// cut short by an unplug: their calls end.
void ClearBusyOfRemoved(const std::filesystem::path& folder, const ControllerState& state);

// Waits until `end` (MonotonicNs) while the device stays marked busy; false when the mark
// went first.
bool WaitWhileBusy(const std::filesystem::path& folder, std::string_view key, std::int64_t end);

}  // namespace vivuraz
