/*
 * Builds an INI file's text from the form's input and writes it to a chosen path in one atomic
 * step, turning each way that fails into a refusal the dialog can show. FormatIniFile gives the
 * "[usb_config]" section, then one "key = value" line for each text-field rule in rule order, then
 * one line for the highest speed. WriteIniFile hands that text to WriteFileAtomically, and
 * SaveIniFile first settles which path, if any, to write to.
 */
#include "config/ini_writer.h"

#include <fmt/format.h>

#include "config/field_rules.h"
#include "platform/whole_file.h"

namespace config {

namespace {

constexpr std::string_view kCantOpen = "Can't open an ini file !";
constexpr std::string_view kNotNamed = "You must to name the ini file !";

Refusal SaveFailure(const std::string& path, const platform::AtomicWriteResult& result) {
    return Refusal{"Can't save the ini file " + path + " ! (" + result.Describe() + ")",
                   RefusalCaption::Error, std::nullopt};
}

}  // namespace

std::string FormatIniFile(const FormInput& input) {
    // Each line is preceded by the line end rather than followed by it, so the text ends right
    // after the speed line with no final line end.
    static constexpr std::string_view kLineEnd = "\r\n";
    std::string text = "[usb_config]";
    for (const TextFieldRule& rule : kTextFieldRules) {
        text +=
            fmt::format("{}{} = {}", kLineEnd, rule.iniKey, FormText(TextOf(input, rule.field)));
    }
    // The speed is saved by its item's text; the language and the power mode, which have one
    // choice each, are not saved.
    text += fmt::format("{}{} = {}", kLineEnd, RuleFor(ChoiceField::HighestSpeed).iniKey,
                        FormText(input.speedText));
    return text;
}

std::optional<Refusal> WriteIniFile(const std::string& path, const FormInput& input) {
    const platform::AtomicWriteResult result =
        platform::WriteFileAtomically(path, FormatIniFile(input));
    if (result.Succeeded()) {
        return std::nullopt;
    }
    // A failure at creating the temporary file gets the plain open message; a failure at any later
    // step names the path and adds the write result's own description.
    if (result.failedStep == platform::AtomicWriteStep::CreateTemporary) {
        return Refusal{std::string(kCantOpen), RefusalCaption::Error, std::nullopt};
    }
    return SaveFailure(path, result);
}

std::optional<Refusal> SaveIniFile(const std::optional<std::string>& chosenPath,
                                   const FormInput& input) {
    // A path that was never chosen is refused with the naming message, while an empty path ends
    // the save with no refusal and no file written.
    if (!chosenPath) {
        return Refusal{std::string(kNotNamed), RefusalCaption::Error, std::nullopt};
    }
    if (chosenPath->empty()) {
        return std::nullopt;
    }
    return WriteIniFile(*chosenPath, input);
}

}  // namespace config
