#pragma once

// The one table of the configuration's fields: each field's INI key (which is also its name in
// JSON, in --set and in the annotated dump), its place in the table, and the form's rules for
// it. Every reader, writer, encoder and decoder of a field goes through its row. Load and the
// commit check the same six text fields against the same limits, but in opposite orders (Load:
// characters, then length; the commit: length, then characters) and, for some fields, with
// differently worded messages. Each row holds both procedures' messages side by side, so the
// differences show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/config_table.h"

namespace config {

// The six text fields, in the order the commit checks them.
enum class TextField {
    VendorId,
    ProductId,
    DeviceRevision,
    SerialNumber,
    ManufacturerString,
    ProductString
};

enum class CharacterRule { HexDigits, DecimalDigits, Any };

enum class CheckedBy { Load, Commit };

struct TextFieldRule {
    TextField field;
    std::string_view iniKey;
    CharacterRule characters;
    std::size_t minLength;
    std::size_t maxLength;
    std::size_t tableOffset;
    std::size_t tableWidth;
    bool isWord;  // a 16-bit number shown as four hexadecimal digits; else a text copied as is
    std::string_view loadCharacterMessage;
    // For the strings a format: the value's length, then maxLength, in place of the two %u.
    std::string_view loadLengthMessage;
    std::string_view commitLengthMessage;
    std::string_view commitCharacterMessage;
};

extern const std::array<TextFieldRule, 6> kTextFieldRules;

const TextFieldRule& RuleFor(TextField field);

// The first rule `value` breaks, in the order and words of the procedure that checks it.
std::optional<std::string> CheckTextField(const TextFieldRule& rule, std::string_view value,
                                          CheckedBy checkedBy);

// The three choice lists. In the INI file a choice is named by its value; in the form by the
// index of its list item.
enum class ChoiceField { HighestSpeed, LanguageId, PowerMode };

struct ChoiceRule {
    ChoiceField field;
    std::string_view iniKey;
    std::string_view caption;                   // named in the "Unknown Choice" message
    std::array<std::string_view, 3> iniValues;  // by list index; unused entries empty
    std::array<std::string_view, 3> items;      // the list's item texts, by index
    std::array<std::uint16_t, 3> codes;         // the table's code of each choice, by index
    std::size_t choiceCount;
    std::size_t tableOffset;
    std::size_t tableWidth;  // 1, or 2 for a little-endian 16-bit code
};

extern const std::array<ChoiceRule, 3> kChoiceRules;

const ChoiceRule& RuleFor(ChoiceField field);

// Any of the nine fields of the form.
using FormField = std::variant<TextField, ChoiceField>;

// The nine fields, numbered text fields first (in the commit's order), then the choices.
inline constexpr std::size_t kFieldCount = 9;
std::size_t FieldNumber(const FormField& field);

// The field of an INI key, any letter case; nothing for no key.
std::optional<FormField> FieldOfKey(std::string_view key);

// The field's INI key.
std::string_view KeyOf(const FormField& field);

// "vendor_id, product_id, ...": every INI key, text fields first, as a message lists them.
std::string IniKeyList();

// The list index whose table code is `code`; nothing for a code that is no choice of the list.
std::optional<int> ChoiceOfCode(const ChoiceRule& rule, std::uint16_t code);

// The choice field's code as the table holds it.
std::uint16_t ReadChoiceCode(const ChoiceRule& rule, const ConfigTable& table);

// The list index whose INI value matches `value` without regard to case.
std::optional<int> FindChoice(const ChoiceRule& rule, std::string_view value);

// Where a value for a field comes from: a line of an INI file, or a value a front end was given
// for the field on its own (a command-line option), whose refusal must not speak of a file.
enum class ValueSource { IniFile, Given };

// "\"Highest USB Speed\" : Unknown Choice ! (In ini file)" and the like, as Load words it; for a
// given value the same without the file, and the choices instead: "\"Power Mode\" : Unknown
// Choice ! (the choices: self)".
std::string UnknownChoiceMessage(const ChoiceRule& rule, ValueSource source = ValueSource::IniFile);

}  // namespace config
