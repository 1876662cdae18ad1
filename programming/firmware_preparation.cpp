#include "programming/firmware_preparation.h"

#include <new>
#include <optional>

#include "image/firmware_image.h"
#include "platform/c_file.h"

namespace programming {
namespace {

using platform::ProblemKind;

FirmwarePreparation Stopped(ProblemKind kind, const std::string& file, bool imageBuilt,
                            const char* detail) {
    return {imageBuilt, platform::Fail(kind, detail, platform::Subject::OfFile(file))};
}

// The image in memory, built once from the raw file: what the image file is written from and
// what is sent.
struct BuiltImage {
    std::optional<std::vector<std::uint8_t>> bytes;  // nothing: the image could not be built
    bool outOfMemory = false;                        // for want of memory
};

BuiltImage BuildImage(const std::string& rawPath) {
    try {
        return {image::MakeFirmwareImageFromFile(rawPath), false};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, true};
    }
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
    BuiltImage built = BuildImage(rawPath);
    const bool written =
        built.bytes && image::WriteFirmwareImageFile(*built.bytes, image::kFirmwareImageName);

    // The working file is opened again as the check that it can be: a folder of that name is an
    // image file that can't be opened, as on the original platform.
    if (!platform::OpenPlainFileForReading(image::kFirmwareImageName)) {
        return Stopped(ProblemKind::FileUnreadable, image::kFirmwareImageName, written,
                       "cannot open the image file");
    }
    // An image not built, whatever the cause, is told before a want of memory, in the order
    // the desktop has always told them.
    if (!written) {
        return Stopped(ProblemKind::ImageNotBuilt, rawPath, written,
                       built.outOfMemory ? "the image was not built: no buffer for it"
                                         : "the image was not built");
    }
    return {written, std::move(*built.bytes)};
}

}  // namespace programming
