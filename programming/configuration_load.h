#pragma once

// Loading a configuration: INI text by the desktop's Load rules into a configuration value that
// keeps where each field came from, fields given on top of it as later lines of the same text,
// and the whole checked as the form's commit checks it. The front ends read the file and the
// arguments; this takes their values.
//
// Outcomes of LoadConfiguration (every problem is InputRefused, its detail the message the
// desktop shows for it, its subject where the refused value came from):
//   a configuration                every field accepted
//   subject {fileName, line N}     Load refused the text's line N ("The ini file is invalid !"
//                                  on line 1 when the text does not start with its section)
//   subject {origin}               Load's rules refused an override's value
//   subject {fileName, line N} or  the commit refused the field whose value came last from the
//   subject {origin}               text's line N or from that override
//   subject {fileName}, detail     the commit refused a field that nothing gave a value
//     "no KEY line: MESSAGE"
// UnreadableIni is the problem of a file that can't be opened or read, as Load words it.
//
// A serial number from a pool or a device enters with WithSerial, before the table is sealed:
// load with SerialCheck::GivenLater, which needs no serial_number line (and drops any value one
// gave), then set the serial on the configuration.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "platform/problem.h"

namespace programming {

// One field given on top of the INI text, as a later line "KEY = VALUE" of it would give it.
struct FieldOverride {
    std::string key;     // one of the INI keys (config::IsIniKey), any letter case
    std::string value;   // the field's bytes, one per character, as an INI file holds them
    std::string origin;  // how problems name where it came from: "--set vendor_id=1234"
};

// Loads `iniText` (nothing: no file; the fields start as browsing for an INI file leaves them
// and only the overrides give values), applies `overrides` in order, and checks the fields.
// `fileName` names the text in problems; with no text, what gives the fields instead.
// With SerialCheck::GivenLater the serial is neither checked nor kept: the configuration's serial
// is empty until WithSerial sets it.
platform::Result<config::Configuration> LoadConfiguration(
    std::optional<std::string_view> iniText, std::span<const FieldOverride> overrides,
    std::string_view fileName, config::SerialCheck serial = config::SerialCheck::Checked);

// The configuration with the serial number `serial` (12 to 20 hexadecimal digits, as a pool or a
// device gives it). Problem: InputRefused, subject the serial, Load's message for the field.
platform::Result<config::Configuration> WithSerial(config::Configuration configuration,
                                                   std::string_view serial);

// The problem of the INI file `fileName` that can't be opened or read.
platform::Problem UnreadableIni(std::string_view fileName);

}  // namespace programming
