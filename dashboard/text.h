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

// A CSV cell as RFC 4180 writes it, valid UTF-8, quoted when it holds a comma, a quote or a
// line end. A cell that a spreadsheet would take as a formula (starting with = + - @, a tab or
// a carriage return) gets a leading apostrophe, so it is shown as text and never computed.
std::string CsvCell(std::string_view text);

// The text as one value of a URL's query: every byte but letters, digits and - . _ ~
// percent-encoded.
std::string UrlQueryValue(std::string_view text);

}  // namespace dashboard
