/*
 * Checks CommitForm, which validates a FormInput together with a FormState and builds the
 * configuration table. Fields are checked and written in order: vendor ID, product ID, device
 * revision, serial number, manufacturer string, then product string. The first refusal stops the
 * commit, leaves the table unsealed, and keeps only the bytes of the fields before it. Each
 * parameterized case edits the start-up input, then compares the refusal message and the whole
 * table with patches over the erased table. Two further tests check the committed Configuration
 * value and the form that shows it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/form_commit.h"
#include "config/form_state.h"
#include "tests/config/table_builder.h"

namespace {

using namespace config;
using configtest::Chars;
using configtest::Patch;
using configtest::TableWith;

// The start-up form's table apart from the serial number.
const std::vector<Patch> kStartupRest = {
    {24, Chars("Brelcom")},
    {68, Chars("BR4870")},
    {116, {0xD0, 0xE1, 0xAA, 0x55, 0x00, 0x01, 0xFF, 0xFF, 0x02, 0xFF}},
};

// These are the start-up vendor, product and revision words, little-endian from byte 116 (E1D0 is
// stored as D0 E1). A refusal at the serial number or any later field leaves just these.
const std::vector<Patch> kWords = {{116, {0xD0, 0xE1, 0xAA, 0x55, 0x00, 0x01}}};

// The 16 serial characters fill bytes 4..19; the last four bytes of the 20-byte field stay 0xFF.
const Patch kStartupSerial{4, Chars("0123456789ABCDEF")};

// The start-up form's table with another serial number, then the extra bytes.
std::vector<Patch> StartupWith(Patch serial, const std::vector<Patch>& extra = {}) {
    // The extras are appended after the start-up bytes so they replace them where they overlap. In
    // the speed cases, for example, the byte at 124 becomes 0x00 or 0x01 instead of 0x02.
    std::vector<Patch> patches = kStartupRest;
    patches.push_back(std::move(serial));
    patches.insert(patches.end(), extra.begin(), extra.end());
    return patches;
}

// A case is one edit to the start-up input, with its expected message and table.
struct CommitCase {
    std::string name;
    std::function<void(FormInput&)> change;
    std::string message;       // empty: accepted
    std::vector<Patch> table;  // sealed when accepted, unsealed after a refusal
};

// The refusal tables show how far the commit got. ProductShort keeps only the vendor word, while
// RevisionShort keeps the vendor and product words.
std::vector<CommitCase> CommitCases() {
    return {
        {"StartupForm", [](FormInput&) {}, "", StartupWith(kStartupSerial)},
        {"Cleared",
         [](FormInput& f) {
             // Every field is emptied, but only the vendor message appears, because the vendor is
             // checked first. An empty vendor fails the length rule before the digit rule.
             f.vendorId = f.productId = f.deviceRevision = "";
             f.serialNumber = f.manufacturerString = f.productString = "";
         },
         "Vendor ID is invalid ! (Contain 4 characters)",
         {}},
        // The length rule comes before the character rule.
        {"VendorThreeWithBadDigit",
         [](FormInput& f) { f.vendorId = "12G"; },
         "Vendor ID is invalid ! (Contain 4 characters)",
         {}},
        {"VendorBadDigit",
         [](FormInput& f) { f.vendorId = "12G4"; },
         "Vendor ID is invalid ! (Character in the range 0~9 and A~F)",
         {}},
        {"ProductShort",
         [](FormInput& f) { f.productId = "55A"; },
         "Product ID is invalid ! (Contain 4 charaters)",
         {{116, {0xD0, 0xE1}}}},
        {"ProductBadDigit",
         [](FormInput& f) { f.productId = "x5AA"; },
         "Product ID is invalid ! (Character in the range 0~9 and A~F)",
         {{116, {0xD0, 0xE1}}}},
        {"RevisionShort",
         [](FormInput& f) { f.deviceRevision = "01A"; },
         "Device Revision is invalid ! (Contain 4 charaters)",
         {{116, {0xD0, 0xE1, 0xAA, 0x55}}}},
        {"RevisionHexDigit",
         [](FormInput& f) { f.deviceRevision = "01A0"; },
         "Device Revision is invalid ! (Character in the range 0~9)",
         {{116, {0xD0, 0xE1, 0xAA, 0x55}}}},
        {"SerialElevenWithBadDigit", [](FormInput& f) { f.serialNumber = "0123456789G"; },
         "Serial Number is invalid ! (From 12 to 20 characters)", kWords},
        {"SerialTwentyOne", [](FormInput& f) { f.serialNumber = std::string(21, 'a'); },
         "Serial Number is invalid ! (From 12 to 20 characters)", kWords},
        {"SerialBadDigit", [](FormInput& f) { f.serialNumber = "0123456789AG"; },
         "Serial Number is invalid ! (Character in the range 0~9 and A~F)", kWords},
        {"SerialTwelve", [](FormInput& f) { f.serialNumber = "0123456789ab"; }, "",
         StartupWith({4, Chars("0123456789ab")})},
        {"SerialTwenty", [](FormInput& f) { f.serialNumber = "0123456789abcdefABCD"; }, "",
         StartupWith({4, Chars("0123456789abcdefABCD")})},
        {"Manufacturer45",
         [](FormInput& f) { f.manufacturerString = std::string(45, 'm'); },
         "Manufacturer String is invalid ! (At most 44 characters)",
         {kWords[0], kStartupSerial}},
        {"Product49",
         [](FormInput& f) { f.productString = std::string(49, 'p'); },
         "Product String is invalid ! (At most 48 characters)",
         {kWords[0], kStartupSerial, {24, Chars("Brelcom")}}},
        {"LongestStrings",
         [](FormInput& f) {
             // At their longest, the two strings fill bytes 24..115 exactly, with no padding byte
             // between them.
             f.manufacturerString = std::string(44, 'm');
             f.productString = std::string(48, 'p');
         },
         "",
         {kWords[0],
          kStartupSerial,
          {24, Chars(std::string(44, 'm') + std::string(48, 'p'))},
          {122, {0xFF, 0xFF, 0x02, 0xFF}}}},
        {"EmptyStrings",
         [](FormInput& f) { f.manufacturerString = f.productString = ""; },
         "",
         {kWords[0], kStartupSerial, {124, {0x02}}}},
        {"NoSelections",
         [](FormInput& f) { f.languageIndex = f.speedIndex = f.powerIndex = -1; },
         "",
         {kWords[0], kStartupSerial, {24, Chars("Brelcom")}, {68, Chars("BR4870")}}},
        {"SpeedFullAndOtherIndexes",
         [](FormInput& f) {
             // Speed index 0 writes 0x00 at 124. Language index 1 and power index 3 leave bytes
             // 122..123 and 125 at 0xFF, as in the start-up table, so these selections never reach
             // the table bytes.
             f.speedIndex = 0;
             f.languageIndex = 1;
             f.powerIndex = 3;
         },
         "", StartupWith(kStartupSerial, {{124, {0x00}}})},
        {"SpeedHigh", [](FormInput& f) { f.speedIndex = 1; }, "",
         StartupWith(kStartupSerial, {{124, {0x01}}})},
    };
}

// Test names and failure reports show the case's name, not its bytes.
void PrintTo(const CommitCase& c, std::ostream* out) {
    *out << c.name;
}

class CommitCaseTest : public testing::TestWithParam<CommitCase> {};

TEST_P(CommitCaseTest, ValidateOnly) {
    const CommitCase& c = GetParam();
    FormInput input = StartupFormInput();
    // Each case starts from a fresh start-up input, so the cases stay independent.
    c.change(input);

    const FormCommit commit = CommitForm(input, StartupFormState());
    const std::optional<Refusal>& refusal = commit.refusal;
    const ConfigTable& table = commit.table;

    // An empty message marks an accepted case.
    if (c.message.empty()) {
        EXPECT_FALSE(refusal) << refusal->message;
    } else {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(refusal->caption, RefusalCaption::Error);
        EXPECT_FALSE(commit.Succeeded());
        // A refused commit is not sealed, so the mark and checksum bytes keep their erased 0xFF.
        EXPECT_EQ(table.bytes[126], 0xFF);
        EXPECT_EQ(table.bytes[127], 0xFF);
    }
    // The whole table is compared, and the expectation is sealed only for accepted cases.
    EXPECT_EQ(table, TableWith(c.table, c.message.empty()));
}

// The case names become the test names, so each must be unique and usable as a test identifier.
INSTANTIATE_TEST_SUITE_P(Form, CommitCaseTest, testing::ValuesIn(CommitCases()),
                         [](const auto& info) { return info.param.name; });

// The commit's value holds what the form gave, and the table is sealed from it; the form that
// shows the value is the form committed, numbers in upper case.
TEST(FormCommit, TheValueHoldsTheFormAndSealsToTheTable) {
    // The lower-case vendor digits are accepted and read as 0x1A2B.
    FormInput input = StartupFormInput();
    input.vendorId = "1a2b";
    input.deviceRevision = "0210";
    input.serialNumber = "0123456789ab";
    input.manufacturerString = "";
    // Speed indexes -1..2 run through none, Full, High and Super, with the matching item text.
    for (int speed = -1; speed <= 2; ++speed) {
        input.speedIndex = speed;
        input.speedText = SpeedItemText(speed);
        input.languageIndex = speed % 2;  // -1, 0, 1: none, English, none
        // The power index is 0 for speeds -1 and 0, and -1 (nothing selected) for speeds 1 and 2.
        input.powerIndex = speed < 1 ? 0 : -1;
        const FormCommit commit = CommitForm(input, StartupFormState());
        ASSERT_TRUE(commit.Succeeded()) << speed;

        const Configuration& value = commit.configuration;
        EXPECT_EQ(value.vendorId, 0x1A2B);
        EXPECT_EQ(value.productId, 0x55AA);
        EXPECT_EQ(value.deviceRevision, 0x0210);
        EXPECT_EQ(value.serialNumber, "0123456789ab");
        EXPECT_EQ(value.manufacturerString, "");
        EXPECT_EQ(value.productString, "BR4870");
        EXPECT_EQ(value.languageId, Language::English);  // its one choice, selected or not
        EXPECT_EQ(value.powerMode, Power::Self);
        // Index -1 gives no speed; indexes 0..2 convert straight to Speed.
        EXPECT_EQ(value.highestSpeed,
                  speed < 0 ? std::nullopt : std::optional(static_cast<Speed>(speed)));
        // The commit's table must be exactly what sealing its own value produces.
        EXPECT_EQ(commit.table, SealedTable(value)) << speed;

        // The displayed form spells the vendor in upper case and always shows language and power
        // at index 0, whatever was selected.
        FormInput shown = input;
        shown.vendorId = "1A2B";
        shown.languageIndex = shown.powerIndex = 0;
        EXPECT_EQ(FormOf(value), shown) << speed;
    }
}

// A refused field leaves the fields before it as the form gave them and the rest as the form
// state held them; the table holds only the fields before it.
TEST(FormCommit, ARefusalKeepsTheFieldsBeforeIt) {
    // The four-character serial fails the length rule. The product string "Other" comes after the
    // serial, so it is never taken.
    FormInput input = StartupFormInput();
    input.vendorId = "1a2b";
    input.deviceRevision = "0210";
    input.serialNumber = "0123";
    input.productString = "Other";
    FormState before = StartupFormState();
    // The speed in the prior state is Full. It is checked after the serial, so the refusal leaves
    // it as it was.
    before.highestSpeed = Speed::Full;

    const FormCommit commit = CommitForm(input, before);

    ASSERT_FALSE(commit.Succeeded());
    // The refusal names the serial number field, the first one that failed.
    EXPECT_EQ(commit.refusal->field, FormField(TextField::SerialNumber));
    FormState expected = before;
    expected.vendorId = 0x1A2B;
    expected.deviceRevision = 0x0210;
    // Vendor and revision come from the input, and the serial and everything after it come from
    // the prior state.
    EXPECT_EQ(commit.configuration, expected);
    // The table holds vendor 2B 1A, product AA 55 and revision 10 02. All else stays erased, and
    // the table is unsealed.
    EXPECT_EQ(commit.table, TableWith({{116, {0x2B, 0x1A, 0xAA, 0x55, 0x10, 0x02}}}, false));
}

}  // namespace
