/*
 * Lists each text field's bytes as text, then each choice field's item name, pairing each with its
 * INI key in the order of kTextFieldRules and then kChoiceRules.
 */
#include "programming/table_fields.h"

#include "config/field_rules.h"
#include "config/field_text.h"

namespace programming {

std::vector<std::pair<std::string, std::string>> FieldTexts(const config::DecodedTable& decoded) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const config::TextFieldRule& rule : config::kTextFieldRules) {
        values.emplace_back(rule.iniKey,
                            config::TextFromFieldBytes(config::TextOf(decoded.input, rule.field)));
    }
    const config::FormInput& input = decoded.input;
    for (const config::ChoiceRule& rule : config::kChoiceRules) {
        const int index = config::IndexOf(input, rule.field);
        // A negative index, meaning a code no item has, gives "?" instead of indexing items.
        values.emplace_back(rule.iniKey,
                            index < 0 ? "?" : rule.items[static_cast<std::size_t>(index)]);
    }
    return values;
}

}  // namespace programming
