// The configuration value: decode after encode is the identity over every byte a text can hold,
// every choice and the longest texts; INI text, value, table, value and INI text again agree;
// and a loaded value keeps where each field came from.

#include "config/configuration.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/form_state.h"
#include "config/ini_reader.h"
#include "config/ini_writer.h"
#include "config/sourced_configuration.h"
#include "tests/support/temp_dir.h"

namespace config {

// Test failures show the value field by field.
void PrintTo(const Configuration& v, std::ostream* out) {
    *out << std::hex << "{vendor " << v.vendorId << ", product " << v.productId << ", revision "
         << v.deviceRevision << ", serial " << ::testing::PrintToString(v.serialNumber)
         << ", manufacturer " << ::testing::PrintToString(v.manufacturerString) << ", product "
         << ::testing::PrintToString(v.productString) << ", speed "
         << (v.highestSpeed ? static_cast<int>(*v.highestSpeed) : -1) << ", language "
         << static_cast<int>(v.languageId) << ", power " << static_cast<int>(v.powerMode) << "}";
}

}  // namespace config

namespace {

using namespace config;

// `count` bytes of the cycle 0x00, 0x01, ... 0xFF from `first` on; a last byte 0xFF, which the
// table's padding would swallow, becomes 0xFE.
std::string Cycle(unsigned first, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>((first + i) & 0xFFu));
    }
    if (!bytes.empty() && static_cast<unsigned char>(bytes.back()) == 0xFF) {
        bytes.back() = static_cast<char>(0xFE);
    }
    return bytes;
}

// Values that cover every byte in every text field at every place it can stand, each speed and
// each missing choice, the longest and the empty texts, and the extreme numbers.
std::vector<Configuration> TableOfValues() {
    const std::optional<Speed> speeds[] = {Speed::Full, Speed::High, Speed::Super, std::nullopt};
    std::vector<Configuration> values;
    for (unsigned first = 0; first < 256; first += 4) {
        Configuration value;
        value.vendorId = static_cast<std::uint16_t>(first * 257);
        value.productId = static_cast<std::uint16_t>(0xFFFF - first);
        value.deviceRevision = static_cast<std::uint16_t>(0x9999 - first);
        value.serialNumber = Cycle(first, kSerialWidth);
        value.manufacturerString = Cycle(first + 20, kManufacturerWidth);
        value.productString = Cycle(first + 64, kProductWidth);
        value.highestSpeed = speeds[(first / 4) % 4];
        values.push_back(value);
    }
    Configuration shortest;  // empty texts, no speed
    values.push_back(shortest);
    Configuration inner = values.front();  // 0xFF inside a text stays
    inner.productString = std::string(
        "a\xFF"
        "b");
    values.push_back(inner);
    return values;
}

TEST(Configuration, DecodeAfterEncodeIsTheIdentity) {
    for (const Configuration& value : TableOfValues()) {
        const ConfigTable table = SealedTable(value);
        EXPECT_TRUE(IsConfigTableSealed(table));
        EXPECT_EQ(ConfigurationOf(table), value) << "serial " << value.serialNumber.size();
        // Encoding a decoded table gives the same bytes.
        EXPECT_EQ(SealedTable(ConfigurationOf(table)), table);
    }
}

TEST(Configuration, NumbersAndChoicesTakeTheirPlaces) {
    Configuration value;
    value.vendorId = 0xE1D0;
    value.deviceRevision = 0x0210;
    value.highestSpeed = Speed::Super;
    const ConfigTable table = SealedTable(value);
    EXPECT_EQ(table.bytes[kVendorIdOffset], 0xD0);
    EXPECT_EQ(table.bytes[kVendorIdOffset + 1], 0xE1);
    EXPECT_EQ(table.bytes[kDeviceRevisionOffset], 0x10);
    EXPECT_EQ(table.bytes[kHighestSpeedOffset], 0x02);
    EXPECT_EQ(ReadWord(table, kLanguageIdOffset), 0xFFFF);
    EXPECT_EQ(table.bytes[kPowerModeOffset], 0xFF);  // self
    EXPECT_EQ(table.bytes[kSerialOffset], 0xFF);     // empty text: all padding
}

// Texts an INI value can carry: no zero byte, space, equals sign, line feed, nor a last 0xFF.
std::string IniBytes(std::mt19937& random, std::size_t count) {
    std::string text;
    while (text.size() < count) {
        const auto c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
        if (c != ' ' && c != '=' && c != '\n' && c != '\r') {
            text.push_back(c);
        }
    }
    if (!text.empty() && static_cast<unsigned char>(text.back()) == 0xFF) {
        text.back() = 'x';
    }
    return text;
}

std::string HexDigits(std::mt19937& random, std::size_t count, bool decimal = false) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[std::uniform_int_distribution<std::size_t>(0, decimal ? 9 : 15)(random)];
    }
    return text;
}

// INI text -> value -> table -> value -> INI text, over files whose fields reach every length
// and byte an INI value can hold, and every speed.
TEST(Configuration, IniValueTableValueIniRoundTrip) {
    testsupport::TempDir dir;
    const std::string path = (dir / "unit.ini").string();
    std::mt19937 random(20261213);
    const char* const speeds[] = {"Full", "High", "Super"};
    for (int i = 0; i < 600; ++i) {
        const bool longest = i % 3 == 0;
        const std::string ini =
            "[usb_config]\r\nvendor_id = " + HexDigits(random, 4) +
            "\r\nproduct_id = " + HexDigits(random, 4) +
            "\r\ndevice_revision = " + HexDigits(random, 4, true) +
            "\r\nserial_number = " + HexDigits(random, longest ? 20 : 12 + i % 9) +
            "\r\nmanufacturer_string = " + IniBytes(random, longest ? 44 : i % 45) +
            "\r\nproduct_string = " + IniBytes(random, longest ? 48 : i % 49) +
            "\r\nhighest_speed = " + speeds[i % 3];
        testsupport::WriteText(path, ini);

        ConfigTable loadedTable;
        FormState state = StartupFormState();
        const LoadResult loaded = LoadIniFile(path, loadedTable, state);
        ASSERT_FALSE(loaded.refusal) << loaded.refusal->message;
        SourcedConfiguration sourced;
        ASSERT_TRUE(LoadIniInto(ini, "unit.ini", sourced)) << i;
        const auto value = CheckedConfiguration(sourced, "unit.ini");
        ASSERT_TRUE(value) << value.error().detail;
        EXPECT_EQ(*value, state) << i;  // the desktop's Load gives the same value

        const ConfigTable table = SealedTable(*value);
        EXPECT_EQ(table, loadedTable) << i;  // the table Load itself built
        const Configuration again = ConfigurationOf(table);
        EXPECT_EQ(again, *value) << i;
        EXPECT_EQ(FormatIniFile(FormOf(again)), ini) << i;
    }
}

// Each field remembers the last line or given value that set it, and the check names it there.
TEST(Configuration, OriginsNameTheLineOrTheGivenValue) {
    SourcedConfiguration sourced;
    ASSERT_TRUE(
        LoadIniInto("[usb_config]\nvendor_id = 1234\n\nserial_number = 0123456789AB\n"
                    "VENDOR_ID = abcd\n",
                    "unit.ini", sourced));
    EXPECT_EQ(sourced.value.vendorId, 0xABCD);
    EXPECT_EQ(sourced.origins[FieldNumber(TextField::VendorId)],
              platform::Subject::OfFile("unit.ini", 5));
    EXPECT_FALSE(sourced.origins[FieldNumber(ChoiceField::HighestSpeed)]);
    EXPECT_EQ(sourced.value.highestSpeed, Speed::High);  // as a browsed form has it

    // A refused line is named by its number; the lines before it stay.
    SourcedConfiguration refused;
    const auto load =
        LoadIniInto("[usb_config]\nproduct_id = 1234\nserial_number = 0123\n", "unit.ini", refused);
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().subject, platform::Subject::OfFile("unit.ini", 3));
    EXPECT_EQ(load.error().detail, "Serial Number is invalid ! (From 12 to 20 characters)");
    EXPECT_EQ(refused.value.productId, 0x1234);

    const platform::Subject given = platform::Subject::OfFile("--set product_id=12");
    ASSERT_TRUE(SetGivenField(sourced, "product_id", "55AA", given));
    ASSERT_FALSE(SetGivenField(sourced, "power_mode", "bus", given));
    EXPECT_EQ(sourced.origins[FieldNumber(TextField::ProductId)], given);

    // The first field the commit refuses: one nothing gave names the file and the key.
    const auto checked = CheckedConfiguration(sourced, "unit.ini");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().subject, platform::Subject::OfFile("unit.ini"));
    EXPECT_EQ(checked.error().detail,
              "no device_revision line: Device Revision is invalid ! (Contain 4 charaters)");
    ASSERT_TRUE(SetGivenField(sourced, "device_revision", "0100", given));
    const auto later = CheckedConfiguration(sourced, "unit.ini", SerialCheck::GivenLater);
    ASSERT_TRUE(later) << later.error().detail;
    EXPECT_EQ(later->serialNumber, "");
    EXPECT_EQ(later->productId, 0x55AA);
}

TEST(Configuration, SetFieldTakesLoadsRules) {
    Configuration value = StartupFormState();
    ASSERT_TRUE(SetField(value, "VENDOR_ID", "12ab"));
    EXPECT_EQ(value.vendorId, 0x12AB);
    ASSERT_TRUE(SetField(value, "highest_speed", "FULL"));
    EXPECT_EQ(value.highestSpeed, Speed::Full);
    ASSERT_TRUE(SetField(value, "serial_number", "00A1B2C3D4E5"));
    EXPECT_EQ(SealedTable(value).bytes[kSerialOffset + 12], 0xFF);

    const struct {
        const char* key;
        const char* value;
        const char* detail;
    } refused[] = {
        {"vendor_id", "12G4", "Vendor ID is invalid ! (Character in the range 0~9 and A~F)"},
        {"serial_number", "0123", "Serial Number is invalid ! (From 12 to 20 characters)"},
        {"power_mode", "bus", "\"Power Mode\" : Unknown Choice ! (In ini file)"},
        {"colour", "red", "no such field; the fields are vendor_id, product_id,"},
    };
    for (const auto& c : refused) {
        const Configuration before = value;
        const auto set = SetField(value, c.key, c.value);
        ASSERT_FALSE(set) << c.key;
        EXPECT_EQ(set.error().subject.field, c.key);
        EXPECT_EQ(set.error().detail.rfind(c.detail, 0), 0u) << set.error().detail;
        EXPECT_EQ(value, before);  // a refused value changes nothing
    }
}

}  // namespace
