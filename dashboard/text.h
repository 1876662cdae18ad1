#pragma once

// Text from the store made safe for where it lands. Store rows hold what stations wrote: any
// byte, including those of Latin-1 identity strings that are not UTF-8.

#include <string>
#include <string_view>

namespace dashboard {

// The text as valid UTF-8: well-formed UTF-8 sequences stay as they are, every other byte is
// taken as the Latin-1 character of that value (0xE9 becomes "é").
std::string ToUtf8(std::string_view text);

// For HTML text and for attribute values in double or single quotes: valid UTF-8 with
// & < > " ' as character references.
std::string Html(std::string_view text);

// A CSV cell in the form of `morlind-cli log --csv` (production::CsvField: RFC 4180, a cell
// that a spreadsheet would take as a formula gets a leading apostrophe), as valid UTF-8.
std::string CsvCell(std::string_view text);

// The text as one value of a URL's query: every byte but letters, digits and - . _ ~
// percent-encoded.
std::string UrlQueryValue(std::string_view text);

}  // namespace dashboard
