#pragma once

// Where text meets the configuration table's bytes: one character is one byte, through Latin-1.
// The byte 0xE9 is the character "é" in the form and goes back as 0xE9, so every byte an INI file
// holds reaches the table unchanged and a character with no one-byte form ("€", "中") has no
// place in a field. Texts outside the table (the form's widgets, the command line, JSON) are
// UTF-8 here.

#include <optional>
#include <string>
#include <string_view>

namespace config {

// Whether the character can stand in a text field: U+0001 to U+00FF. The zero byte can't: it
// would end the text wherever the text travels as a C string.
constexpr bool IsFieldCharacter(char32_t character) {
    return character >= 0x01 && character <= 0xFF;
}

// The field bytes as text, in UTF-8: each byte the character of its own code.
std::string TextFromFieldBytes(std::string_view bytes);

struct FieldBytes {
    std::string bytes;  // one byte per field character, in order
    // The first character that has no place in a field, left out of `bytes`; a byte that does
    // not belong to well-formed UTF-8 counts as U+FFFD.
    std::optional<char32_t> refused;
    // False when a byte did not belong to well-formed UTF-8: the text was no UTF-8 to begin
    // with, which a message says rather than naming the U+FFFD it was read as.
    bool wellFormed = true;
};

// The bytes of a UTF-8 text.
FieldBytes FieldBytesFromText(std::string_view utf8);

// Why `refused` can't stand in a field: "the character U+20AC has no one-byte form, so no field
// can hold it".
std::string RefusedCharacterText(char32_t refused);

}  // namespace config
