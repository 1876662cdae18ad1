#include "image/firmware_image.h"

#include <array>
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

// The frame: the length field in front (low byte first), the marker and the sum behind.
std::array<std::uint8_t, kFirmwareLengthFieldBytes> LengthField(std::size_t dataBytes) {
    return {static_cast<std::uint8_t>(dataBytes & 0xFF),
            static_cast<std::uint8_t>((dataBytes >> 8) & 0xFF)};
}

std::array<std::uint8_t, 2> Trailer(std::span<const std::uint8_t> raw) {
    return {kFirmwareMarker, FirmwareSum(raw)};
}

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
    const std::span<const std::uint8_t> raw(firmware.bytes.get(), firmware.size);
    const auto length = LengthField(raw.size());
    const auto trailer = Trailer(raw);
    std::fwrite(length.data(), 1, length.size(), out.get());
    std::fwrite(raw.data(), 1, raw.size(), out.get());
    std::fwrite(trailer.data(), 1, trailer.size(), out.get());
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
    const auto length = LengthField(raw.size());
    const auto trailer = Trailer(raw);
    std::vector<std::uint8_t> image;
    image.reserve(raw.size() + kFirmwareFrameBytes);
    image.insert(image.end(), length.begin(), length.end());
    image.insert(image.end(), raw.begin(), raw.end());
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

std::string_view FirmwareVerdictText(FirmwareVerdict verdict) {
    switch (verdict) {
        case FirmwareVerdict::Intact:
            break;
        case FirmwareVerdict::NoMarker:
            return "corrupt: no marker 0x5A after the data";
        case FirmwareVerdict::SumDiffers:
            return "corrupt: the sum byte does not match the data";
    }
    return "intact";
}

std::optional<std::size_t> FirmwareImageSize(std::span<const std::uint8_t> start) {
    if (start.size() < kFirmwareLengthFieldBytes) {
        return std::nullopt;
    }
    return start[0] + 256u * start[1] + kFirmwareFrameBytes;
}

platform::Result<FirmwareFrame> ParseFirmwareImage(std::span<const std::uint8_t> bytes) {
    if (FirmwareImageSize(bytes) != bytes.size()) {
        return platform::Fail(platform::ProblemKind::InputRefused,
                              "not a firmware image (its length field does not match its size)");
    }
    FirmwareFrame frame;
    frame.image = bytes;
    frame.data = bytes.subspan(kFirmwareLengthFieldBytes, bytes.size() - kFirmwareFrameBytes);
    frame.sum = bytes.back();
    if (bytes[kFirmwareLengthFieldBytes + frame.data.size()] != kFirmwareMarker) {
        frame.verdict = FirmwareVerdict::NoMarker;
    } else if (FirmwareSum(frame.data) != frame.sum) {
        frame.verdict = FirmwareVerdict::SumDiffers;
    }
    return frame;
}

bool BuildFirmwareImage(const std::string& rawPath, const std::string& imagePath) {
    const std::optional<RawFirmware> firmware = ReadRawFirmware(rawPath);
    if (!firmware || !WriteImage(imagePath, *firmware)) {
        return false;
    }
    return StoredSize(imagePath) == firmware->size + kFirmwareFrameBytes;
}

bool IsFirmwareTooLarge(const std::string& rawPath) {
    const std::optional<std::uint64_t> size = platform::PlainFileSize(rawPath);
    return size && *size > kMaxFirmwareBytes;
}

}  // namespace image
