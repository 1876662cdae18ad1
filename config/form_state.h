#pragma once

// The main dialog's decoded field values: a configuration value, which Load and the form commit
// set and from which the dialog fills its controls. (The flags that couple the form commit to
// the downloads are the dialog's own: ui/download_flags.h.)

#include <cstdint>

#include "config/configuration.h"

namespace config {

// The vendor ID the form starts with: no maker is assigned it in the public USB ID list, so a
// device configured with the defaults never claims to be another maker's product.
inline constexpr std::uint16_t kStartupVendorId = 0xE1D0;
inline constexpr std::uint16_t kStartupProductId = 0x55AA;
inline constexpr std::uint16_t kStartupDeviceRevision = 0x0100;
inline constexpr const char* kStartupSerialText = "0123456789ABCDEF";
inline constexpr const char* kStartupManufacturerText = "Brelcom";
inline constexpr const char* kStartupProductText = "BR4870";

using FormState = Configuration;

// The values the dialog starts with: the start-up texts and numbers, English, Super and Self.
FormState StartupFormState();

}  // namespace config
