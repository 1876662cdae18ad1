// INI lines that Load accepts but reads otherwise than they look: check and write warn, naming
// the file, line and field, and --strict refuses them; Load's rules themselves stay as they are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class CliIniWarningTest : public CliTest {};

const std::string kHead =
    "[usb_config]\r\nvendor_id = E1D0\r\nproduct_id = 4870\r\ndevice_revision = 0210\r\n"
    "serial_number = 00A1B2C3D4E5F601\r\nhighest_speed = High\r\n";

TEST_F(CliIniWarningTest, LinesReadOtherwiseThanTheyLookAreWarnedAbout) {
    // A control character in the dropped text is quoted as \x1B in the warning, not written out
    // raw, and a key given twice is reported at its second line, 8.
    const struct {
        const char* name;
        std::string lines;
        std::string warning;
    } cases[] = {
        {"a blank in the value", "manufacturer_string = Brel com\r\n",
         "unit.ini:7, manufacturer_string: only \"Brel\" is read: a value ends at a blank or =, "
         "and the rest of the line (\"com\") is dropped"},
        {"a comment after the value", "product_string = BR4870 ; rev B\r\n",
         "unit.ini:7, product_string: only \"BR4870\" is read"},
        {"an equals sign in the value", "product_string = a=b\r\n",
         "unit.ini:7, product_string: only \"a\" is read: a value ends at a blank or =, and the "
         "rest of the line (\"b\") is dropped"},
        {"a control sequence in the dropped text", "manufacturer_string = Brel \x1B[31mred\r\n",
         "unit.ini:7, manufacturer_string: only \"Brel\" is read: a value ends at a blank or =, "
         "and the rest of the line (\"\\x1B[31mred\") is dropped"},
        {"a key given twice", "product_string = A\r\nproduct_string = B\r\n",
         "unit.ini:8, product_string: the key is given again (first on line 7): this last value "
         "counts"},
        {"UTF-8 text", "product_string = \xC3\xA9t\xC3\xA9\r\n",
         "unit.ini:7, product_string: the value is UTF-8 text, but INI files are read one byte "
         "per character (Latin-1), so each of its multi-byte characters reaches the device as "
         "two to four characters: save the file in Latin-1, or read it as UTF-8 with "
         "--ini-encoding utf-8"},
        {"a text ending in FF", "product_string = Caf\xFF\r\n",
         "unit.ini:7, product_string: the value ends in the byte FF"},
    };
    // Each case is seen three ways: check warns and still exits 0, write --dry-run gives the same
    // warning, and --strict turns the warning into a refusal with exit 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteText(work / "unit.ini", kHead + c.lines);
        const auto checked = Run({"check", "unit.ini"});
        EXPECT_EQ(checked.exitCode, 0) << checked.err;
        EXPECT_THAT(checked.err, HasSubstr("morlind-cli: warning: " + c.warning));
        const auto written = Run({"write", "--dry-run", "--config", "unit.ini"});
        EXPECT_EQ(written.exitCode, 0) << written.err;
        EXPECT_THAT(written.err, HasSubstr(c.warning));
        const auto strict = Run({"--strict", "check", "unit.ini"});
        EXPECT_EQ(strict.exitCode, 2);
        // Under --strict the text is the same but without "warning: ", and the message ends with
        // (--strict).
        EXPECT_THAT(strict.err, HasSubstr("morlind-cli: " + c.warning));
        EXPECT_THAT(strict.err, HasSubstr("(--strict)\n"));
    }
}

TEST_F(CliIniWarningTest, AFileWithoutSurprisesGivesNoWarning) {
    // example.ini passes even under --strict, with nothing on stderr.
    const auto checked = Run({"--strict", "check", "example.ini"});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_THAT(checked.err, IsEmpty());
}

TEST_F(CliIniWarningTest, AByteOrderMarkIsNamedForWhatItIs) {
    testsupport::WriteText(work / "bom.ini", "\xEF\xBB\xBF" + kExampleIni);
    const auto checked = Run({"check", "bom.ini"});
    EXPECT_EQ(checked.exitCode, 2);  // Load's rules: the first line is no section line
    EXPECT_THAT(checked.err, HasSubstr("warning: bom.ini:1: the file starts with a UTF-8 "
                                       "byte-order mark"));
    EXPECT_THAT(checked.err, HasSubstr("or read the file as UTF-8 with --ini-encoding utf-8, "
                                       "which skips the mark"));
    // Besides the warning, Load's own error for the first line still appears.
    EXPECT_THAT(checked.err, HasSubstr("bom.ini:1: The ini file is invalid !"));
}

// A file saved by a UTF-8 editor, read and written as UTF-8 when asked: each character reaches
// its field as its one byte, as from the desktop's Latin-1 file, and comes back as UTF-8.
TEST_F(CliIniWarningTest, Utf8IniFilesRoundTripThroughTheDevice) {
    // The two lines hold the same value: one byte per character in the Latin-1 text, multi-byte
    // sequences in the UTF-8 one.
    const std::string latin1 = kHead + "product_string = \xE9t\xE9\r\n";
    const std::string utf8 = kHead + "product_string = \xC3\xA9t\xC3\xA9\r\n";
    testsupport::WriteText(work / "utf8.ini", utf8);
    const auto written =
        Run({"--strict", "--ini-encoding", "utf-8", "write", "--config", "utf8.ini"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(ConfigEEPROM(), CommittedTable(latin1));  // "é" is the byte E9

    // Read back with utf-8, the field's bytes come out as UTF-8. Read without it, they come out as
    // the same single bytes the Latin-1 file holds.
    const auto read = Run({"--ini-encoding", "utf-8", "read", "config", "--ini", "back.ini"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_THAT(testsupport::ReadText(work / "back.ini"),
                HasSubstr("product_string = \xC3\xA9t\xC3\xA9\r\n"));
    ASSERT_EQ(Run({"read", "config", "--ini", "desktop.ini"}).exitCode, 0);
    EXPECT_THAT(testsupport::ReadText(work / "desktop.ini"),
                HasSubstr("product_string = \xE9t\xE9\r\n"));

    // Writing example.ini first gives the last write something to change, so the final compare
    // shows back.ini alone restored the table. The encoding name is accepted in upper case and
    // after the command.
    ASSERT_EQ(Run({"write", "--config", "example.ini"}).exitCode, 0);
    const auto again =
        Run({"write", "--config", "back.ini", "--strict", "--ini-encoding", "UTF-8"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ConfigEEPROM(), CommittedTable(latin1));
}

TEST_F(CliIniWarningTest, Utf8IniFilesRefuseWhatNoFieldCanHold) {
    // The second case spells the key in mixed case, and the message names it in lower case.
    const struct {
        const char* name;
        std::string text;
        int exitCode;
        std::string error;
    } cases[] = {
        {"a character with no one-byte form", kHead + "product_string = 5\xE2\x82\xAC\r\n", 2,
         "morlind-cli: unit.ini:7, product_string: the character U+20AC has no one-byte form, so "
         "no field can hold it\n"},
        {"a Latin-1 byte", kHead + "Manufacturer_String = Caf\xE9\r\n", 2,
         "morlind-cli: unit.ini:7, manufacturer_string: the file is read as UTF-8, but this line "
         "is not valid UTF-8 (a Latin-1 file?)\n"},
        {"a byte-order mark, which only says UTF-8", "\xEF\xBB\xBF" + kExampleIni, 0, ""},
    };
    // Each case goes through check, write --dry-run and table under --strict with UTF-8 reading.
    // All three must give the same exit code and exactly the same stderr, which is empty for the
    // byte-order mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteText(work / "unit.ini", c.text);
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"check", "unit.ini"},
              std::vector<std::string>{"write", "--dry-run", "--config", "unit.ini"},
              std::vector<std::string>{"table", "unit.ini", "-o", "t.bin"}}) {
            std::vector<std::string> line = {"--strict", "--ini-encoding", "utf-8"};
            line.insert(line.end(), words.begin(), words.end());
            const auto result = Run(line);
            EXPECT_EQ(result.exitCode, c.exitCode) << words[0];
            EXPECT_EQ(result.err, c.error) << words[0];
        }
    }
    // "utf8" without the hyphen is not accepted as an encoding name, and is a usage error with
    // exit 1.
    const auto wrong = Run({"--ini-encoding", "utf8", "check", "example.ini"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_THAT(wrong.err, HasSubstr("--ini-encoding"));
}

TEST_F(CliIniWarningTest, SetValuesMustBeUtf8) {
    // --set values are read as UTF-8. A byte that is not valid UTF-8 is refused with exit 2, while
    // the UTF-8 form of the value passes with no warning at all.
    const auto refused =
        Run({"write", "--dry-run", "--config", "example.ini", "--set", "product_string=Caf\xE9"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err,
              "morlind-cli: --set product_string=...: the value is not valid UTF-8 (the command "
              "line is read as UTF-8, one field byte per character)\n");
    const auto accepted = Run(
        {"write", "--dry-run", "--config", "example.ini", "--set", "product_string=Caf\xC3\xA9"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_THAT(accepted.err, IsEmpty());
}

TEST_F(CliIniWarningTest, ASerialFromAPoolNeedsAConfiguration) {
    // --serial-from without --config is a usage error with exit 1, even though a firmware is
    // given.
    const auto result = Run({"write", "--firmware", "abc.bin", "--serial-from", "line"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "morlind-cli: --serial-from puts the unit's serial into a configuration: give it "
              "with --config\n");
}

}  // namespace
}  // namespace clitest
