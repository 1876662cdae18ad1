#include "programming/firmware_preparation.h"

#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

#include "image/firmware_image.h"
#include "platform/c_file.h"

namespace programming {
namespace {

// A buffer of `size` bytes, or nothing when the memory can't be had.
std::optional<std::vector<std::uint8_t>> AllocateBuffer(std::size_t size) {
    try {
        return std::vector<std::uint8_t>(size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

FirmwarePreparation Stopped(FirmwareStatus status, bool imageBuilt) {
    return {status, imageBuilt, {}};
}

}  // namespace

FirmwarePreparation PrepareFirmwareImage(const std::string& rawPath) {
    if (rawPath.empty()) {
        return Stopped(FirmwareStatus::NoFileName, false);
    }
    // The image's 16-bit length can't describe a longer file; refuse it before anything is
    // built, so no image, ROM file or download is made from it.
    if (image::IsFirmwareTooLarge(rawPath)) {
        return Stopped(FirmwareStatus::TooLarge, false);
    }
    const bool built = image::BuildFirmwareImage(rawPath, image::kFirmwareImageName);

    // A folder of that name is an image file that can't be opened, as on the original platform.
    const platform::CFile file = platform::OpenPlainFileForReading(image::kFirmwareImageName);
    if (!file) {
        return Stopped(FirmwareStatus::ImageUnreadable, built);
    }
    if (!built) {
        return Stopped(FirmwareStatus::ImageNotBuilt, built);
    }
    const auto size = platform::SizeBySeeking(file.get());
    if (!size) {
        return Stopped(FirmwareStatus::ImageUnreadable, built);
    }
    auto buffer = AllocateBuffer(*size);
    if (!buffer) {
        return Stopped(FirmwareStatus::NoMemory, built);
    }
    buffer->resize(std::fread(buffer->data(), 1, buffer->size(), file.get()));
    return {FirmwareStatus::Ready, built, std::move(*buffer)};
}

}  // namespace programming
