/*
 * Connects the text and choice fields to FormInput's members, cuts form texts to the form's limit,
 * names the speed items, and builds the start-up and browsed inputs.
 */
#include "config/form_input.h"

#include <utility>

#include "config/form_state.h"

namespace config {

const std::string& TextOf(const FormInput& input, TextField field) {
    // ProductString breaks out to the final return, so every path returns a member.
    switch (field) {
        case TextField::VendorId:
            return input.vendorId;
        case TextField::ProductId:
            return input.productId;
        case TextField::DeviceRevision:
            return input.deviceRevision;
        case TextField::SerialNumber:
            return input.serialNumber;
        case TextField::ManufacturerString:
            return input.manufacturerString;
        case TextField::ProductString:
            break;
    }
    return input.productString;
}

std::string& TextOf(FormInput& input, TextField field) {
    // The const_cast only removes the const that std::as_const added, since `input` itself is
    // non-const here.
    return const_cast<std::string&>(TextOf(std::as_const(input), field));
}

int IndexOf(const FormInput& input, ChoiceField field) {
    // Reads through the non-const overload and returns a copy of the index, so nothing is written.
    return IndexOf(const_cast<FormInput&>(input), field);
}

int& IndexOf(FormInput& input, ChoiceField field) {
    switch (field) {
        case ChoiceField::HighestSpeed:
            return input.speedIndex;
        case ChoiceField::LanguageId:
            return input.languageIndex;
        case ChoiceField::PowerMode:
            break;
    }
    return input.powerIndex;
}

std::string FormText(const std::string& text) {
    // A text shorter than the limit comes back whole.
    return text.substr(0, kFormTextLimit);
}

std::string SpeedItemText(int index) {
    const ChoiceRule& rule = RuleFor(ChoiceField::HighestSpeed);
    // An index outside the list, such as -1 for no selection, gives "".
    return index >= 0 && static_cast<std::size_t>(index) < rule.choiceCount
               ? std::string(rule.items[static_cast<std::size_t>(index)])
               : "";
}

FormInput StartupFormInput() {
    return FormOf(StartupFormState());
}

FormInput BrowsedFormInput() {
    // The texts stay empty; the index 0 and 1 selections are English, High and Self.
    FormInput input;
    input.languageIndex = 0;
    input.speedIndex = 1;
    input.speedText = SpeedItemText(input.speedIndex);
    input.powerIndex = 0;
    return input;
}

}  // namespace config
