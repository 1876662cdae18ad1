#pragma once

// The device a command works on: the library loaded for the command, the device picked by
// --device (1: the first the library lists).

#include <memory>
#include <string>

#include "programming/device_session.h"

namespace cli {

// Loads the library and opens device `number` (from 1); exit 3 when the library lists no device,
// can't list them, or has no device of that number. The library is unloaded when the session
// goes.
std::unique_ptr<programming::DeviceSession> OpenDevice(int number);

// "device 2" in messages.
std::string DeviceName(int number);

}  // namespace cli
