#pragma once

// What a decoded configuration table holds, field by field, as text: the one rule that the
// command line's identity views and the production log's identity record both follow.

#include <string>
#include <utility>
#include <vector>

#include "config/table_decode.h"

namespace programming {

// The value of each INI key as text, in the order of the INI file: a text field's characters
// (one per byte, through Latin-1), a choice by its item ("?" for a code no item has).
std::vector<std::pair<std::string, std::string>> FieldTexts(const config::DecodedTable& decoded);

}  // namespace programming
