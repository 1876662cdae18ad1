#pragma once

// The configuration a command works with: an INI file loaded by the desktop's Load rules, the
// --set values on top as later lines of the same file, then committed into a sealed table.

#include <optional>
#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/form_input.h"

namespace cli {

struct ConfigInput {
    config::FormInput form;     // the form after the load and the --set values
    config::ConfigTable table;  // the committed, sealed table
};

// Loads `path` ("-": standard input; nothing: no file) over the fields as browsing for an INI
// file leaves them, applies each "FIELD=VALUE" of `sets` and commits. A refusal ends with exit
// 2 and names where it comes from: "FILE:LINE: message", "--set FIELD=VALUE: message", or
// "FILE: no FIELD line: message" for a field that nothing gave.
ConfigInput LoadConfig(const std::optional<std::string>& path,
                       const std::vector<std::string>& sets);

// The same configuration with another serial number (12 to 20 hexadecimal digits, as a pool or
// a device gives it), committed again.
config::ConfigTable WithSerial(const ConfigInput& input, const std::string& serial);

}  // namespace cli
