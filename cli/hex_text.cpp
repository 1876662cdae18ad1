/*
 * Formats bytes as upper-case hexadecimal through fmt: a single byte with a 0x prefix, or a span
 * of bytes at two digits each, joined by the gap.
 */
#include "cli/hex_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace cli {

std::string HexByte(std::uint8_t byte) {
    return fmt::format("0x{:02X}", byte);
}

std::string HexBytes(std::span<const std::uint8_t> bytes, const char* gap) {
    return fmt::format("{:02X}", fmt::join(bytes, gap));
}

}  // namespace cli
