#pragma once

// A configuration table read back from a device, decoded into the form's fields: what state it
// is in, what each field holds, and which fields an INI file could not give back as they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_table.h"
#include "config/form_input.h"

namespace config {

enum class TableState {
    Erased,       // 128 bytes of 0xFF: an unconfigured device
    Sealed,       // marker 0x5A and a matching checksum
    NoMarker,     // byte 126 is not the marker
    BadChecksum,  // the marker is there, byte 127 is not the checksum
};

std::string_view TableStateName(TableState state);

// A field whose bytes no INI file can reproduce, and why.
struct FieldProblem {
    std::string_view key;  // its INI key
    std::string problem;
};

struct DecodedTable {
    TableState state = TableState::Erased;
    std::uint8_t storedChecksum = 0;
    std::uint8_t checksum = 0;  // what byte 127 should hold
    // The fields as the form would hold them: texts as their bytes (trailing 0xFF padding
    // dropped), numbers as four upper-case hexadecimal digits, choices by list index.
    FormInput input;
    // Empty when an INI file written from `input` loads and commits to the same table.
    std::vector<FieldProblem> problems;
};

DecodedTable DecodeConfigTable(const ConfigTable& table);

// The table's areas, in byte order, named as an annotated dump shows them.
struct TableArea {
    std::string_view name;
    std::size_t offset;
    std::size_t width;
};
const std::array<TableArea, 12>& TableAreas();

}  // namespace config
