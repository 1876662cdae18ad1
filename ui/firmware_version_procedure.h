#pragma once

// "Show FW Version": reads the six firmware version bytes of the first device and shows them as
// lower-case hexadecimal bytes.

#include <string>

#include "platform/prompts.h"
#include "programming/device_session.h"

namespace ui {

// "01 ab 00 ff 10 7f": as every front end shows the version.
using programming::FormatFirmwareVersion;

// Loads the library, opens the first device, reads and shows one box, and unloads the library
// after every outcome. An exception on the way is dropped without a box.
void RunShowFwVersion(platform::Prompts& prompts);

}  // namespace ui
