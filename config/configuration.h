#pragma once

// The configuration as values: the identity a device's configuration table carries, with its
// numbers as numbers, its texts as their bytes and its choices as enumerations. The INI file,
// the form, the table and the command line meet here: Load and --set set its fields, the form's
// commit builds one, the dialog's controls show one, and every table is written from one.
//
//   SetField               one field from its INI text, by Load's rules (Load, --set)
//   FormOf                 the form's texts and selections that show a configuration
//   StoreField             one field at its place in a table
//   SealedTable            the sealed 128-byte table of a configuration
//   ConfigurationOf        the configuration a table holds
//
// SealedTable then ConfigurationOf gives back the same configuration for every configuration
// the rules accept whose texts do not end in the byte 0xFF (the table's padding).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_table.h"
#include "config/field_rules.h"
#include "config/form_input.h"
#include "platform/problem.h"

namespace config {

enum class Speed : std::uint8_t { Full = kSpeedFull, High = kSpeedHigh, Super = kSpeedSuper };
enum class Language : std::uint16_t { English = kLanguageEnglish };
enum class Power : std::uint8_t { Self = kPowerSelf };

struct Configuration {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t deviceRevision = 0;  // as the table holds it: four binary-coded decimal digits
    std::string serialNumber;          // the field's bytes, one per character
    std::string manufacturerString;
    std::string productString;
    // Nothing: no speed chosen, and the table keeps its erased byte there.
    std::optional<Speed> highestSpeed;
    // The one language and the one power mode have the erased bytes as their codes, so a list
    // without a selection gives the same table as its one choice.
    Language languageId = Language::English;
    Power powerMode = Power::Self;

    bool operator==(const Configuration&) const = default;
};

// Whether a configuration must hold a serial number, or leaves it to a pool or a device that
// gives it afterwards (the configuration's serial is then empty until it is set).
enum class SerialCheck { Checked, GivenLater };

// The form that shows the configuration: numbers as four upper-case digits, texts as their
// bytes, choices by list index (-1 for none).
FormInput FormOf(const Configuration& configuration);

// The field's value at its place in `table`: a number little-endian, a text cut to its width
// and padded with 0xFF, a choice's code (a missing speed leaves the byte as it was).
void StoreField(ConfigTable& table, const Configuration& configuration, const FormField& field);

// A text field's value as the form shows it and the commit's rules check it: four upper-case
// digits for a number, else its bytes.
std::string ShownText(const Configuration& configuration, TextField field);

// A text field set from its text, which the field's rules have accepted.
void SetFieldText(Configuration& configuration, TextField field, std::string_view text);

// A choice set from its list's index; an index outside the list is no speed, and the
// language's and the power mode's one choice (their codes are the erased bytes).
void SetChoiceIndex(Configuration& configuration, ChoiceField field, int index);

// Every field at its place (texts cut to their width and padded with 0xFF, a missing choice
// left 0xFF), the reserved bytes 0xFF, then the marker and the checksum.
ConfigTable SealedTable(const Configuration& configuration);

// The configuration a table holds: texts without their trailing 0xFF, a choice code that is
// none of its list's as nothing. Says nothing of the table's state: see DecodeConfigTable.
Configuration ConfigurationOf(const ConfigTable& table);

// Sets the field of INI key `key` (any letter case) from `value` by Load's rules: the problem
// (InputRefused, subject the key) has Load's message, or names the keys for an unknown one. An
// unknown choice is worded for where the value came from.
platform::Result<void> SetField(Configuration& configuration, std::string_view key,
                                std::string_view value, ValueSource source = ValueSource::IniFile);

}  // namespace config
