/*
 * Names, checks and opens the device a command works on, and builds the label that messages and
 * events use for it. OpenDevice refuses a choice of several devices, gets the lock and the session
 * from programming::OpenLockedDevice, and names the device as --device gave it. Locking turns the
 * common options into a lock request, and AccessFailure turns a failed access status into a
 * Failure.
 */
#include "cli/device_open.h"

#include "cli/gang_keys.h"
#include "cli/problem_text.h"
#include "programming/write_fault.h"

namespace cli {

std::string DeviceName(int number) {
    return "device " + std::to_string(number);
}

std::string CheckDeviceChoice(const std::string& text) {
    if (!text.empty() && programming::ChoosesByPlace(text)) {
        // The length test comes first so that stoi never sees more than six digits and cannot
        // overflow: "0" and "1000000" are refused, "12" passes.
        return text.size() <= 6 && std::stoi(text) >= 1
                   ? ""
                   : "a device's place is a number from 1 to 999999";
    }
    // Text that is not a place must be a valid key; an empty choice is checked here as a key.
    return platform::ValidDeviceKey(text)
               ? ""
               : "a device is named by its place, from 1, or by its key: 1 to 15 letters, "
                 "digits, '.', '_' or '-' (see `morlind-cli devices`)";
}

nlohmann::json DeviceLabel::Members() const {
    return {{"device", place}, {"key", key}};
}

DeviceLabel LabelOf(const programming::DeviceSession& session, std::string name) {
    programming::DevicePlace place = programming::PlaceOf(session);
    return DeviceLabel{place.place, std::move(place.key), std::move(name)};
}

Failure AccessFailure(programming::Status status, const DeviceLabel& device,
                      const std::string& what) {
    return FailureOf(programming::AccessProblem(status, device.name, what));
}

LockRequest Locking(const Common& common, std::string station) {
    // --wait-device seconds become whole milliseconds, truncated: 1.5 gives 1500 and 0.0004 gives
    // 0.
    const auto wait = std::chrono::duration<double>(common.waitDevice);
    return {std::move(station), std::chrono::duration_cast<std::chrono::milliseconds>(wait)};
}

OpenedDevice OpenDevice(const std::string& choice, const LockRequest& lock) {
    // A gang choice is refused before any lock is taken or library loaded.
    if (IsGangChoice(choice)) {
        throw Failure(ExitCode::Usage,
                      "--device " + choice +
                          ": several devices work with write, verify, read config and station");
    }
    platform::Result<programming::LockedDevice> opened =
        programming::OpenLockedDevice(choice, lock);
    if (!opened) {
        throw FailureOf(opened.error());
    }
    DeviceLabel label{opened->place.place, opened->place.key,
                      "device " + (choice.empty() ? "1" : choice)};
    return OpenedDevice{std::move(opened->lock), std::move(opened->session), std::move(label)};
}

}  // namespace cli
