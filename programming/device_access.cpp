/*
 * Picks the device an operation works on, takes its lock, and lists what is attached.
 * OpenLockedDevice locks a key-named device before any library call. A place-named device is
 * locked only once its session has reported the key. PlaceOf then turns the session's pick back
 * into a place counted from 1. ListDevices reads each device's configuration only while holding
 * its lock, and turns a busy holder into a note rather than a failure.
 */
#include "programming/device_access.h"

#include <algorithm>
#include <charconv>

namespace programming {
namespace {

bool Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The place `choice` names: 1 for ""; 0, which names no device, for a number out of range.
int PlaceNamed(std::string_view choice) {
    if (choice.empty()) {
        return 1;
    }
    int place = 0;
    // ChoosesByPlace has already allowed only digits here, so the only failure is overflow. For
    // example, "3" gives 3, while "99999999999" gives 0, which OpenNumbered treats as no device.
    if (std::from_chars(choice.data(), choice.data() + choice.size(), place).ec != std::errc{}) {
        return 0;
    }
    return place;
}

AttachedDevices KeysOf(const device::OpenedDevices& found) {
    AttachedDevices attached{found.status, {}};
    for (const device::Device& device : found.devices) {
        attached.keys.push_back(device.Key());
    }
    return attached;
}

}  // namespace

DevicePlace PlaceOf(const DeviceSession& session) {
    const std::vector<device::Device>& found = session.Found().devices;
    const std::string& key = session.Current().Key();
    // The key is looked up in the list the session last opened, so the place is the index plus
    // one; the second device listed gives place 2.
    const auto at = std::find_if(found.begin(), found.end(),
                                 [&](const device::Device& d) { return d.Key() == key; });
    return DevicePlace{static_cast<int>(at - found.begin()) + 1, key};
}

bool ChoosesByPlace(std::string_view choice) {
    return choice.empty() || Digits(choice);
}

platform::Result<LockedDevice> OpenLockedDevice(std::string_view choice, const LockRequest& lock,
                                                UnloadPolicy policy) {
    LockedDevice opened;
    const bool byPlace = ChoosesByPlace(choice);
    // A key is known without the library, so its lock comes first; a place needs the library's
    // list to learn the key.
    if (!byPlace) {
        auto locked = TakeDeviceLock(choice, lock);
        if (!locked) {
            return tl::unexpected(locked.error());
        }
        opened.lock = std::move(*locked);
    }
    opened.session = std::make_unique<DeviceSession>(policy);
    const platform::Result<void> done = byPlace ? opened.session->OpenNumbered(PlaceNamed(choice))
                                                : opened.session->OpenKeyed(choice);
    if (!done) {
        return tl::unexpected(done.error());
    }
    if (byPlace) {
        // Taken right after the open and before any read or write; on failure the returned error
        // drops `opened`, and its session with it.
        auto locked = TakeDeviceLock(opened.session->Current().Key(), lock);
        if (!locked) {
            return tl::unexpected(locked.error());
        }
        opened.lock = std::move(*locked);
    }
    opened.place = PlaceOf(*opened.session);
    return opened;
}

platform::Result<platform::DeviceLock> TakeDeviceLock(std::string_view key,
                                                      const LockRequest& request) {
    return platform::LockDevice(key, request.station, request.wait);
}

platform::Result<DevicePlace> OpenHeldDevice(DeviceSession& session,
                                             const platform::DeviceLock& held) {
    const platform::Result<void> done = session.OpenKeyed(held.Key());
    if (!done) {
        return tl::unexpected(done.error());
    }
    return PlaceOf(session);
}

platform::Result<std::optional<platform::DeviceLock>> TryLockDevice(std::string_view key,
                                                                    std::string_view station) {
    auto lock = platform::LockDevice(key, station);
    if (lock) {
        return std::optional<platform::DeviceLock>(std::move(*lock));
    }
    // Busy is not an error here: the caller gets an empty optional and may try again later, while
    // every other problem kind is passed on.
    if (lock.error().kind == platform::ProblemKind::DeviceBusy) {
        return std::optional<platform::DeviceLock>();
    }
    return tl::unexpected(lock.error());
}

bool AttachedDevices::Lists(std::string_view key) const {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

AttachedDevices ListAttachedDevices() {
    // The library lives only for this call and goes away with `library` when it returns.
    device::LibrarySession library(UnloadPolicy::UnloadAtEnd);
    return KeysOf(library.OpenDevices());
}

AttachedDevices ListAttachedDevices(DeviceSession& session) {
    session.Open();
    return KeysOf(session.Found());
}

platform::Result<DeviceListing> ListDevices() {
    DeviceSession session(UnloadPolicy::UnloadAtEnd);
    session.Open();
    DeviceListing listing{session.Found().status, {}};
    for (std::size_t index = 0; index < session.Found().devices.size(); ++index) {
        session.Select(index);
        ListedDevice listed{PlaceOf(session), session.Current().Reference(), std::nullopt, {}};
        // The lock lives only for this loop pass, so it is released as soon as this device's read
        // is done.
        auto lock = platform::LockDevice(listed.place.key, "");
        if (lock) {
            listed.config = session.ReadConfig();
        } else if (lock.error().kind == platform::ProblemKind::DeviceBusy) {
            listed.busy = lock.error().detail;
        } else {
            // Any other lock problem ends the whole listing, and the devices already gathered are
            // not returned.
            return tl::unexpected(lock.error());
        }
        listing.devices.push_back(std::move(listed));
    }
    return listing;
}

}  // namespace programming
