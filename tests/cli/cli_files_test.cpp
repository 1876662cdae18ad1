// check, table, image and rom: what they print, the bytes they write, the exit codes of what
// they refuse, and that they leave no working file of the desktop program behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace clitest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Uses the shared CLI fixture with its working folder holding example.ini and abc.bin.
class CliFilesTest : public CliTest {};

// Turns captured standard output into bytes one char at a time, so binary output can be compared
// with tables and images.
Bytes Of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST_F(CliFilesTest, CheckPrintsTheIdentityTheFileCommitsTo) {
    // check reads the file without touching any device and prints the identity fields the table
    // would carry.
    const auto result = Run({"check", "example.ini"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("example.ini: accepted"));
    EXPECT_THAT(result.out, HasSubstr("serial_number:       00A1B2C3D4E5F601"));
    EXPECT_THAT(result.out, HasSubstr("highest_speed:       High"));

    // "-" reads the INI from standard input. In JSON mode the identity comes as its own event
    // before the result.
    const auto json = Run({"check", "-", "--json"}, kExampleIni);
    EXPECT_THAT(JsonEvents(json.out), ElementsAre("identity", "result"));
    std::istringstream lines(json.out);
    std::string line;
    std::getline(lines, line);  // the start event
    std::getline(lines, line);
    const auto identity = nlohmann::json::parse(line);
    EXPECT_EQ(identity["vendor_id"], "E1D0");
    EXPECT_EQ(identity["product_string"], "BR4870-Bridge");
    EXPECT_EQ(identity["state"], "sealed");
    // Checking leaves only the two input files in the folder.
    EXPECT_THAT(WorkingFiles(), ElementsAre("abc.bin", "example.ini"));
}

// Refusals name the file and the line, in the words of the desktop program's boxes.
TEST_F(CliFilesTest, CheckRefusesWithFileLineAndTheBoxText) {
    const std::string head = "[usb_config]\r\n";
    const struct {
        const char* name;
        std::string content;
        std::string error;
    } cases[] = {
        {"bad character", head + "product_id = 1234\r\nvendor_id = 12G4\r\n",
         "bad.ini:3: Vendor ID is invalid ! (Character in the range 0~9 and A~F)"},
        {"unknown key", head + "\r\ncolour = red\r\n",
         "bad.ini:3: Configuration string of line 3 in ini file is invalid !"},
        {"no section", "vendor_id = 1234\r\n", "bad.ini:1: The ini file is invalid !"},
        {"a field the commit refuses",
         head + "vendor_id = 1234\r\nproduct_id = 55AA\r\ndevice_revision = 0100\r\n",
         "bad.ini: no serial_number line: Serial Number is invalid ! (From 12 to 20 characters)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteText(work / "bad.ini", c.content);
        // Every refusal exits 2 with exactly one stderr line, "morlind-cli: " plus the message,
        // and prints nothing on standard output.
        const auto result = Run({"check", "bad.ini"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "morlind-cli: " + c.error + "\n");
        EXPECT_THAT(result.out, IsEmpty());
    }
    // A missing file and a folder are both refused with exit 2. In JSON mode the folder yields
    // only a failed result event.
    const auto missing = Run({"check", "missing.ini"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_THAT(missing.err, HasSubstr("missing.ini: The ini file can't be readed !"));
    const auto folder = Run({"--json", "check", "."});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_THAT(JsonEvents(folder.out), ElementsAre("result"));
    EXPECT_THAT(folder.out, HasSubstr("\"ok\":false"));
}

TEST_F(CliFilesTest, TableWritesTheSealedTableOrAnAnnotatedDump) {
    // Without -o, the sealed 128-byte table goes to standard output as raw bytes.
    const auto bytes = Run({"table", "example.ini"});
    EXPECT_EQ(bytes.exitCode, 0) << bytes.err;
    EXPECT_EQ(Of(bytes.out), CommittedTable(kExampleIni));

    EXPECT_EQ(Run({"table", "example.ini", "-o", "table.bin"}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadBytes(work / "table.bin"), CommittedTable(kExampleIni));

    // --hex prints an annotated dump: offset 0x74 with the vendor ID, and offset 0x7F = 127, the
    // last byte, holding B7.
    const auto dump = Run({"table", "example.ini", "--hex"});
    EXPECT_THAT(dump.out, HasSubstr("074     D0 E1"));
    EXPECT_THAT(dump.out, HasSubstr("vendor_id E1D0"));
    EXPECT_THAT(dump.out, HasSubstr("07F     B7"));

    // Binary output and JSON lines can't share standard output.
    EXPECT_EQ(Run({"--json", "table", "example.ini"}).exitCode, 1);
    // An output path that cannot be written exits 7.
    const auto unwritable = Run({"table", "example.ini", "-o", "no-such-folder/table.bin"});
    EXPECT_EQ(unwritable.exitCode, 7);
    EXPECT_THAT(unwritable.err, HasSubstr("no-such-folder/table.bin: cannot write"));
}

TEST_F(CliFilesTest, ImageFramesTheRawBytesAndRefusesTooLargeFiles) {
    // image frames the raw file, from a path or from standard input, into the same 7 bytes for the
    // 3 data bytes of "abc".
    EXPECT_EQ(Of(Run({"image", "abc.bin"}).out), kImageAbc);
    EXPECT_EQ(Of(Run({"image", "-"}, "abc").out), kImageAbc);
    const auto written = Run({"image", "abc.bin", "-o", "abc.img"});
    EXPECT_EQ(written.exitCode, 0);
    EXPECT_THAT(written.out, HasSubstr("7 bytes (3 data bytes), sum 0x26"));
    EXPECT_EQ(testsupport::ReadBytes(work / "abc.img"), kImageAbc);

    // 65536 bytes is one more than the limit of 65535, so the file is refused with exit 2; a
    // missing file also exits 2.
    testsupport::WriteBytes(work / "large.bin", Bytes(65536, 0));
    const auto large = Run({"image", "large.bin"});
    EXPECT_EQ(large.exitCode, 2);
    EXPECT_THAT(large.err,
                HasSubstr("large.bin: The bin file is too large ! (At most 65535 bytes)"));
    EXPECT_EQ(Run({"image", "missing.bin"}).exitCode, 2);
}

TEST_F(CliFilesTest, RomJoinsTheTableAndTheImage) {
    // --erased puts 128 bytes of 0xFF before the image. --config puts the sealed table there
    // instead.
    EXPECT_EQ(Run({"rom", "--erased", "abc.bin", "-o", "erased.rom"}).exitCode, 0);
    Bytes erased(128, 0xFF);
    erased.insert(erased.end(), kImageAbc.begin(), kImageAbc.end());
    EXPECT_EQ(testsupport::ReadBytes(work / "erased.rom"), erased);

    EXPECT_EQ(Run({"rom", "--config", "example.ini", "abc.bin", "-o", "config.rom"}).exitCode, 0);
    Bytes configured = CommittedTable(kExampleIni);
    configured.insert(configured.end(), kImageAbc.begin(), kImageAbc.end());
    EXPECT_EQ(testsupport::ReadBytes(work / "config.rom"), configured);

    // Exit 1 when there is neither --erased nor --config, or both.
    EXPECT_EQ(Run({"rom", "abc.bin", "-o", "none.rom"}).exitCode, 1);
    EXPECT_EQ(Run({"rom", "--erased", "--config", "example.ini", "abc.bin", "-o", "x"}).exitCode,
              1);
    EXPECT_EQ(Run({"rom", "--erased", "abc.bin"}).exitCode, 1);  // -o is required
}

TEST_F(CliFilesTest, AWrongCommandLineExitsOne) {
    // Each of these is refused as a command-line error with exit 1: no words, an unknown command,
    // check without a file, device place 0, an out-of-range register address, and a register value
    // above one byte.
    for (const std::vector<std::string>& words : {std::vector<std::string>{},
                                                  {"frobnicate"},
                                                  {"check"},
                                                  {"--device", "0", "version"},
                                                  {"reg", "read", "10000"},
                                                  {"reg", "write", "7F0", "100"}}) {
        const auto result = Run(words);
        EXPECT_EQ(result.exitCode, 1) << ::testing::PrintToString(words) << result.err;
    }
    // --help is not an error: it exits 0 and lists the write options, including --dry-run.
    const auto help = Run({"write", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("--dry-run"));
}

}  // namespace
}  // namespace clitest
