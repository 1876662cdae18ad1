#pragma once

// The firmware EEPROM read back as the image it holds: its length field first, then the whole
// image that field measures, told as erased or with the frame's verdict.

#include <cstdint>
#include <vector>

#include "image/firmware_image.h"
#include "programming/device_session.h"

namespace programming {

struct FirmwareReadReport {
    // 0, or the status of the read that failed (the length field's or the image's): then
    // nothing else here is known.
    Status status = 0;
    std::vector<std::uint8_t> image;  // the whole image as its length field measures it
    // Every byte read is 0xFF: the EEPROM holds no image, and `verdict` says nothing.
    bool erased = false;
    image::FirmwareVerdict verdict = image::FirmwareVerdict::Intact;

    bool Succeeded() const { return status == 0; }
};

// Reads the image the session's open device holds in its firmware EEPROM.
FirmwareReadReport ReadFirmwareImage(const DeviceSession& session);

}  // namespace programming
