// Loading a configuration from INI text and overrides, as values: where each refusal comes
// from, and that an override is a later line of the same text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "programming/configuration_load.h"

namespace {

using platform::ProblemKind;
using platform::Subject;
using programming::FieldOverride;
using programming::LoadConfiguration;

// Checks LoadConfiguration, which takes optional INI text, a list of overrides and a source name,
// and returns either a configuration or a problem with a kind, a subject and a detail. An override
// is expected to replace a value exactly as a later line of the text would, and bytes above ASCII
// pass through unchanged. A table of refusals pins each detail and its subject: file name and line
// number for a text line, the override's own wording for an override, and the bare source name
// when no text was given. A GivenLater serial check loads without a serial, which WithSerial then
// sets.
const std::string kHead = "[usb_config]\r\n";
const std::string kComplete =
    kHead +
    "vendor_id = 1234\r\nproduct_id = 55AA\r\ndevice_revision = 0100\r\n"
    "serial_number = 00A1B2C3D4E5F601\r\nmanufacturer_string = Brelcom\r\n"
    "product_string = BR4870\r\nhighest_speed = Super\r\n";

// The third member is the override's own wording, which a refused override reports as its subject:
// Set("vendor_id", "12345") gives "--set vendor_id=12345".
FieldOverride Set(const std::string& key, const std::string& value) {
    return {key, value, "--set " + key + "=" + value};
}

TEST(ConfigurationLoadTest, OverridesActAsLaterLinesOfTheText) {
    const auto loaded = LoadConfiguration(kComplete, {}, "unit.ini");
    ASSERT_TRUE(loaded) << loaded.error().detail;
    EXPECT_EQ(loaded->vendorId, 0x1234);
    EXPECT_EQ(loaded->highestSpeed, config::Speed::Super);

    // VENDOR_ID is written in capitals yet still replaces vendor_id. The 12-character serial sits
    // at the lower bound the commit accepts. product_string is not overridden, so it keeps the
    // text's BR4870.
    const std::vector<FieldOverride> overrides = {Set("VENDOR_ID", "abcd"),
                                                  Set("serial_number", "FFEEDDCCBBAA"),
                                                  Set("highest_speed", "Full")};
    const auto changed = LoadConfiguration(kComplete, overrides, "unit.ini");
    ASSERT_TRUE(changed) << changed.error().detail;
    EXPECT_EQ(changed->vendorId, 0xABCD);
    EXPECT_EQ(changed->serialNumber, "FFEEDDCCBBAA");
    EXPECT_EQ(changed->highestSpeed, config::Speed::Full);
    EXPECT_EQ(changed->productString, "BR4870");

    // Bytes outside ASCII reach the value unchanged, from the text as from an override.
    const auto latin =
        LoadConfiguration(kComplete + "product_string = Caf\xE9\r\n",
                          std::vector{Set("manufacturer_string", "\xFF\x01")}, "unit.ini");
    ASSERT_TRUE(latin) << latin.error().detail;
    EXPECT_EQ(latin->productString, "Caf\xE9");
    EXPECT_EQ(latin->manufacturerString, "\xFF\x01");
}

// Every refusal names where the refused value came from, in the desktop's words.
TEST(ConfigurationLoadTest, RefusalsNameTheLineOrOverrideThatGaveTheValue) {
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::vector<FieldOverride> overrides;
        Subject subject;
        std::string detail;
    } cases[] = {
        {"a refused line",
         kHead + "product_id = 1234\r\nvendor_id = 12G4\r\n",
         {},
         Subject::OfFile("unit.ini", 3),
         "Vendor ID is invalid ! (Character in the range 0~9 and A~F)"},
        {"no section",
         std::string("vendor_id = 1234\r\n"),
         {},
         Subject::OfFile("unit.ini", 1),
         "The ini file is invalid !"},
        {"an unknown key",
         kHead + "\r\ncolour = red\r\n",
         {},
         Subject::OfFile("unit.ini", 3),
         "Configuration string of line 3 in ini file is invalid !"},
        {"a refused override",
         kComplete,
         {Set("vendor_id", "12345")},
         Subject::OfFile("--set vendor_id=12345"),
         "Vendor ID is invalid ! (Contain 4 characters)"},
        {"a line's unknown choice, in the desktop's words",
         kHead + "power_mode = bus\r\n",
         {},
         Subject::OfFile("unit.ini", 2),
         "\"Power Mode\" : Unknown Choice ! (In ini file)"},
        {"an override's unknown choice, which came from no file",
         kComplete,
         {Set("power_mode", "bus")},
         Subject::OfFile("--set power_mode=bus"),
         "\"Power Mode\" : Unknown Choice ! (the choices: self)"},
        {"the commit refuses an override's value",
         kComplete,
         {Set("serial_number", "0123")},
         Subject::OfFile("--set serial_number=0123"),
         "Serial Number is invalid ! (From 12 to 20 characters)"},
        {"the commit refuses a line's value",
         kHead + "serial_number = 0123\r\n",
         {},
         Subject::OfFile("unit.ini", 2),
         "Serial Number is invalid ! (From 12 to 20 characters)"},
        {"nothing gave the field",
         std::nullopt,
         {Set("vendor_id", "1234")},
         Subject::OfFile("the command line"),
         "no product_id line: Product ID is invalid ! (Contain 4 charaters)"},
    };
    // With text, the source is unit.ini and subjects carry a line number. Without text, the source
    // is "the command line", which the last case expects as the bare subject.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded =
            LoadConfiguration(c.text, c.overrides,
                              c.text ? std::string("unit.ini") : std::string("the command line"));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, ProblemKind::InputRefused);
        EXPECT_EQ(loaded.error().subject, c.subject);
        EXPECT_EQ(loaded.error().detail, c.detail);
    }
    // UnreadableIni builds the problem for an ini file that can't be read. Its detail is the fixed
    // text checked here.
    EXPECT_EQ(programming::UnreadableIni("gone.ini").detail, "The ini file can't be readed !");
}

// A pool's or a device's serial enters the loaded configuration as a value: the text needs no
// serial line, and one it gives is replaced.
TEST(ConfigurationLoadTest, ASerialGivenLaterIsSetOnTheValue) {
    // The header and three fields with no serial_number line, which the default check refuses.
    const std::string noSerial = kHead +
                                 "vendor_id = 1234\r\nproduct_id = 55AA\r\n"
                                 "device_revision = 0100\r\n";
    EXPECT_FALSE(LoadConfiguration(noSerial, {}, "unit.ini"));
    // Under GivenLater both texts load with an empty serial, even kComplete with its own serial
    // line. WithSerial then sets a 12-character serial. Passing the result through SealedTable and
    // ConfigurationOf must give back an equal configuration.
    for (const std::string& text : {noSerial, kComplete}) {
        const auto loaded =
            LoadConfiguration(text, {}, "unit.ini", config::SerialCheck::GivenLater);
        ASSERT_TRUE(loaded) << loaded.error().detail;
        EXPECT_EQ(loaded->serialNumber, "");
        const auto serialized = programming::WithSerial(*loaded, "0000000000AB");
        ASSERT_TRUE(serialized) << serialized.error().detail;
        EXPECT_EQ(serialized->serialNumber, "0000000000AB");
        EXPECT_EQ(config::ConfigurationOf(config::SealedTable(*serialized)), *serialized);
    }
    // Load's rules still refuse a malformed serial line: the text is wrong whatever comes later.
    EXPECT_FALSE(LoadConfiguration(kHead + "serial_number = XYZ\r\n", {}, "unit.ini",
                                   config::SerialCheck::GivenLater));

    // WithSerial refuses a non-hex character even on a default configuration. The subject carries
    // the refused serial rather than a file, and the detail text, including its space after the
    // parenthesis, is matched exactly.
    const auto refused = programming::WithSerial(config::Configuration{}, "0000000000G4");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().subject.serial, "0000000000G4");
    EXPECT_EQ(refused.error().detail,
              "Serial Number is invalid ! ( Character in the range 0~9 and A~F)");
}

}  // namespace
