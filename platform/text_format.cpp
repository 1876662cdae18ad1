/*
 * Writes bytes in hexadecimal and shares as percentages through fmt, one function per format.
 */
#include "platform/text_format.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iterator>

namespace platform {

std::string HexByte(std::uint8_t byte) {
    return fmt::format("0x{:02X}", byte);
}

std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view gap) {
    // The spec after join applies to each byte: {0x5A, 0x0F} with gap " " gives "5A 0F", and an
    // empty span gives "".
    return fmt::format("{:02X}", fmt::join(bytes, gap));
}

std::string LowerHexBytes(std::span<const std::uint8_t> bytes, std::string_view gap) {
    return fmt::format("{:02x}", fmt::join(bytes, gap));
}

std::string HexEscape(std::uint8_t byte) {
    return fmt::format("\\x{:02X}", byte);
}

std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char)) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep(byte)) {
            encoded += c;
        } else {
            // Each refused byte takes three characters, so the reserve is only a lower bound: a
            // space that keep refuses becomes "%20".
            fmt::format_to(std::back_inserter(encoded), "%{:02X}", byte);
        }
    }
    return encoded;
}

std::string PercentText(double share) {
    return fmt::format("{:.1f}%", share * 100);
}

}  // namespace platform
