#pragma once

// The device a command works on: the library loaded for the command, the device picked by
// --device (1: the first the library lists).

#include <memory>
#include <string>

#include "cli/exit_code.h"
#include "programming/device_session.h"

namespace cli {

// Loads the library and opens device `number` (from 1); exit 3 when the library lists no device,
// can't list them, or has no device of that number. The library is unloaded when the session
// goes.
std::unique_ptr<programming::DeviceSession> OpenDevice(int number);

// "device 2" in messages.
std::string DeviceName(int number);

// The failure of an access whose status is not 0: the device is no longer attached (exit 3), or
// the library refused to do `what` ("read the registers"), with its status (exit 4).
Failure AccessFailure(programming::Status status, int device, const std::string& what);

}  // namespace cli
