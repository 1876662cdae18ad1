#pragma once

// What an INI file may not mean as its writer meant it, though Load accepts it. Load's rules
// stay as they are (the desktop's files must read byte for byte as they always have); these are
// told beside them, each as a problem (InputRefused, so that a strict front end can refuse
// with it) whose subject is the file, the line and the field:
//   - text after a line's value, which Load drops (a blank or = ends the value, so
//     "Brel com" gives "Brel", and a "; comment" after it is dropped too);
//   - a key given again, whose last value counts;
//   - a text value that is valid multi-byte UTF-8, which Load takes one byte per character
//     (Latin-1), so that "été" saved by a UTF-8 editor reaches the device as "Ã©tÃ©";
//   - a UTF-8 byte-order mark, which makes the first line no section line;
//   (these two only for a file read as Latin-1: one read as UTF-8 comes as Load's bytes)
//   - a text ending in ÿ (0xFF), the byte that pads a field, so the text reads back shorter.

#include <span>
#include <string_view>
#include <vector>

#include "platform/problem.h"
#include "programming/configuration_load.h"
#include "programming/ini_encoding.h"

namespace programming {

// The warnings of `iniText` as Load reads it (IniTextForLoad), from a file in `encoding`; none
// when Load reads it as its writer meant it. Never fails.
std::vector<platform::Problem> IniWarnings(std::string_view iniText, std::string_view fileName,
                                           IniEncoding encoding = IniEncoding::Latin1);

// The last of the above (a text ending in 0xFF) for the overrides' values of text fields, each
// warning's subject the override's origin (as its file); none when no such value ends so.
std::vector<platform::Problem> OverrideWarnings(std::span<const FieldOverride> overrides);

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// True when `bytes` holds a byte above 0x7F and is well-formed UTF-8 throughout.
bool IsMultiByteUtf8(std::string_view bytes);

}  // namespace programming
