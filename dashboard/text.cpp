/*
 * Makes store text safe for where it lands. ToUtf8 keeps the well-formed sequences that
 * Utf8SequenceAt finds and reads every other byte as Latin-1. Html and CsvCell both work on that
 * result, so their output is valid UTF-8. UrlQueryValue instead encodes the raw bytes.
 */
#include "dashboard/text.h"

#include "platform/text_format.h"
#include "production/log_csv.h"

namespace dashboard {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none there
// (overlong forms, surrogates and values above U+10FFFF are not well-formed).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    // The second byte's range narrows to reject overlong forms after E0 and F0, surrogates after
    // ED and code points above U+10FFFF after F4.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length check comes first, so a sequence cut off at the end of the text is never read
    // past its end.
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = Utf8SequenceAt(text, at); length > 0) {
            utf8.append(text.substr(at, length));
            at += length;
        } else {
            // A byte that starts no valid sequence is 0x80 or above, so it becomes two bytes: 0xE9
            // gives 0xC3 0xA9, é.
            const auto c = static_cast<unsigned char>(text[at++]);
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string Html(std::string_view text) {
    std::string escaped;
    // Every byte of a multi-byte sequence is 0x80 or above, so only the five ASCII characters are
    // ever replaced.
    for (const char c : ToUtf8(text)) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string CsvCell(std::string_view text) {
    return production::CsvField(ToUtf8(text));
}

std::string UrlQueryValue(std::string_view text) {
    return platform::PercentEncoded(text, [](unsigned char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
               byte == '~';
    });
}

}  // namespace dashboard
