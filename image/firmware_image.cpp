#include "image/firmware_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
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

// Puts the frame around the data already in its place in `image`, which is sized for the data
// and the frame.
void FrameInPlace(std::vector<std::uint8_t>& image) {
    const std::span<const std::uint8_t> data(image.data() + kFirmwareLengthFieldBytes,
                                             image.size() - kFirmwareFrameBytes);
    const auto length = LengthField(data.size());
    const auto trailer = Trailer(data);
    std::copy(length.begin(), length.end(), image.begin());
    std::copy(trailer.begin(), trailer.end(), image.end() - trailer.size());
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

// Whether the file ends right here. A raw file that grew after its size was taken, or a path
// that reads as nothing (a folder), must not pass for a firmware of the size found.
bool AtCleanEnd(std::FILE* file) {
    return std::fgetc(file) == EOF && !std::ferror(file);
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
    std::vector<std::uint8_t> image(raw.size() + kFirmwareFrameBytes);
    std::copy(raw.begin(), raw.end(), image.begin() + kFirmwareLengthFieldBytes);
    FrameInPlace(image);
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

std::optional<std::vector<std::uint8_t>> MakeFirmwareImageFromFile(const std::string& rawPath) {
    const CFile raw = OpenForReading(rawPath);
    if (!raw) {
        return std::nullopt;
    }
    const std::optional<std::size_t> size = platform::SizeBySeeking(raw.get());
    if (!size || *size > kMaxFirmwareBytes) {
        return std::nullopt;
    }
    // The raw bytes are read in one read straight to their place in the image's one buffer.
    std::vector<std::uint8_t> image(*size + kFirmwareFrameBytes);
    if (std::fread(image.data() + kFirmwareLengthFieldBytes, 1, *size, raw.get()) != *size ||
        !AtCleanEnd(raw.get())) {
        return std::nullopt;
    }
    FrameInPlace(image);
    return image;
}

bool BuildFirmwareImage(const std::string& rawPath, const std::string& imagePath) {
    try {
        const std::optional<std::vector<std::uint8_t>> image = MakeFirmwareImageFromFile(rawPath);
        return image && WriteFirmwareImageFile(*image, imagePath);
    } catch (const std::bad_alloc&) {
        return false;  // no buffer for the image
    }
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
