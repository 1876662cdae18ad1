/*
 * Checks the six texts in table order with the commit's rules, storing each accepted one in the
 * configuration and the table, and stops at the first refusal; only when all six pass are the
 * choices set and the table sealed.
 */
#include "config/form_commit.h"

#include "config/field_rules.h"

namespace config {

FormCommit CommitForm(const FormInput& input, const FormState& before) {
    FormCommit commit{before, std::nullopt, ConfigTable{}};
    for (const TextFieldRule& rule : kTextFieldRules) {
        // The text is cut to kFormTextLimit before the check, so the check and the stored value
        // see the same text.
        const std::string text = FormText(TextOf(input, rule.field));
        if (auto message = CheckTextField(rule, text, CheckedBy::Commit)) {
            // The fields stored so far stay; the table stays unsealed so nobody sends it.
            commit.refusal = Refusal{std::move(*message), RefusalCaption::Error, rule.field};
            return commit;
        }
        SetFieldText(commit.configuration, rule.field, text);
        StoreField(commit.table, commit.configuration, rule.field);
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        SetChoiceIndex(commit.configuration, rule.field, IndexOf(input, rule.field));
    }
    commit.table = SealedTable(commit.configuration);
    return commit;
}

}  // namespace config
