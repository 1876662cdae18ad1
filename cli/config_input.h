#pragma once

// The configuration a command works with: the INI file and the --set values read from the
// command line and loaded by programming::LoadConfiguration, as a configuration value that a
// command seals into a table once it has every field.

#include <optional>
#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/configuration.h"

namespace cli {

// Loads `path` ("-": standard input; nothing: no file) over the fields as browsing for an INI
// file leaves them, applies each "FIELD=VALUE" of `sets` and checks the fields as the form's
// commit does. A refusal ends with exit 2 and names where it comes from: "FILE:LINE: message",
// "--set FIELD=VALUE: message", or "FILE: no FIELD line: message" for a field that nothing gave.
// With SerialCheck::GivenLater no serial_number is needed (see programming::LoadConfiguration).
config::Configuration LoadConfig(const std::optional<std::string>& path,
                                 const std::vector<std::string>& sets,
                                 config::SerialCheck serial = config::SerialCheck::Checked);

// The sealed table of the configuration with the serial number a pool or a device gives
// (exit 2, "serial SERIAL: message", when the serial is refused).
config::ConfigTable SealedWithSerial(config::Configuration configuration,
                                     const std::string& serial);

}  // namespace cli
