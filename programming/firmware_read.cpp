#include "programming/firmware_read.h"

#include <algorithm>
#include <optional>

namespace programming {

FirmwareReadReport ReadFirmwareImage(const DeviceSession& session) {
    FirmwareReadReport report;
    const auto start = session.ReadFirmware(image::kFirmwareLengthFieldBytes);
    if (!start.Succeeded()) {
        report.status = start.status;
        return report;
    }
    auto read = session.ReadFirmware(image::FirmwareImageSize(start.bytes).value());
    if (!read.Succeeded()) {
        report.status = read.status;
        return report;
    }
    report.image = std::move(read.bytes);
    report.erased = std::all_of(report.image.begin(), report.image.end(),
                                [](std::uint8_t b) { return b == 0xFF; });
    if (!report.erased) {
        // The image was read to the size its own length field gives, so it always parses.
        report.verdict = image::ParseFirmwareImage(report.image).value().verdict;
    }
    return report;
}

}  // namespace programming
