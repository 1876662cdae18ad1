/*
 * Converts between the table's one-byte-per-character field bytes and UTF-8 text.
 * TextFromFieldBytes turns each byte into the character of its own code. FieldBytesFromText
 * decodes UTF-8 with NextCharacter and keeps only the characters U+0001 to U+00FF as bytes. It
 * also records the first character it left out and notes whether any byte was malformed.
 * RefusedCharacterText words the message for such a left-out character.
 */
#include "config/field_text.h"

#include <fmt/format.h>

namespace config {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next character of `utf8` from `at` on, and how many bytes it takes; a malformed sequence
// is one byte read as U+FFFD, and `length` 0 says so.
char32_t NextCharacter(std::string_view utf8, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t continuation = 0;
    char32_t character = 0;
    char32_t smallest = 0;
    // The lead byte's top bits give the number of continuation bytes and its remaining bits start
    // the value; for example, 0xC3 means one continuation byte and a starting value of 0x03.
    if ((lead & 0xE0) == 0xC0) {
        continuation = 1;
        character = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2;
        character = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3;
        character = lead & 0x07u;
        smallest = 0x10000;
    } else {
        // A stray continuation byte (0x80 to 0xBF) or a lead byte of 0xF8 or above is malformed;
        // length stays 0.
        return kReplacement;
    }
    if (at + continuation >= utf8.size()) {
        return kReplacement;  // cut short
    }
    for (std::size_t i = 1; i <= continuation; ++i) {
        const auto next = static_cast<unsigned char>(utf8[at + i]);
        if ((next & 0xC0) != 0x80) {
            return kReplacement;
        }
        // Each continuation byte adds six bits: "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        character = (character << 6) | (next & 0x3Fu);
    }
    // Overlong forms such as C0 80 (value 0, below the smallest of 0x80), values past U+10FFFF and
    // surrogate values are all malformed.
    if (character < smallest || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF)) {
        return kReplacement;
    }
    length = continuation + 1;
    return character;
}

}  // namespace

std::string TextFromFieldBytes(std::string_view bytes) {
    std::string utf8;
    // Each byte takes at most two UTF-8 bytes, so this reserve is enough.
    utf8.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8.push_back(byte);
        } else {
            // A byte of 0x80 or above becomes two bytes: 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9
            // (0x80 | 0x29).
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

FieldBytes FieldBytesFromText(std::string_view utf8) {
    FieldBytes result;
    result.bytes.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 0;
        const char32_t character = NextCharacter(utf8, at, length);
        // A malformed sequence advances by one byte, so the next byte is tried as a fresh lead;
        // the U+FFFD it was read as lies outside the field range and is refused.
        if (length == 0) {
            result.wellFormed = false;
            length = 1;
        }
        if (IsFieldCharacter(character)) {
            result.bytes.push_back(static_cast<char>(character));
        } else if (!result.refused) {
            result.refused = character;
        }
        at += length;
    }
    return result;
}

std::string RefusedCharacterText(char32_t refused) {
    return fmt::format("the character U+{:04X} has no one-byte form, so no field can hold it",
                       static_cast<unsigned>(refused));
}

}  // namespace config
