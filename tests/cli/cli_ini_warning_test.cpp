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
         "per character (Latin-1)"},
        {"a text ending in FF", "product_string = Caf\xFF\r\n",
         "unit.ini:7, product_string: the value ends in the byte FF"},
    };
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
        EXPECT_THAT(strict.err, HasSubstr("morlind-cli: " + c.warning));
        EXPECT_THAT(strict.err, HasSubstr("(--strict)\n"));
    }
}

TEST_F(CliIniWarningTest, AFileWithoutSurprisesGivesNoWarning) {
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
    EXPECT_THAT(checked.err, HasSubstr("bom.ini:1: The ini file is invalid !"));
}

TEST_F(CliIniWarningTest, SetValuesMustBeUtf8) {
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
    const auto result = Run({"write", "--firmware", "abc.bin", "--serial-from", "line"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "morlind-cli: --serial-from puts the unit's serial into a configuration: give it "
              "with --config\n");
}

}  // namespace
}  // namespace clitest
