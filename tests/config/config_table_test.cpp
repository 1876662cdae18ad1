/*
 * Checks the 128-byte configuration table. Erasing fills it with 0xFF, and sealing writes 0x5A at
 * byte 126 and a checksum at byte 127. The checksum covers bytes 4 to 126 and leaves out the
 * reserved bytes 0 to 3. A table committed from a filled-in form is compared byte for byte with a
 * hand-built layout. The digit checks, hex word formatting and start-up form values are pinned as
 * well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/field_ops.h"
#include "config/form_commit.h"
#include "config/form_state.h"
#include "tests/config/table_builder.h"

namespace {

using namespace config;

// Worked number: bytes 4..125 are 122 bytes of 0xFF and byte 126 is 0x5A, so the byte sum is
// 122*255+90 = 31200, and 31200 mod 256 = 224 = 0xE0.
TEST(ConfigTable, ErasedSealedTableHasChecksumE0) {
    ConfigTable table;
    // The table is zero-filled first so that the loop below proves the erase wrote every byte, not
    // just some.
    table.bytes.fill(0x00);
    EraseConfigTable(table);
    for (std::uint8_t byte : table.bytes) {
        EXPECT_EQ(byte, 0xFF);
    }
    // An erased table is not sealed, because byte 126 still holds 0xFF rather than the seal mark.
    EXPECT_FALSE(IsConfigTableSealed(table));
    SealConfigTable(table);
    EXPECT_EQ(table.bytes[126], 0x5A);
    EXPECT_EQ(table.bytes[127], 0xE0);
    EXPECT_EQ(ConfigChecksum(table), 0xE0);
    EXPECT_TRUE(IsConfigTableSealed(table));
}

TEST(ConfigTable, ChecksumLeavesOutReservedBytesAndItself) {
    ConfigTable table;
    SealConfigTable(table);
    const ConfigTable sealed = table;
    // Bytes 0 and 3 lie in the reserved range, so changing them must leave the checksum alone.
    table.bytes[0] = 0x00;
    table.bytes[3] = 0x12;
    EXPECT_EQ(ConfigChecksum(table), ConfigChecksum(sealed));
    // Byte 4 drops by one (0xFF to 0xFE), so the checksum drops by one; the cast keeps the
    // expectation modulo 256.
    table.bytes[4] = 0xFE;
    EXPECT_EQ(ConfigChecksum(table), static_cast<std::uint8_t>(ConfigChecksum(sealed) - 1));
    // The stored byte 127 no longer matches the recomputed checksum, so the table counts as
    // unsealed.
    EXPECT_FALSE(IsConfigTableSealed(table));
}

// The worked example, byte for byte from byte 0 to byte 127.
TEST(ConfigTable, WorkedTableByteForByte) {
    // Layout: bytes 0..3 reserved, serial at 4..23, manufacturer at 24..67, product at 68..115.
    // Each text field is padded with 0xFF, and its bytes are the ASCII of the text set below.
    std::vector<std::uint8_t> expected = {0xff, 0xff, 0xff, 0xff};
    for (char c : std::string("0123456789ABCDEF")) {
        expected.push_back(static_cast<std::uint8_t>(c));
    }
    expected.insert(expected.end(), 4, 0xff);
    expected.insert(expected.end(), {0x4d, 0x61, 0x6b, 0x65, 0x72});
    expected.insert(expected.end(), 39, 0xff);
    expected.insert(expected.end(), {0x57, 0x69, 0x64, 0x67, 0x65, 0x74});
    expected.insert(expected.end(), 42, 0xff);
    // Vendor 1234 is stored low byte first as 34 12, product 55AA as aa 55, and revision 0100 as
    // 00 01. Then come ff ff (language), 02 (speed Super), ff (power), the 0x5A mark and the
    // checksum.
    expected.insert(expected.end(),
                    {0x34, 0x12, 0xaa, 0x55, 0x00, 0x01, 0xff, 0xff, 0x02, 0xff, 0x5a, 0x40});
    ASSERT_EQ(expected.size(), kConfigTableSize);

    FormInput input = StartupFormInput();
    input.vendorId = "1234";
    input.manufacturerString = "Maker";
    input.productString = "Widget";
    const FormCommit commit = CommitForm(input, StartupFormState());
    ASSERT_TRUE(commit.Succeeded());
    const ConfigTable& table = commit.table;

    EXPECT_EQ(std::vector<std::uint8_t>(table.bytes.begin(), table.bytes.end()), expected);
    // The bytes 4..126 sum to 24896, and 24896 mod 256 = 64 = 0x40.
    EXPECT_EQ(ConfigChecksum(table), 0x40);
}

TEST(FieldOps, DigitChecks) {
    struct Case {
        std::string text;
        bool hex;
        bool decimal;
    };
    // The empty string fails both checks, so a field with no digits never passes as a number.
    const Case cases[] = {
        {"0", true, true},          {"a1B2", true, false},         {"", false, false},
        {"12G4", false, false},     {"12 4", false, false},        {"01A0", true, false},
        {"0123456789", true, true}, {"abcdefABCDEF", true, false}, {"\t1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHexDigits(c.text), c.hex) << c.text;
        EXPECT_EQ(IsDecimalDigits(c.text.data(), c.text.size()), c.decimal) << c.text;
    }
    // Only the given length counts.
    EXPECT_TRUE(IsHexDigits("12G4", 2));
    // A zero length is refused just like an empty string.
    EXPECT_FALSE(IsHexDigits("12G4", 0));
}

// The result is always four upper-case digits, zero-padded on the left.
TEST(FieldOps, FormatHexWord) {
    EXPECT_EQ(FormatHexWord(0), "0000");
    EXPECT_EQ(FormatHexWord(0x0100), "0100");
    EXPECT_EQ(FormatHexWord(0x55AA), "55AA");
    EXPECT_EQ(FormatHexWord(0x000F), "000F");
    EXPECT_EQ(FormatHexWord(0xabcd), "ABCD");
}

TEST(FormState, StartupValues) {
    const FormState form = StartupFormState();
    EXPECT_EQ(form.serialNumber, "0123456789ABCDEF");
    EXPECT_EQ(form.manufacturerString, "Brelcom");
    EXPECT_EQ(form.productString, "BR4870");
    EXPECT_EQ(form.highestSpeed, Speed::Super);
    EXPECT_EQ(form.vendorId, 0xE1D0);
    EXPECT_EQ(form.productId, 0x55AA);
    EXPECT_EQ(form.deviceRevision, 0x0100);

    const FormInput input = StartupFormInput();
    EXPECT_EQ(input.vendorId, "E1D0");
    EXPECT_EQ(input.productId, "55AA");
    EXPECT_EQ(input.deviceRevision, "0100");
    EXPECT_EQ(input.speedText, "Super");
    // Speed index 2 is Super; the commit tests show the index becomes the speed byte at 124.
    EXPECT_EQ(input.speedIndex, 2);
}

}  // namespace
