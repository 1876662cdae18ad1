#pragma once

// The device a command works on: the library loaded for the command, the device picked by
// --device. A device is named by the key the library reports for it (a port path such as
// "1-2", which stays with the board while it is attached) or by its place in the library's
// list, from 1 (digits alone; the first by default).

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "platform/device_lock.h"
#include "programming/device_access.h"
#include "programming/device_session.h"

namespace cli {

// "" when `text` can name a device (a place from 1 to 999999, or a device key as
// platform/device_names.h has it), the reason otherwise.
std::string CheckDeviceChoice(const std::string& text);

// How messages and events name a device.
struct DeviceLabel {
    int place = 1;     // its place in the library's list, from 1
    std::string key;   // the library's key for it (its place for a library that reports none)
    std::string name;  // "device 2", "device 1-2": as --device named it

    // {"device": place, "key": key}, the members of every event about the device.
    nlohmann::json Members() const;
};

// The label of the device `session` picked, named `name`.
DeviceLabel LabelOf(const programming::DeviceSession& session, std::string name);

// How a command takes its device's lock: the station it names as the holder ("": the host's
// name) and how long it waits for another holder (--wait-device).
using programming::LockRequest;

// The lock request of a command with these common options.
LockRequest Locking(const Common& common, std::string station = "");

// An opened device, with the library loaded for it alone, and the device's lock, held until the
// library is unloaded.
struct OpenedDevice {
    platform::DeviceLock lock;
    std::unique_ptr<programming::DeviceSession> session;
    DeviceLabel label;
};

// Takes the device's lock (exit 3 while another program holds it, naming that program), then
// loads the library and opens the device `choice` names ("" the first; a device named by its
// place is locked once the library has told its key, before any access). Exit 3 when the
// library lists no device, can't list them, or has none of that place or key; the message names
// the devices attached. The library is unloaded when the session goes. Exit 1 for a choice of
// several devices, which only a gang takes (cli/gang.h).
OpenedDevice OpenDevice(const std::string& choice, const LockRequest& lock);

// "device 2" in messages.
std::string DeviceName(int number);

// The failure of an access whose status is not 0: the device is no longer attached (exit 3), or
// the library refused to do `what` ("read the registers"), with its status (exit 4).
Failure AccessFailure(programming::Status status, const DeviceLabel& device,
                      const std::string& what);

// The failure of an access whose status is not 0: the device is no longer attached (exit 3), or
// the library refused to do `what` ("read the registers"), with its status (exit 4).
Failure AccessFailure(programming::Status status, int device, const std::string& what);

}  // namespace cli
