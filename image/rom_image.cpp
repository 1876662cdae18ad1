#include "image/rom_image.h"

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"
#include "platform/file.h"

namespace image {
namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

RomTable FilledTable(std::uint8_t value) {
    RomTable table;
    table.fill(value);
    return table;
}

RomTable TablePartFor(const std::string& romName, const RomTable& committedTable) {
    if (SameNameIgnoringCase(romName, kConfigRomName)) {
        return committedTable;
    }
    if (SameNameIgnoringCase(romName, kUnConfigRomName)) {
        return FilledTable(0xFF);  // the erased table of an unconfigured device
    }
    return FilledTable(0x00);
}

// The whole firmware image as its length field measures it: L + 4 bytes from offset 0. Nothing
// when the file is shorter than that, since a partial image must not pass for one.
std::optional<std::vector<std::uint8_t>> ReadFirmwareImage(const std::string& imagePath) {
    platform::ExclusiveFile image(imagePath, platform::FileAccess::Read);
    std::array<std::uint8_t, kFirmwareLengthFieldBytes> start{};
    const std::optional<std::size_t> size =
        FirmwareImageSize(std::span(start).first(image.Read(start)));
    if (!size) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(*size);
    image.Seek(0);
    if (image.Read(bytes) < bytes.size()) {
        return std::nullopt;
    }
    image.Close();
    return bytes;
}

void WriteRomFile(const std::string& romName, const RomTable& table,
                  std::span<const std::uint8_t> firmwareImage) {
    platform::ExclusiveFile rom(romName, platform::FileAccess::ReadWrite);
    rom.Seek(0);
    rom.Write(table);
    // Writes are unbuffered, so the table is already the system's; the one sync at the end makes
    // table and image durable together. A sync between them would buy nothing: a file cut short
    // after the table is no more usable than one cut short before it.
    rom.Seek(kRomTableBytes);
    rom.Write(firmwareImage);
    // An old file that survived the delete must not keep its tail behind the new content. (Only
    // then: cutting a file to its own length still costs the file system a truncation.)
    const std::uint64_t length = kRomTableBytes + firmwareImage.size();
    if (rom.Length() > length) {
        rom.SetLength(length);
    }
    rom.Flush();
    rom.Close();
}

// A ROM file that could not be written whole (a full disk, a size limit) must not pass for a
// whole one, for instance when taken to an external programmer: it is left empty, as when there
// is no firmware image to copy.
void WriteRomFileOrLeaveItEmpty(const std::string& romName, const RomTable& table,
                                std::span<const std::uint8_t> firmwareImage) {
    try {
        WriteRomFile(romName, table, firmwareImage);
    } catch (const platform::FileError&) {
        if (platform::DeleteFile(romName)) {
            platform::CreateFileIfMissing(romName);
        }
    }
}

}  // namespace

namespace {

// Replaces the file `romName` with an empty one, then writes the table part chosen by its name
// and the image that `firmwareImage()` gives, when it gives one (an optional of bytes).
template <typename GetImage>
void ReplaceRomFile(const std::string& romName, const RomTable& committedTable,
                    const GetImage& firmwareImage) noexcept {
    try {
        // Neither outcome matters here: without a file of the name the write below fails.
        platform::DeleteFile(romName);
        platform::CreateFileIfMissing(romName);
        const RomTable table = TablePartFor(romName, committedTable);
        const auto image = firmwareImage();
        if (image) {
            WriteRomFileOrLeaveItEmpty(romName, table, *image);
        }
    } catch (const std::exception&) {
        // The file is a by-product: the download sends table and image from memory, so a file
        // that could not be written (the file class raises its errors) is left as far as it
        // got, without a word. Anything that is not a standard exception is a fault: not hidden.
    }
}

}  // namespace

void WriteRomImage(const std::string& imagePath, const std::string& romName,
                   const RomTable& committedTable) noexcept {
    ReplaceRomFile(romName, committedTable, [&] { return ReadFirmwareImage(imagePath); });
}

void WriteRomImage(std::span<const std::uint8_t> firmwareImage, const std::string& romName,
                   const RomTable& committedTable) noexcept {
    ReplaceRomFile(romName, committedTable, [&] { return std::optional(firmwareImage); });
}

std::vector<std::uint8_t> MakeRomImage(const RomTable& table,
                                       std::span<const std::uint8_t> firmwareImage) {
    std::vector<std::uint8_t> rom(table.begin(), table.end());
    rom.insert(rom.end(), firmwareImage.begin(), firmwareImage.end());
    return rom;
}

}  // namespace image
