#pragma once

// The configuration as values: the identity a device's configuration table carries, with its
// numbers as numbers, its texts as their bytes and its choices as enumerations. The INI file,
// the table and the command line meet here; the form's texts are converted to and from it by
// the desktop.
//
//   ConfigurationFromForm  the form's texts, checked by the commit's rules, in its order
//   SealedTable            the sealed 128-byte table of a configuration
//   ConfigurationOf        the configuration a table holds
//   SetField               one field from its INI text, by Load's rules (--set)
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

// Whether the commit checks the serial number, or leaves it to a pool or a device that gives it
// afterwards (the configuration's serial is then empty until it is set).
enum class SerialCheck { Checked, GivenLater };

// The form's texts and selections as a configuration, checked as the commit checks them
// (length rule first, the six texts in order). The first refused field is an InputRefused
// problem whose subject is the field's INI key and whose detail is the commit's message.
platform::Result<Configuration> ConfigurationFromForm(const FormInput& input,
                                                      SerialCheck serial = SerialCheck::Checked);

// The form that shows the configuration: numbers as four upper-case digits, texts as their
// bytes, choices by list index (-1 for none).
FormInput FormOf(const Configuration& configuration);

// Every field at its place (texts cut to their width and padded with 0xFF, a missing choice
// left 0xFF), the reserved bytes 0xFF, then the marker and the checksum.
ConfigTable SealedTable(const Configuration& configuration);

// The configuration a table holds: texts without their trailing 0xFF, a choice code that is
// none of its list's as nothing. Says nothing of the table's state: see DecodeConfigTable.
Configuration ConfigurationOf(const ConfigTable& table);

// Sets the field of INI key `key` (any letter case) from `value` by Load's rules: the problem
// (InputRefused, subject the key) has Load's message, or names the keys for an unknown one.
platform::Result<void> SetField(Configuration& configuration, std::string_view key,
                                std::string_view value);

}  // namespace config
