/*
 * Checks the firmware image format and the functions that build, size and parse it. An image is
 * the raw firmware's length in two bytes, low byte first, then the data, the marker 0x5A and the
 * low byte of the data's sum. BuildFirmwareImage turns a raw file into an image file and
 * IsFirmwareTooLarge judges the raw file. MakeFirmwareImage, FirmwareImageSize and
 * ParseFirmwareImage work on bytes in memory. The round trip feeds MakeFirmwareImage's output back
 * to the parser, so writer and reader are held to one format.
 */
#include "image/firmware_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using image::BuildFirmwareImage;
using image::IsFirmwareTooLarge;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Byte i is i modulo 256, so 300 bytes run 0..255 and then 0..43, which gives long inputs a sum
// the cases can work out.
Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    return bytes;
}

// The expected image, spelt out field by field.
Bytes Framed(unsigned char lengthLow, unsigned char lengthHigh, const Bytes& data,
             unsigned char sum) {
    // The frame adds four bytes: for three data bytes the image is 7 bytes long, with the marker
    // at index 5 and the sum at index 6.
    Bytes image(data.size() + 4);
    image[0] = lengthLow;
    image[1] = lengthHigh;
    std::copy(data.begin(), data.end(), image.begin() + 2);
    image[data.size() + 2] = 0x5A;
    image[data.size() + 3] = sum;
    return image;
}

struct ImageCase {
    const char* name;
    Bytes raw;
    Bytes image;
};

TEST(BuildFirmwareImage, WritesLengthDataMarkerAndSum) {
    // For abc the sum 0x61 + 0x62 + 0x63 = 0x126 keeps its low byte 0x26. 256 bytes of 0xFF sum to
    // 0xFF00, so their sum byte is 0x00, and their length 256 is written 0x00, 0x01.
    const ImageCase cases[] = {
        {"abc", {0x61, 0x62, 0x63}, {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26}},
        {"empty", {}, {0x00, 0x00, 0x5A, 0x00}},
        {"256 bytes of 0xFF", Bytes(256, 0xFF), Framed(0x00, 0x01, Bytes(256, 0xFF), 0x00)},
        // 0, 1, ..., 255 repeated: 255 whole rounds sum to 0x80, the last 0..254 to 0x81.
        {"65535 bytes", Counting(65535), Framed(0xFF, 0xFF, Counting(65535), 0x01)},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string raw = (dir / "firmware.bin").string();
        const std::string image = (dir / "TempBinData.bin").string();
        WriteBytes(raw, c.raw);
        WriteBytes(image, Bytes(70000, 0xEE));  // an older, longer image is replaced whole

        ASSERT_TRUE(BuildFirmwareImage(raw, image));
        EXPECT_EQ(ReadBytes(image), c.image);
        EXPECT_EQ(ReadBytes(raw), c.raw);

        // Building again over its own output gives the same bytes, so the result does not depend
        // on what the image file held before.
        ASSERT_TRUE(BuildFirmwareImage(raw, image));
        EXPECT_EQ(ReadBytes(image), c.image);
        EXPECT_FALSE(IsFirmwareTooLarge(raw));
    }
}

TEST(BuildFirmwareImage, RefusedRawFileLeavesTheImageAlone) {
    struct RefusedCase {
        const char* name;
        std::size_t rawSize;  // 0: no raw file of that name
        bool tooLarge;
    };
    // 65536 is one more than the length field's 0xFFFF can hold, so it and anything longer count
    // as too large. A missing file is refused but is not too large.
    const RefusedCase cases[] = {
        {"missing raw file", 0, false},
        {"65536 bytes", 65536, true},
        {"70000 bytes", 70000, true},
    };
    const Bytes oldImage{0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string raw = (dir / "firmware.bin").string();
        if (c.rawSize > 0) {
            WriteBytes(raw, Bytes(c.rawSize, 0x11));
        }
        const std::string existing = (dir / "TempBinData.bin").string();
        const std::string absent = (dir / "NewImage.bin").string();
        WriteBytes(existing, oldImage);

        // Both an existing image and a path with no file are tried, to show that a refused build
        // neither overwrites nor creates an image.
        EXPECT_FALSE(BuildFirmwareImage(raw, existing));
        EXPECT_FALSE(BuildFirmwareImage(raw, absent));
        EXPECT_EQ(ReadBytes(existing), oldImage);
        EXPECT_FALSE(std::filesystem::exists(absent));
        EXPECT_EQ(IsFirmwareTooLarge(raw), c.tooLarge);
    }
}

// A folder, a FIFO nobody writes to (which would block the open) and a device are no firmware.
TEST(BuildFirmwareImage, RawFilesThatAreNoPlainFilesAreRefused) {
    TempDir dir;
    const std::string image = (dir / "TempBinData.bin").string();
    const std::string fifo = (dir / "stream.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& raw : {dir.path().string(), fifo, std::string("/dev/zero")}) {
        EXPECT_FALSE(BuildFirmwareImage(raw, image)) << raw;
        EXPECT_FALSE(std::filesystem::exists(image)) << raw;
    }
}

TEST(BuildFirmwareImage, UnwritableImagePathFails) {
    TempDir dir;
    const std::string raw = (dir / "firmware.bin").string();
    WriteBytes(raw, {0x61, 0x62, 0x63});
    std::filesystem::create_directory(dir / "folder");

    // Both fail for every user, root included.
    for (const std::string& image : {raw + "/TempBinData.bin", (dir / "folder").string()}) {
        SCOPED_TRACE(image);
        // The first path runs through the raw file as if it were a folder and the second names a
        // folder, so neither can be opened as a file.
        EXPECT_FALSE(BuildFirmwareImage(raw, image));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(BuildFirmwareImage, ReadOnlyFolderFails) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    TempDir dir;
    const std::string raw = (dir / "firmware.bin").string();
    WriteBytes(raw, {0x61});
    std::filesystem::create_directory(dir / "locked");
    // Read and search but no write, so no image file can be created in the folder.
    std::filesystem::permissions(
        dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(BuildFirmwareImage(raw, (dir / "locked" / "TempBinData.bin").string()));
}

}  // namespace

namespace {

TEST(ParseFirmwareImage, TakesAWholeImageApartAndJudgesItsTrailer) {
    struct ParseCase {
        const char* name;
        Bytes bytes;
        bool image;  // whether the bytes are one whole image by their length field
        Bytes data;
        unsigned char sum;
        image::FirmwareVerdict verdict;
    };
    using image::FirmwareVerdict;
    // The marker is judged before the sum: the case with neither a marker nor a right sum reads
    // NoMarker. The sum given back is the stored byte, 0x26 even when a data byte changed. In the
    // last case 0x03, 0x01 announces 0x0103 = 259 data bytes, but only three follow.
    const ParseCase cases[] = {
        {"abc",
         {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26},
         true,
         {0x61, 0x62, 0x63},
         0x26,
         FirmwareVerdict::Intact},
        {"no data", {0x00, 0x00, 0x5A, 0x00}, true, {}, 0x00, FirmwareVerdict::Intact},
        {"65535 bytes", Framed(0xFF, 0xFF, Counting(65535), 0x01), true, Counting(65535), 0x01,
         FirmwareVerdict::Intact},
        {"another marker",
         {0x03, 0x00, 0x61, 0x62, 0x63, 0x5B, 0x26},
         true,
         {0x61, 0x62, 0x63},
         0x26,
         FirmwareVerdict::NoMarker},
        {"a data byte changed",
         {0x03, 0x00, 0x61, 0x62, 0x64, 0x5A, 0x26},
         true,
         {0x61, 0x62, 0x64},
         0x26,
         FirmwareVerdict::SumDiffers},
        {"sum byte changed",
         {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x27},
         true,
         {0x61, 0x62, 0x63},
         0x27,
         FirmwareVerdict::SumDiffers},
        {"no marker and a wrong sum",
         {0x01, 0x00, 0x61, 0x00, 0x00},
         true,
         {0x61},
         0x00,
         FirmwareVerdict::NoMarker},
        {"nothing", {}, false, {}, 0, {}},
        {"half a length field", {0x03}, false, {}, 0, {}},
        {"length field alone", {0x00, 0x00}, false, {}, 0, {}},
        {"one byte short", {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A}, false, {}, 0, {}},
        {"one byte over", {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26, 0x00}, false, {}, 0, {}},
        {"high length byte counts 256", Framed(0x03, 0x01, Bytes(3, 0x01), 0x03), false, {}, 0, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = image::ParseFirmwareImage(c.bytes);
        ASSERT_EQ(frame.has_value(), c.image);
        if (!c.image) {
            EXPECT_EQ(frame.error().kind, platform::ProblemKind::InputRefused);
            EXPECT_EQ(frame.error().detail,
                      "not a firmware image (its length field does not match its size)");
            continue;
        }
        // The frame points into the caller's bytes instead of copying them, so it stays usable
        // only while those bytes live.
        EXPECT_EQ(frame->image.data(), c.bytes.data());
        EXPECT_EQ(frame->image.size(), c.bytes.size());
        EXPECT_EQ(Bytes(frame->data.begin(), frame->data.end()), c.data);
        EXPECT_EQ(frame->sum, c.sum);
        EXPECT_EQ(frame->verdict, c.verdict);
    }
}

TEST(ParseFirmwareImage, ReadsBackEveryImageMakeFirmwareImageMakes) {
    // The sizes lie on both sides of 256, where the high length byte starts to count, and reach
    // the largest size allowed. One byte more must be refused.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{255},
                                   std::size_t{256}, std::size_t{4096}, image::kMaxFirmwareBytes}) {
        SCOPED_TRACE(size);
        const Bytes raw = Counting(size);
        const auto made = image::MakeFirmwareImage(raw);
        ASSERT_TRUE(made);
        // The size read from the length field alone must match the made image's real size.
        EXPECT_EQ(image::FirmwareImageSize(*made), made->size());
        const auto frame = image::ParseFirmwareImage(*made);
        ASSERT_TRUE(frame);
        EXPECT_EQ(Bytes(frame->data.begin(), frame->data.end()), raw);
        EXPECT_EQ(frame->verdict, image::FirmwareVerdict::Intact);
    }
    EXPECT_FALSE(image::MakeFirmwareImage(Counting(image::kMaxFirmwareBytes + 1)));
}

TEST(FirmwareImageSize, IsTheLengthFieldLowByteFirstAndTheFrame) {
    EXPECT_EQ(image::FirmwareImageSize(Bytes{}), std::nullopt);
    EXPECT_EQ(image::FirmwareImageSize(Bytes{0x07}), std::nullopt);
    // Only the first two bytes are read, and four frame bytes are added. So three bytes can
    // announce 0x0103 + 4 = 263, and 0xFFFF gives 65539.
    EXPECT_EQ(image::FirmwareImageSize(Bytes{0x00, 0x00}), 4u);
    EXPECT_EQ(image::FirmwareImageSize(Bytes{0x03, 0x01, 0xAA}), 263u);
    EXPECT_EQ(image::FirmwareImageSize(Bytes{0xFF, 0xFF}), 65539u);
}

}  // namespace
