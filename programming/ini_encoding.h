#pragma once

// How an INI file's characters are stored. The desktop reads and writes one byte per character
// (Latin-1), and its files must stay byte-exact, so that is the rule; a file saved by a UTF-8
// editor can be read, and a file written, in UTF-8 when a front end is asked to. Either way Load
// sees one byte per character: "été" gives a field the same bytes E9 74 E9 from both files.

#include <string>
#include <string_view>

#include "platform/problem.h"

namespace programming {

enum class IniEncoding { Latin1, Utf8 };

// The file's text as Load reads it, one byte per character. Latin-1 text stands as it is. UTF-8
// text loses a leading byte-order mark (it only says that the file is UTF-8); a line that is
// not well-formed UTF-8, or that holds a character with no one-byte form, is refused
// (InputRefused, its subject the file, the line and the key the line names, if it is one).
// Zero bytes stay, for Load to refuse their lines as it always does.
platform::Result<std::string> IniTextForLoad(std::string_view fileText, IniEncoding encoding,
                                             std::string_view fileName);

// The text that INI writing makes, one byte per character, as the file holds it: as it is for
// Latin-1, each byte as its character's UTF-8 for UTF-8. Never fails: every byte has a UTF-8 form.
std::string IniFileText(std::string_view iniText, IniEncoding encoding);

}  // namespace programming
