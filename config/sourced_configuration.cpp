/*
 * Feeds values into a sourced configuration while recording where each came from, then checks the
 * result as the form's commit would. SetGivenField leaves parsing to SetField and records the
 * origin only after SetField accepts the value. CheckedConfiguration then reads those origins to
 * decide whether a refusal names the line or option that gave the value, or only the file as a
 * whole.
 */
#include "config/sourced_configuration.h"

#include <string>
#include <utility>

namespace config {

using platform::ProblemKind;

platform::Result<void> SetGivenField(SourcedConfiguration& sourced, std::string_view key,
                                     std::string_view value, const platform::Subject& origin) {
    if (auto set = SetField(sourced.value, key, value, ValueSource::Given); !set) {
        return platform::Fail(ProblemKind::InputRefused, std::move(set.error().detail), origin);
    }
    // A refused value returns before this line, so the field keeps its earlier origin along with
    // its earlier value.
    sourced.origins[FieldNumber(*FieldOfKey(key))] = origin;  // a known key, or SetField refused
    return {};
}

platform::Result<Configuration> CheckedConfiguration(const SourcedConfiguration& sourced,
                                                     std::string_view fileName,
                                                     SerialCheck serial) {
    Configuration configuration = sourced.value;
    for (const TextFieldRule& rule : kTextFieldRules) {
        if (rule.field == TextField::SerialNumber && serial == SerialCheck::GivenLater) {
            configuration.serialNumber.clear();
            continue;
        }
        const std::string text = ShownText(configuration, rule.field);
        const auto& origin = sourced.origins[FieldNumber(rule.field)];
        // A field that nothing gave is checked as empty text, so a rule that refuses empty text
        // produces the "no KEY line" problem, whose subject is the file.
        auto message = CheckTextField(rule, origin ? text : std::string(), CheckedBy::Commit);
        if (!message) {
            continue;
        }
        if (origin) {
            return platform::Fail(ProblemKind::InputRefused, std::move(*message), *origin);
        }
        return platform::Fail(ProblemKind::InputRefused,
                              "no " + std::string(rule.iniKey) + " line: " + *message,
                              platform::Subject::OfFile(std::string(fileName)));
    }
    return configuration;
}

}  // namespace config
