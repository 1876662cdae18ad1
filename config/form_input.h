#pragma once

// What the commit reads from the form: the six edit fields' texts, the speed item's text and
// the three lists' selections.

#include <cstddef>
#include <string>

#include "config/field_rules.h"

namespace config {

// The form hands over at most this many characters of each text.
inline constexpr std::size_t kFormTextLimit = 49;

struct FormInput {
    std::string vendorId;
    std::string productId;
    std::string deviceRevision;
    std::string serialNumber;
    std::string manufacturerString;
    std::string productString;
    std::string speedText;   // the selected speed item ("Full", "High", "Super"), "" for none
    int languageIndex = -1;  // selected index of the language list, -1 for none
    int speedIndex = -1;     // of the speed list
    int powerIndex = -1;     // of the power list

    bool operator==(const FormInput&) const = default;
};

const std::string& TextOf(const FormInput& input, TextField field);
std::string& TextOf(FormInput& input, TextField field);

// The selected index of the choice's list.
int IndexOf(const FormInput& input, ChoiceField field);
int& IndexOf(FormInput& input, ChoiceField field);

// The text cut to kFormTextLimit characters, as the commit and the INI writer use it.
std::string FormText(const std::string& text);

// The speed list's items by index: "Full", "High", "Super"; "" for no index of the list.
std::string SpeedItemText(int index);

// The fields as the dialog shows them at start-up: FormOf(StartupFormState()).
FormInput StartupFormInput();

// The fields as browsing for an INI file (or opening its list) leaves them, ready for a Load:
// every text empty, English, High and Self selected.
FormInput BrowsedFormInput();

}  // namespace config
