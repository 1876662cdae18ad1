#pragma once

// Store text as morlind-cli prints it: rows of the production log come from stations and files
// the reader does not control, so nothing in them may move the cursor, recolour the terminal,
// forge a line (and production/log_csv.h keeps the CSV form from running as a formula).

#include <string>
#include <string_view>

namespace cli {

// The text with every control character (C0, DEL, C1) and every byte that is no UTF-8 shown as
// \xNN (C1 characters as \u00NN), and a backslash as \\: one line, exactly as it was typed.
std::string Printable(std::string_view text);

}  // namespace cli
