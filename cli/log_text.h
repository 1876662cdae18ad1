#pragma once

// Store text as morlind-cli prints it: rows of the production log come from stations and files
// the reader does not control, so nothing in them may move the cursor, recolour the terminal,
// forge a line, or run as a spreadsheet formula.

#include <string>
#include <string_view>

namespace cli {

// The text with every control character (C0, DEL, C1) and every byte that is no UTF-8 shown as
// \xNN (C1 characters as \u00NN), and a backslash as \\: one line, exactly as it was typed.
std::string Printable(std::string_view text);

// A CSV field as RFC 4180 writes it (quoted when it holds a comma, a quote or a line end) and
// neutralised: a cell a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a
// carriage return) gets a leading apostrophe.
std::string CsvField(std::string_view field);

}  // namespace cli
