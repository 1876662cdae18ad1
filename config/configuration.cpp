/*
 * Converts a Configuration to and from the 128-byte table and the form's texts and indices, and
 * sets single fields from INI text. Each conversion walks kTextFieldRules and kChoiceRules, so a
 * field's place, width and codes come from one rule; WordOf, BytesOf and ChoiceCode map a rule's
 * field to its member. ConfigurationOf reads a table through the form's decoding and sets it back
 * with the same setters SetField uses.
 */
#include "config/configuration.h"

#include <algorithm>

#include "config/field_ops.h"
#include "config/table_decode.h"

namespace config {
namespace {

// The configuration's member of a number or text field, const or not as the configuration is.
template <typename Config>
auto& WordOf(Config& configuration, TextField field) {
    // Any field other than the two IDs gives deviceRevision, so only word fields are passed; the
    // template lets one switch return a const or non-const reference.
    switch (field) {
        case TextField::VendorId:
            return configuration.vendorId;
        case TextField::ProductId:
            return configuration.productId;
        default:
            break;
    }
    return configuration.deviceRevision;
}

// Any field but the serial and manufacturer gives productString; only the three text fields are
// passed.
template <typename Config>
auto& BytesOf(Config& configuration, TextField field) {
    switch (field) {
        case TextField::SerialNumber:
            return configuration.serialNumber;
        case TextField::ManufacturerString:
            return configuration.manufacturerString;
        default:
            break;
    }
    return configuration.productString;
}

// The choice's code; nothing for no speed.
std::optional<std::uint16_t> ChoiceCode(const Configuration& configuration, ChoiceField field) {
    switch (field) {
        case ChoiceField::HighestSpeed:
            // An unset speed has no code, so ChoiceIndex gives -1 and StoreChoice leaves the
            // table's byte as it was.
            if (configuration.highestSpeed) {
                return static_cast<std::uint16_t>(*configuration.highestSpeed);
            }
            return std::nullopt;
        case ChoiceField::LanguageId:
            return static_cast<std::uint16_t>(configuration.languageId);
        case ChoiceField::PowerMode:
            break;
    }
    return static_cast<std::uint16_t>(configuration.powerMode);
}

// The choice's list index, -1 for none.
int ChoiceIndex(const Configuration& configuration, ChoiceField field) {
    const std::optional<std::uint16_t> code = ChoiceCode(configuration, field);
    // A code that is none of the list's gives -1 as well.
    return code ? ChoiceOfCode(RuleFor(field), *code).value_or(-1) : -1;
}

void StoreText(ConfigTable& table, const Configuration& configuration, const TextFieldRule& rule) {
    if (rule.isWord) {
        StoreWord(table, rule.tableOffset, WordOf(configuration, rule.field));
        return;
    }
    const std::string& text = BytesOf(configuration, rule.field);
    auto field = table.bytes.begin() + static_cast<std::ptrdiff_t>(rule.tableOffset);
    // The whole width is erased before the text goes in, so "ABC" in a 5-byte field becomes 41 42
    // 43 FF FF; a longer text keeps its first tableWidth bytes.
    const std::size_t copied = std::min(text.size(), rule.tableWidth);
    std::fill(field, field + static_cast<std::ptrdiff_t>(rule.tableWidth), kErasedByte);
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(copied), field,
                   [](char c) { return static_cast<std::uint8_t>(c); });
}

void StoreChoice(ConfigTable& table, const Configuration& configuration, const ChoiceRule& rule) {
    const std::optional<std::uint16_t> code = ChoiceCode(configuration, rule.field);
    if (!code) {
        return;
    }
    // A word-wide choice, the language, goes through StoreWord; a one-byte choice keeps the code's
    // low byte.
    if (rule.tableWidth == kWordWidth) {
        StoreWord(table, rule.tableOffset, *code);
    } else {
        table.bytes[rule.tableOffset] = static_cast<std::uint8_t>(*code);
    }
}

platform::Problem Refused(std::string_view key, std::string message) {
    return platform::Problem{platform::ProblemKind::InputRefused,
                             platform::Subject::OfField(std::string(key)), std::move(message), 0};
}

}  // namespace

std::string ShownText(const Configuration& configuration, TextField field) {
    return RuleFor(field).isWord ? FormatHexWord(WordOf(configuration, field))
                                 : BytesOf(configuration, field);
}

void SetFieldText(Configuration& configuration, TextField field, std::string_view text) {
    const TextFieldRule& rule = RuleFor(field);
    if (rule.isWord) {
        // Digits are read as hex even for the device revision, so its decimal digits land as
        // binary-coded decimal: "0210" gives 0x0210.
        WordOf(configuration, field) = ParseHexWord(text);
    } else {
        // Text longer than the table's field is cut here, so the configuration never holds more
        // than the table can.
        BytesOf(configuration, field) = std::string(text.substr(0, rule.tableWidth));
    }
}

void SetChoiceIndex(Configuration& configuration, ChoiceField field, int index) {
    const ChoiceRule& rule = RuleFor(field);
    // A negative index or one past the list is no choice, and the code 0 then goes unused.
    const bool chosen = index >= 0 && static_cast<std::size_t>(index) < rule.choiceCount;
    const std::uint16_t code = chosen ? rule.codes[static_cast<std::size_t>(index)] : 0;
    switch (field) {
        case ChoiceField::HighestSpeed:
            configuration.highestSpeed =
                chosen ? std::optional(static_cast<Speed>(code)) : std::nullopt;
            break;
        case ChoiceField::LanguageId:
            configuration.languageId = chosen ? static_cast<Language>(code) : Language::English;
            break;
        case ChoiceField::PowerMode:
            configuration.powerMode = chosen ? static_cast<Power>(code) : Power::Self;
            break;
    }
}

FormInput FormOf(const Configuration& configuration) {
    FormInput input;
    for (const TextFieldRule& rule : kTextFieldRules) {
        TextOf(input, rule.field) = ShownText(configuration, rule.field);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        IndexOf(input, rule.field) = ChoiceIndex(configuration, rule.field);
    }
    // The speed's text derives from speedIndex, so it must follow the choice loop.
    input.speedText = SpeedItemText(input.speedIndex);
    return input;
}

void StoreField(ConfigTable& table, const Configuration& configuration, const FormField& field) {
    if (const auto* text = std::get_if<TextField>(&field)) {
        StoreText(table, configuration, RuleFor(*text));
    } else {
        StoreChoice(table, configuration, RuleFor(std::get<ChoiceField>(field)));
    }
}

ConfigTable SealedTable(const Configuration& configuration) {
    // A default table is all 0xFF, so the reserved bytes and a missing speed stay erased under the
    // stored fields.
    ConfigTable table;
    for (const TextFieldRule& rule : kTextFieldRules) {
        StoreText(table, configuration, rule);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        StoreChoice(table, configuration, rule);
    }
    // Sealing comes last so the marker and checksum cover every stored field.
    SealConfigTable(table);
    return table;
}

Configuration ConfigurationOf(const ConfigTable& table) {
    const DecodedTable decoded = DecodeConfigTable(table);
    Configuration configuration;
    for (const TextFieldRule& rule : kTextFieldRules) {
        SetFieldText(configuration, rule.field, TextOf(decoded.input, rule.field));
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        SetChoiceIndex(configuration, rule.field, IndexOf(decoded.input, rule.field));
    }
    return configuration;
}

platform::Result<void> SetField(Configuration& configuration, std::string_view key,
                                std::string_view value, ValueSource source) {
    const std::optional<FormField> field = FieldOfKey(key);
    if (!field) {
        return tl::unexpected(Refused(key, "no such field; the fields are " + IniKeyList()));
    }
    if (const auto* text = std::get_if<TextField>(&*field)) {
        const TextFieldRule& rule = RuleFor(*text);
        // Checked with Load's messages and order before anything is set, so a refused value leaves
        // the configuration unchanged.
        if (auto message = CheckTextField(rule, value, CheckedBy::Load)) {
            return tl::unexpected(Refused(rule.iniKey, std::move(*message)));
        }
        SetFieldText(configuration, *text, value);
        return {};
    }
    const ChoiceRule& rule = RuleFor(std::get<ChoiceField>(*field));
    const std::optional<int> index = FindChoice(rule, value);
    if (!index) {
        return tl::unexpected(Refused(rule.iniKey, UnknownChoiceMessage(rule, source)));
    }
    SetChoiceIndex(configuration, rule.field, *index);
    return {};
}

}  // namespace config
