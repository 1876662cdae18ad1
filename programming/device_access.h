#pragma once

// Which device an operation works on, and the lock that keeps every other program off it while
// the operation runs: one policy for the desktop, the command line, the station and the gang.
// A device is named by the key the library reports for it (platform/device_names.h) or by its
// place in the library's list, from 1.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_table.h"
#include "platform/device_lock.h"
#include "platform/problem.h"
#include "programming/device_session.h"

namespace programming {

// How an operation takes its device's lock: the station it names as the holder ("": the
// host's name) and how long it waits for another holder to let the device go.
struct LockRequest {
    std::string station;
    std::chrono::milliseconds wait{0};
};

// Where a device stands in the library's list.
struct DevicePlace {
    int place = 1;    // from 1
    std::string key;  // the library's key for it (its place for a library that reports none)
};

// The place and key of the device `session` picked.
DevicePlace PlaceOf(const DeviceSession& session);

// Whether `choice` names a device by its place ("": the first; digits alone), not by its key.
bool ChoosesByPlace(std::string_view choice);

// A device opened for one operation under its lock. The members go in reverse order: the
// library is unloaded before the lock is let go.
struct LockedDevice {
    platform::DeviceLock lock;
    std::unique_ptr<DeviceSession> session;
    DevicePlace place;
};

// Loads the library and opens the device `choice` names, under its lock. A device named by its
// key is locked before the library is loaded, so that a program that finds it busy never calls
// the library; one named by its place is locked as soon as the library has told its key, before
// any access. Problems: DeviceBusy naming the holder (after waiting as `lock` says); NoDevice as
// DeviceSession::OpenNumbered and OpenKeyed tell it; InputRefused for a key that can't name a
// device; OutputFailed when the lock file can't be made.
platform::Result<LockedDevice> OpenLockedDevice(std::string_view choice, const LockRequest& lock,
                                                UnloadPolicy policy = UnloadPolicy::UnloadAtEnd);

// Takes the lock of device `key` as `request` says, for a caller that holds it across several
// openings (a station named for a port keeps it for its whole run). Problems as LockDevice's.
platform::Result<platform::DeviceLock> TakeDeviceLock(std::string_view key,
                                                      const LockRequest& request);

// Opens, on a session the caller keeps, the device whose lock it holds (a station keeps its
// library loaded and a board's lock across the board's units). Its place; or a NoDevice
// problem as DeviceSession::OpenKeyed tells it.
platform::Result<DevicePlace> OpenHeldDevice(DeviceSession& session,
                                             const platform::DeviceLock& held);

// Takes the lock of device `key` without waiting: the lock, or nothing while another program
// holds it. A problem when the lock can't be taken for another reason.
platform::Result<std::optional<platform::DeviceLock>> TryLockDevice(std::string_view key,
                                                                    std::string_view station);

// The devices the library lists now: its status, and their keys in its order (none when the
// status is not 0).
struct AttachedDevices {
    Status status = 0;
    std::vector<std::string> keys;

    bool Lists(std::string_view key) const;
};

// Through a library loaded for the look alone, or through `session`, which keeps its own.
AttachedDevices ListAttachedDevices();
AttachedDevices ListAttachedDevices(DeviceSession& session);

// One device the library lists, with its configuration EEPROM read under its lock unless
// another program holds it: a read would come between that program's calls.
struct ListedDevice {
    DevicePlace place;
    device::DeviceReference reference = 0;
    std::optional<std::string> busy;  // "device KEY is busy (held by ...)": not read
    ReadResult<config::ConfigTable> config;
};

struct DeviceListing {
    Status status = 0;  // the library's; no devices when it is not 0
    std::vector<ListedDevice> devices;
};

// Every device attached, in the library's order. A problem when a device's lock can't be taken
// for another reason than another holder.
platform::Result<DeviceListing> ListDevices();

}  // namespace programming
