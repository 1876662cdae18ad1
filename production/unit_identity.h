#pragma once

// What a unit's row keeps of the identity written to its board: each field's value as the INI
// file names and writes it, and the fields an INI file could not give back, with why. The log
// stores it as one JSON object (keys in byte order, the INI keys and "problems"); stored rows
// and the dashboard read that text, so its form stays as it is.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_table.h"

namespace production {

struct UnitIdentity {
    std::vector<std::pair<std::string, std::string>> fields;    // INI key, value; INI order
    std::vector<std::pair<std::string, std::string>> problems;  // INI key, why
};

// The identity a table carries.
UnitIdentity IdentityOf(const config::ConfigTable& table);

// The identity as the log stores it: {"product_string":"...",...,"problems":{...}}.
std::string StoredIdentity(const UnitIdentity& identity);

// A row's identity as the JSON object the log stored; none when the row holds other text (a row
// recorded by another program, or nothing).
std::optional<nlohmann::json> ReadStoredIdentity(std::string_view stored);

}  // namespace production
