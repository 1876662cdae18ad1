// The desktop's firmware preparation: the image is built once in memory, the working file is
// written from those bytes, and only an image this run built is handed out.

#include "programming/firmware_preparation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using platform::ProblemKind;
using Bytes = std::vector<unsigned char>;

const Bytes kRawAbc = {0x61, 0x62, 0x63};
const Bytes kImageAbc = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};

struct FirmwarePreparationTest : testing::Test {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir inDir{dir.path()};
    const std::string raw = (dir / "firmware.bin").string();
};

TEST_F(FirmwarePreparationTest, TheImageSentIsTheImageWritten) {
    testsupport::WriteBytes(raw, kRawAbc);
    testsupport::WriteBytes(dir / "TempBinData.bin", Bytes(300, 0xEE));  // an earlier run's

    const programming::FirmwarePreparation prepared = programming::PrepareFirmwareImage(raw);

    EXPECT_TRUE(prepared.imageBuilt);
    ASSERT_TRUE(prepared.image) << prepared.image.error().detail;
    EXPECT_EQ(Bytes(prepared.image->begin(), prepared.image->end()), kImageAbc);
    EXPECT_EQ(testsupport::ReadBytes(dir / "TempBinData.bin"), kImageAbc);
}

// Each failure is the problem of the step that found it, in the order the downloads show them.
TEST_F(FirmwarePreparationTest, OnlyAnImageThisRunBuiltIsHandedOut) {
    const struct {
        const char* name;
        std::string rawPath;
        bool oldImage;     // a "TempBinData.bin" from an earlier run
        bool imageFolder;  // a folder in place of "TempBinData.bin"
        ProblemKind problem;
    } cases[] = {
        {"no raw file named", "", true, false, ProblemKind::FileNotNamed},
        {"a missing raw file, no earlier image", "missing.bin", false, false,
         ProblemKind::FileUnreadable},
        {"a missing raw file beside an earlier image", "missing.bin", true, false,
         ProblemKind::ImageNotBuilt},
        {"a raw file too large", "large.bin", true, false, ProblemKind::FileTooLarge},
        {"a folder where the image goes", "firmware.bin", false, true, ProblemKind::FileUnreadable},
    };
    testsupport::WriteBytes(raw, kRawAbc);
    testsupport::WriteBytes(dir / "large.bin", Bytes(65536, 0x01));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "TempBinData.bin");
        if (c.oldImage) {
            testsupport::WriteBytes(dir / "TempBinData.bin", kImageAbc);
        }
        if (c.imageFolder) {
            std::filesystem::create_directory(dir / "TempBinData.bin");
        }
        const programming::FirmwarePreparation prepared =
            programming::PrepareFirmwareImage(c.rawPath);
        ASSERT_FALSE(prepared.image);
        EXPECT_EQ(prepared.image.error().kind, c.problem);
        EXPECT_FALSE(prepared.imageBuilt);
        if (c.oldImage) {
            EXPECT_EQ(testsupport::ReadBytes(dir / "TempBinData.bin"), kImageAbc);  // untouched
        }
    }
}

}  // namespace
