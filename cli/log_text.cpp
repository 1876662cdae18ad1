/*
 * Escapes store text for one-line terminal output. Printable walks the bytes: it passes printable
 * ASCII and well-formed UTF-8 through, and writes backslashes, C0 controls, DEL, C1 controls and
 * stray bytes as escapes. SequenceLength checks whether a multi-byte sequence at a given position
 * is well-formed UTF-8.
 */
#include "cli/log_text.h"

#include <fmt/format.h>

#include <cstdint>

#include "platform/text_format.h"

namespace cli {
namespace {

// The length of the well-formed UTF-8 sequence at `at`; 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Lead bytes 0x80 to 0xC1 and above 0xF4 are refused here. 0xC0 and 0xC1 could only begin an
    // overlong two-byte form, so the overlong check below needs no two-byte case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as no UTF-8, so its lead byte is escaped
    // on its own.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is overlong and refused. ED A0 80 decodes to
    // 0xD800, a surrogate. F4 90 80 80 decodes above 0x10FFFF. All three return 0.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // Doubling the backslash keeps escapes unambiguous: text that literally contains \x1B
        // shows as \\x1B, unlike an escaped ESC byte.
        if (c == '\\') {
            shown += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            shown += platform::HexEscape(c);
            ++i;
        } else if (c < 0x80) {
            shown += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = SequenceLength(text, i); length == 0) {
            // Only the one bad byte is consumed, so the next byte is tried as the start of a new
            // sequence.
            shown += platform::HexEscape(c);
            ++i;
        } else if (c == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
            // A C1 control character, as the code point it is.
            shown += fmt::format("\\u{:04X}", static_cast<std::uint8_t>(text[i + 1]));
            // A valid C2 sequence whose second byte is below 0xA0 is U+0080 to U+009F, so the
            // second byte is the code point. Reading text[i + 1] stays in range because
            // SequenceLength found two bytes.
            i += 2;
        } else {
            shown.append(text.substr(i, length));
            i += length;
        }
    }
    return shown;
}

}  // namespace cli
