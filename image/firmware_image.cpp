#include "image/firmware_image.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "platform/c_file.h"
#include "platform/path.h"
#include "platform/whole_file.h"

namespace image {
namespace {

using platform::CFile;

// Opens a plain file for binary reading without a stream buffer: the whole file goes into the
// caller's buffer in one read, and seeking to the end doesn't read the file's last block into a
// buffer nobody uses. A folder, FIFO or device is no firmware: a FIFO would hold the download
// in the open until some writer came, and a device has no size to frame.
CFile OpenForReading(const std::string& path) {
    CFile file = platform::OpenPlainFileForReading(path);
    if (file) {
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    }
    return file;
}

// The raw firmware, held whole in one buffer of its own size.
struct RawFirmware {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

// Whether the file ends right here. A raw file that grew after its size was taken, or a path
// that reads as nothing (a folder), must not pass for a firmware of the size found.
bool AtCleanEnd(std::FILE* file) {
    return std::fgetc(file) == EOF && !std::ferror(file);
}

// The whole raw file in one read, or nothing when it can't be opened, is too large for the
// length field, or can't be read whole.
std::optional<RawFirmware> ReadRawFirmware(const std::string& rawPath) {
    const CFile raw = OpenForReading(rawPath);
    if (!raw) {
        return std::nullopt;
    }
    const std::optional<std::size_t> size = platform::SizeBySeeking(raw.get());
    if (!size || *size > kMaxFirmwareBytes) {
        return std::nullopt;
    }
    RawFirmware firmware{std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[*size]),
                         *size};
    if (!firmware.bytes) {
        return std::nullopt;
    }
    const std::size_t read = std::fread(firmware.bytes.get(), 1, *size, raw.get());
    if (read != *size || !AtCleanEnd(raw.get())) {
        return std::nullopt;
    }
    return firmware;
}

// Writes length, data, marker and sum. The individual writes are not checked: the size of the
// file read back afterwards is the one test of the whole write.
bool WriteImage(const std::string& imagePath, const RawFirmware& firmware) {
    CFile out = platform::OpenFileForWriting(imagePath);
    if (!out) {
        return false;
    }
    const std::uint8_t length[2] = {static_cast<std::uint8_t>(firmware.size & 0xFF),
                                    static_cast<std::uint8_t>(firmware.size >> 8)};
    const std::uint8_t trailer[2] = {kFirmwareMarker,
                                     FirmwareSum({firmware.bytes.get(), firmware.size})};
    std::fwrite(length, 1, sizeof length, out.get());
    std::fwrite(firmware.bytes.get(), 1, firmware.size, out.get());
    std::fwrite(trailer, 1, sizeof trailer, out.get());
    out.reset();
    return true;
}

// The size of the file as stored, looked up by name after the stream is closed, so that it
// counts what reached the file rather than what the stream was given.
std::optional<std::uintmax_t> StoredSize(const std::string& imagePath) {
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(platform::PathFromUtf8(imagePath), error);
    if (error) {
        return std::nullopt;
    }
    return size;
}

}  // namespace

std::uint8_t FirmwareSum(std::span<const std::uint8_t> raw) {
    // Added in blocks of a fixed length, which the compiler turns into vector additions even at
    // -O2; the 32-bit accumulator keeps the low 8 bits right whatever the order.
    constexpr std::size_t kBlock = 64;
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + kBlock <= raw.size(); i += kBlock) {
        std::uint32_t block = 0;
        for (std::size_t j = 0; j < kBlock; ++j) {
            block += raw[i + j];
        }
        sum += block;
    }
    for (; i < raw.size(); ++i) {
        sum += raw[i];
    }
    return static_cast<std::uint8_t>(sum);
}

std::optional<std::vector<std::uint8_t>> MakeFirmwareImage(std::span<const std::uint8_t> raw) {
    if (raw.size() > kMaxFirmwareBytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> image;
    image.reserve(raw.size() + kFirmwareFrameBytes);
    image.push_back(static_cast<std::uint8_t>(raw.size() & 0xFF));
    image.push_back(static_cast<std::uint8_t>(raw.size() >> 8));
    image.insert(image.end(), raw.begin(), raw.end());
    image.push_back(kFirmwareMarker);
    image.push_back(FirmwareSum(raw));
    return image;
}

bool BuildFirmwareImage(const std::string& rawPath, const std::string& imagePath) {
    const std::optional<RawFirmware> firmware = ReadRawFirmware(rawPath);
    if (!firmware || !WriteImage(imagePath, *firmware)) {
        return false;
    }
    return StoredSize(imagePath) == firmware->size + kFirmwareFrameBytes;
}

bool WriteFirmwareImageFile(std::span<const std::uint8_t> image, const std::string& imagePath) {
    {
        CFile out = platform::OpenFileForWriting(imagePath);
        if (!out) {
            return false;
        }
        std::fwrite(image.data(), 1, image.size(), out.get());
    }
    return StoredSize(imagePath) == image.size();
}

bool IsFirmwareTooLarge(const std::string& rawPath) {
    const std::optional<std::uint64_t> size = platform::PlainFileSize(rawPath);
    return size && *size > kMaxFirmwareBytes;
}

}  // namespace image
