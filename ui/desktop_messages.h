#pragma once

// The texts and captions of the boxes that the desktop procedures show. The texts that end in
// " (%d)" go to the application box with the library's status code filled in.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/problem.h"

namespace ui::messages {

inline constexpr std::string_view kErrorCaption = "Error";
inline constexpr std::string_view kInformationCaption = "Information";

// Downloads.
inline constexpr std::string_view kCantLoadConfiguration = "Can't load the configuration !";
inline constexpr std::string_view kCantOpenBinFile = "Can't open the bin file !";
inline constexpr std::string_view kBinFileCantBeRead = "The bin file can't be readed !";
inline constexpr std::string_view kCantLoadFirmware = "Can't load the firmware !";
inline constexpr std::string_view kMemoryCantBeAllocated = "Memory can't be allocated !";
inline constexpr std::string_view kBinFileTooLarge =
    "The bin file is too large ! (At most 65535 bytes)";
inline constexpr std::string_view kDeviceNotFound = "Device not found !";
inline constexpr std::string_view kFinishConfiguration = "Finish Downloading Configuration !";
inline constexpr std::string_view kFinishConfigurationTable =
    "Finish Downloading Configuration Table !";
inline constexpr std::string_view kConfigurationFailed =
    "Downloading Configuration is Failed ! (%d)";
inline constexpr std::string_view kFinishFirmware = "Finish Downloading Firmware !";
inline constexpr std::string_view kFirmwareFailed = "Downloading Firmware is Failed ! (%d)";
// A write the library reported as done, whose bytes read back differ from those written; %d is
// the first differing offset.
inline constexpr std::string_view kConfigurationVerifyFailed =
    "Verifying Configuration is Failed ! (at byte %d)";
inline constexpr std::string_view kFirmwareVerifyFailed =
    "Verifying Firmware is Failed ! (at byte %d)";

// Firmware version query and register debug dialog.
inline constexpr std::string_view kOpenDevFail = "OpenDev Fail";
inline constexpr std::string_view kAccessFailed = "Access Device is Failed ! (%d)";
inline constexpr std::string_view kInvalidAddress = "Invalid value for register address";
inline constexpr std::string_view kInvalidLength = "Invalid value for register length";

// The catalogue: the text of the "Error" box that a problem of the firmware preparation or the
// device search shows.
std::string_view ErrorBoxText(const platform::Problem& problem);

// The text with "%d" replaced by the number as a signed decimal.
std::string WithNumber(std::string_view text, long long number);
inline std::string WithStatus(std::string_view text, std::int32_t status) {
    return WithNumber(text, status);
}

}  // namespace ui::messages
