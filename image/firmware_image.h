#pragma once

// The firmware image: the raw firmware bytes framed by their 16-bit length (low byte first) in
// front and the marker 0x5A and the 8-bit sum of the raw bytes behind. `BuildFirmwareImage`
// turns a raw firmware file into such an image file, which the downloads read back and send and
// the ROM image files carry at offset 128.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/problem.h"

namespace image {

// The working file every firmware download builds its image in, by bare name in the current
// directory.
inline constexpr const char* kFirmwareImageName = "TempBinData.bin";

// The most raw bytes the 16-bit length field can describe. Longer raw files are refused.
inline constexpr std::size_t kMaxFirmwareBytes = 65535;

// What an image adds to the raw bytes: two length bytes, the marker and the sum.
inline constexpr std::size_t kFirmwareLengthFieldBytes = 2;
inline constexpr std::size_t kFirmwareFrameBytes = 4;
inline constexpr std::uint8_t kFirmwareMarker = 0x5A;

// The low 8 bits of the sum of the raw bytes, each taken as 0 to 255.
std::uint8_t FirmwareSum(std::span<const std::uint8_t> raw);

// The image of `raw` in memory: length, the bytes, marker, sum. Nothing when `raw` holds more
// than kMaxFirmwareBytes bytes.
std::optional<std::vector<std::uint8_t>> MakeFirmwareImage(std::span<const std::uint8_t> raw);

// What the frame of a whole image says of it.
enum class FirmwareVerdict {
    Intact,      // the marker follows the data and the sum byte is the data's sum
    NoMarker,    // the byte after the data is not the marker
    SumDiffers,  // the sum byte is not the data's sum
};

// "intact", or "corrupt: " and why.
std::string_view FirmwareVerdictText(FirmwareVerdict verdict);

// A whole firmware image taken apart: views into the bytes it was parsed from.
struct FirmwareFrame {
    std::span<const std::uint8_t> image;  // the whole image, length field to sum byte
    std::span<const std::uint8_t> data;   // the raw bytes the length field counts
    std::uint8_t sum = 0;                 // the sum byte as the image holds it
    FirmwareVerdict verdict = FirmwareVerdict::Intact;
};

// The size of the whole image whose first bytes are `start`, as its length field gives it;
// nothing when `start` is too short to hold the length field.
std::optional<std::size_t> FirmwareImageSize(std::span<const std::uint8_t> start);

// Takes `bytes` apart as one whole image. InputRefused, "not a firmware image (its length field
// does not match its size)", when they are too short for a length field or are not exactly as
// long as it says. A marker or sum that is wrong is no refusal: the verdict says so.
platform::Result<FirmwareFrame> ParseFirmwareImage(std::span<const std::uint8_t> bytes);

// The image of the raw firmware file `rawPath` in memory, the raw file read whole in one read.
// Nothing when the raw file can't be opened, holds more than kMaxFirmwareBytes bytes, or reads
// other than its size says (a FIFO, a file under /proc). Throws std::bad_alloc when there is no
// buffer for the image.
std::optional<std::vector<std::uint8_t>> MakeFirmwareImageFromFile(const std::string& rawPath);

// Writes `image` to `imagePath` (created or replaced). True when the file then holds exactly
// the image's size in bytes; the writes themselves are not checked one by one.
bool WriteFirmwareImageFile(std::span<const std::uint8_t> image, const std::string& imagePath);

// MakeFirmwareImageFromFile, then WriteFirmwareImageFile: the raw firmware file `rawPath` read
// whole and its image written to `imagePath` (created or replaced). Returns true when the image
// file was written and has exactly n + 4 bytes for n raw bytes. Returns false when the raw file
// can't be opened or read whole, when it holds more than `kMaxFirmwareBytes` bytes, or when the
// image file can't be written; in all these cases but the last an existing image file is left
// untouched. Shows and logs nothing.
bool BuildFirmwareImage(const std::string& rawPath, const std::string& imagePath);

// Whether `rawPath` names a file too large for a firmware image, so that a caller can say why
// `BuildFirmwareImage` refused it. False when the file's size can't be found.
bool IsFirmwareTooLarge(const std::string& rawPath);

}  // namespace image
