/*
 * Holds one rule per configuration field: for a text field its INI key, character rule, length
 * bounds, table place and four refusal messages; for a choice its key, caption, INI values, codes
 * and table place. RuleFor indexes the arrays by the enumeration's value, so their order must
 * follow TextField and ChoiceField. The other functions check a value against a rule, find a field
 * or choice by name or code, and build messages and the key list.
 */
#include "config/field_rules.h"

#include <tuple>
#include <type_traits>

#include "config/field_ops.h"

namespace config {

// Each text rule's messages are Load's character and length ones, then the commit's length and
// character ones; the three word fields take exactly four digits.
const std::array<TextFieldRule, 6> kTextFieldRules = {{
    {TextField::VendorId, "vendor_id", CharacterRule::HexDigits, 4, 4, kVendorIdOffset, kWordWidth,
     true, "Vendor ID is invalid ! (Character in the range 0~9 and A~F)",
     "Vendor ID is invalid ! (Contain 4 characters)",
     "Vendor ID is invalid ! (Contain 4 characters)",
     "Vendor ID is invalid ! (Character in the range 0~9 and A~F)"},
    {TextField::ProductId, "product_id", CharacterRule::HexDigits, 4, 4, kProductIdOffset,
     kWordWidth, true, "Product ID is invalid ! (Character in the range 0~9 and A~F)",
     "Product ID is invalid ! (Contain 4 charaters)",
     "Product ID is invalid ! (Contain 4 charaters)",
     "Product ID is invalid ! (Character in the range 0~9 and A~F)"},
    {TextField::DeviceRevision, "device_revision", CharacterRule::DecimalDigits, 4, 4,
     kDeviceRevisionOffset, kWordWidth, true,
     "Device Revision is invalid ! (Character in the range 0~9)",
     "Device Revision is invalid ! (Contain 4 charaters)",
     "Device Revision is invalid ! (Contain 4 charaters)",
     "Device Revision is invalid ! (Character in the range 0~9)"},
    // Load's character message has a space after the parenthesis; the commit's has none.
    {TextField::SerialNumber, "serial_number", CharacterRule::HexDigits, 12, 20, kSerialOffset,
     kSerialWidth, false, "Serial Number is invalid ! ( Character in the range 0~9 and A~F)",
     "Serial Number is invalid ! (From 12 to 20 characters)",
     "Serial Number is invalid ! (From 12 to 20 characters)",
     "Serial Number is invalid ! (Character in the range 0~9 and A~F)"},
    // The strings have no character rule. Load names the value's length; the form's fields
    // can't hold an over-long text, so the commit's refusal only names the limit.
    {TextField::ManufacturerString, "manufacturer_string", CharacterRule::Any, 0,
     kManufacturerWidth, kManufacturerOffset, kManufacturerWidth, false, "",
     "Manufacturer String[%u] is invalid ! (At most %u characters)",
     "Manufacturer String is invalid ! (At most 44 characters)", ""},
    {TextField::ProductString, "product_string", CharacterRule::Any, 0, kProductWidth,
     kProductOffset, kProductWidth, false, "",
     "Product String[%u] is invalid ! (At most %u characters)",
     "Product String is invalid ! (At most 48 characters)", ""},
}};

// Each choice rule gives its key, the caption used in messages, its INI values, a capitalised
// list, the codes, their count and its place; only the language is a word wide, the other two one
// byte.
const std::array<ChoiceRule, 3> kChoiceRules = {{
    {ChoiceField::HighestSpeed,
     "highest_speed",
     "Highest USB Speed",
     {"full", "high", "super"},
     {"Full", "High", "Super"},
     {kSpeedFull, kSpeedHigh, kSpeedSuper},
     3,
     kHighestSpeedOffset,
     1},
    {ChoiceField::LanguageId,
     "language_id",
     "Language ID",
     {"english"},
     {"English"},
     {kLanguageEnglish},
     1,
     kLanguageIdOffset,
     kWordWidth},
    {ChoiceField::PowerMode,
     "power_mode",
     "Power Mode",
     {"self"},
     {"Self"},
     {kPowerSelf},
     1,
     kPowerModeOffset,
     1},
}};

// 6 text rules plus 3 choice rules must equal kFieldCount, so a field added to one array without
// the count fails to compile.
static_assert(kFieldCount == std::tuple_size_v<std::remove_cv_t<decltype(kTextFieldRules)>> +
                                 std::tuple_size_v<std::remove_cv_t<decltype(kChoiceRules)>>);

namespace {

bool CharactersHold(CharacterRule rule, std::string_view value) {
    switch (rule) {
        case CharacterRule::HexDigits:
            return IsHexDigits(value);
        case CharacterRule::DecimalDigits:
            return IsDecimalDigits(value);
        case CharacterRule::Any:
            break;
    }
    return true;
}

bool LengthHolds(const TextFieldRule& rule, std::string_view value) {
    // A minimum of 0 lets the two strings be empty; the serial needs 12 to 20 characters.
    return value.size() >= rule.minLength && value.size() <= rule.maxLength;
}

// Puts the numbers in place of the %u markers of `format`, in order.
std::string FormatLengths(std::string_view format, std::size_t first, std::size_t second) {
    std::string text(format);
    // Markers beyond those found stay as they are; a 50-character manufacturer string gives
    // "Manufacturer String[50] is invalid ! (At most N characters)", N being its maxLength.
    for (std::size_t number : {first, second}) {
        std::size_t at = text.find("%u");
        if (at != std::string::npos) {
            text.replace(at, 2, std::to_string(number));
        }
    }
    return text;
}

}  // namespace

const TextFieldRule& RuleFor(TextField field) {
    // The enumeration's value is the array index, so vendor_id is rule 0 and serial_number rule 3.
    return kTextFieldRules[static_cast<std::size_t>(field)];
}

const ChoiceRule& RuleFor(ChoiceField field) {
    return kChoiceRules[static_cast<std::size_t>(field)];
}

std::optional<std::string> CheckTextField(const TextFieldRule& rule, std::string_view value,
                                          CheckedBy checkedBy) {
    const bool charactersHold = CharactersHold(rule.characters, value);
    const bool lengthHolds = LengthHolds(rule, value);
    // Load and the commit check in opposite orders: for vendor_id "12G" Load names the bad
    // character, the commit first names the length.
    if (checkedBy == CheckedBy::Load) {
        if (!charactersHold) {
            return std::string(rule.loadCharacterMessage);
        }
        if (!lengthHolds) {
            return FormatLengths(rule.loadLengthMessage, value.size(), rule.maxLength);
        }
    } else {
        if (!lengthHolds) {
            return std::string(rule.commitLengthMessage);
        }
        if (!charactersHold) {
            return std::string(rule.commitCharacterMessage);
        }
    }
    return std::nullopt;
}

std::optional<int> FindChoice(const ChoiceRule& rule, std::string_view value) {
    for (std::size_t i = 0; i < rule.choiceCount; ++i) {
        // Matched in any letter case, the list's order giving the index: "HIGH" is index 1 of
        // highest_speed.
        if (EqualsIgnoringCase(value, rule.iniValues[i])) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string UnknownChoiceMessage(const ChoiceRule& rule, ValueSource source) {
    const std::string message = "\"" + std::string(rule.caption) + "\" : Unknown Choice !";
    // Otherwise the choices are listed: "Highest USB Speed" : Unknown Choice ! (the choices: full,
    // high, super).
    if (source == ValueSource::IniFile) {
        return message + " (In ini file)";
    }
    std::string choices;
    for (std::size_t i = 0; i < rule.choiceCount; ++i) {
        choices += (i == 0 ? "" : ", ") + std::string(rule.iniValues[i]);
    }
    return message + " (the choices: " + choices + ")";
}

std::string_view KeyOf(const FormField& field) {
    return std::visit([](auto each) { return RuleFor(each).iniKey; }, field);
}

std::size_t FieldNumber(const FormField& field) {
    if (const auto* text = std::get_if<TextField>(&field)) {
        return static_cast<std::size_t>(*text);
    }
    // Text fields number 0 to 5 and choices follow from 6, so each field has its own number below
    // kFieldCount.
    return kTextFieldRules.size() + static_cast<std::size_t>(std::get<ChoiceField>(field));
}

std::optional<FormField> FieldOfKey(std::string_view key) {
    // Text keys are searched before choice keys, each in any letter case.
    for (const TextFieldRule& rule : kTextFieldRules) {
        if (EqualsIgnoringCase(key, rule.iniKey)) {
            return rule.field;
        }
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        if (EqualsIgnoringCase(key, rule.iniKey)) {
            return rule.field;
        }
    }
    return std::nullopt;
}

std::string IniKeyList() {
    std::string list;
    const auto add = [&list](std::string_view key) {
        // Keys are joined by ", " in rule order, from vendor_id to power_mode.
        list += list.empty() ? "" : ", ";
        list += key;
    };
    for (const TextFieldRule& rule : kTextFieldRules) {
        add(rule.iniKey);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        add(rule.iniKey);
    }
    return list;
}

std::optional<int> ChoiceOfCode(const ChoiceRule& rule, std::uint16_t code) {
    for (std::size_t i = 0; i < rule.choiceCount; ++i) {
        if (rule.codes[i] == code) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::uint16_t ReadChoiceCode(const ChoiceRule& rule, const ConfigTable& table) {
    // A word-wide choice is read as a word, a one-byte one as its byte, as StoreChoice writes
    // them.
    return rule.tableWidth == kWordWidth ? ReadWord(table, rule.tableOffset)
                                         : table.bytes[rule.tableOffset];
}

}  // namespace config
