#include "programming/firmware_preparation.h"

#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

#include "image/firmware_image.h"
#include "platform/c_file.h"

namespace programming {
namespace {

using platform::ProblemKind;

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

FirmwarePreparation Stopped(ProblemKind kind, const std::string& file, bool imageBuilt,
                            const char* detail) {
    return {imageBuilt, platform::Fail(kind, detail, platform::Subject::OfFile(file))};
}

}  // namespace

FirmwarePreparation PrepareFirmwareImage(const std::string& rawPath) {
    if (rawPath.empty()) {
        return Stopped(ProblemKind::FileNotNamed, rawPath, false, "no raw firmware file named");
    }
    // The image's 16-bit length can't describe a longer file; refuse it before anything is
    // built, so no image, ROM file or download is made from it.
    if (image::IsFirmwareTooLarge(rawPath)) {
        return Stopped(ProblemKind::FileTooLarge, rawPath, false, "more than 65535 bytes");
    }
    const bool built = image::BuildFirmwareImage(rawPath, image::kFirmwareImageName);

    // A folder of that name is an image file that can't be opened, as on the original platform.
    const platform::CFile file = platform::OpenPlainFileForReading(image::kFirmwareImageName);
    if (!file) {
        return Stopped(ProblemKind::FileUnreadable, image::kFirmwareImageName, built,
                       "cannot open the image file");
    }
    if (!built) {
        return Stopped(ProblemKind::ImageNotBuilt, rawPath, built, "the image was not built");
    }
    const auto size = platform::SizeBySeeking(file.get());
    if (!size) {
        return Stopped(ProblemKind::FileUnreadable, image::kFirmwareImageName, built,
                       "cannot find the image file's size");
    }
    auto buffer = AllocateBuffer(*size);
    if (!buffer) {
        return Stopped(ProblemKind::NoMemory, image::kFirmwareImageName, built,
                       "no buffer for the image");
    }
    buffer->resize(std::fread(buffer->data(), 1, buffer->size(), file.get()));
    return {built, std::move(*buffer)};
}

}  // namespace programming
