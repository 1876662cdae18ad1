#include "config/configuration.h"

#include "config/field_ops.h"
#include "config/table_decode.h"

namespace config {
namespace {

// The configuration's member of a number or text field, const or not as the configuration is.
template <typename Config>
auto& WordOf(Config& configuration, TextField field) {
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

// A text field's value as the form shows it: four digits for a number, else its bytes.
std::string TextValue(const Configuration& configuration, const TextFieldRule& rule) {
    return rule.isWord ? FormatHexWord(WordOf(configuration, rule.field))
                       : BytesOf(configuration, rule.field);
}

void StoreText(Configuration& configuration, const TextFieldRule& rule, std::string_view text) {
    if (rule.isWord) {
        WordOf(configuration, rule.field) = ParseHexWord(text);
    } else {
        BytesOf(configuration, rule.field) = std::string(text.substr(0, rule.tableWidth));
    }
}

// The choice's list index, -1 for none.
int ChoiceIndex(const Configuration& configuration, ChoiceField field) {
    const ChoiceRule& rule = RuleFor(field);
    std::optional<std::uint16_t> code;
    switch (field) {
        case ChoiceField::HighestSpeed:
            if (configuration.highestSpeed) {
                code = static_cast<std::uint16_t>(*configuration.highestSpeed);
            }
            break;
        case ChoiceField::LanguageId:
            code = static_cast<std::uint16_t>(configuration.languageId);
            break;
        case ChoiceField::PowerMode:
            code = static_cast<std::uint16_t>(configuration.powerMode);
            break;
    }
    return code ? ChoiceOfCode(rule, *code).value_or(-1) : -1;
}

// Selects list index `index` of the choice; an index outside the list is no speed, and the
// language's and the power mode's one choice (their codes are the erased bytes).
void StoreChoiceIndex(Configuration& configuration, ChoiceField field, int index) {
    const ChoiceRule& rule = RuleFor(field);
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

platform::Problem Refused(std::string_view key, std::string message) {
    return platform::Problem{platform::ProblemKind::InputRefused,
                             platform::Subject::OfField(std::string(key)), std::move(message), 0};
}

}  // namespace

platform::Result<Configuration> ConfigurationFromForm(const FormInput& input, SerialCheck serial) {
    Configuration configuration;
    for (const TextFieldRule& rule : kTextFieldRules) {
        if (rule.field == TextField::SerialNumber && serial == SerialCheck::GivenLater) {
            continue;
        }
        const std::string text = FormText(TextOf(input, rule.field));
        if (auto message = CheckTextField(rule, text, CheckedBy::Commit)) {
            return tl::unexpected(Refused(rule.iniKey, std::move(*message)));
        }
        StoreText(configuration, rule, text);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        StoreChoiceIndex(configuration, rule.field, IndexOf(input, rule.field));
    }
    return configuration;
}

FormInput FormOf(const Configuration& configuration) {
    FormInput input;
    for (const TextFieldRule& rule : kTextFieldRules) {
        TextOf(input, rule.field) = TextValue(configuration, rule);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        IndexOf(input, rule.field) = ChoiceIndex(configuration, rule.field);
    }
    input.speedText = SpeedItemText(input.speedIndex);
    return input;
}

ConfigTable SealedTable(const Configuration& configuration) {
    ConfigTable table;
    FormState unused;
    for (const TextFieldRule& rule : kTextFieldRules) {
        StoreTextField(rule, TextValue(configuration, rule), table, unused);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        StoreChoice(rule, ChoiceIndex(configuration, rule.field), table, unused);
    }
    SealConfigTable(table);
    return table;
}

Configuration ConfigurationOf(const ConfigTable& table) {
    const DecodedTable decoded = DecodeConfigTable(table);
    Configuration configuration;
    for (const TextFieldRule& rule : kTextFieldRules) {
        StoreText(configuration, rule, TextOf(decoded.input, rule.field));
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        StoreChoiceIndex(configuration, rule.field, IndexOf(decoded.input, rule.field));
    }
    return configuration;
}

platform::Result<void> SetField(Configuration& configuration, std::string_view key,
                                std::string_view value) {
    for (const TextFieldRule& rule : kTextFieldRules) {
        if (!EqualsIgnoringCase(key, rule.iniKey)) {
            continue;
        }
        if (auto message = CheckTextField(rule, value, CheckedBy::Load)) {
            return tl::unexpected(Refused(rule.iniKey, std::move(*message)));
        }
        StoreText(configuration, rule, value);
        return {};
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        if (!EqualsIgnoringCase(key, rule.iniKey)) {
            continue;
        }
        const std::optional<int> index = FindChoice(rule, value);
        if (!index) {
            return tl::unexpected(Refused(rule.iniKey, UnknownChoiceMessage(rule)));
        }
        StoreChoiceIndex(configuration, rule.field, *index);
        return {};
    }
    return tl::unexpected(Refused(key, "no such field; the fields are " + IniKeyList()));
}

}  // namespace config
