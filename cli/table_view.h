#pragma once

// A configuration table as morlind-cli shows it: the identity it carries, field by field, and
// an annotated dump of its 128 bytes.

#include <nlohmann/json.hpp>
#include <string>

#include "config/config_table.h"
#include "config/table_decode.h"

namespace cli {

// "vendor_id: 1234" and so on, one line per field, the table's state first and any field an
// INI file can't give back last.
std::string IdentityText(const config::DecodedTable& decoded);

// The same as members of an object: "state", each INI key, and "problems" when there are any.
nlohmann::json IdentityJson(const config::DecodedTable& decoded);

// Offset, up to 16 bytes and the field, a line per 16 bytes of each field, with the field's
// decoded value on its first line.
std::string AnnotatedDump(const config::ConfigTable& table);

}  // namespace cli
