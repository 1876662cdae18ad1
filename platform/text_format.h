#pragma once

// Bytes and numbers as this system writes them, one home for each format so that every layer
// writes it alike: bytes in hexadecimal with upper-case digits, two per byte (messages, dumps,
// escapes, URLs), and shares as percentages.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// "0x5A".
std::string HexByte(std::uint8_t byte);

// The bytes' digits, with `gap` between bytes: "5AFF", or "5A FF" with a blank.
std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view gap = "");

// The same in lower-case digits, as SHA-256 digests and firmware versions are shown: "5aff".
std::string LowerHexBytes(std::span<const std::uint8_t> bytes, std::string_view gap = "");

// A byte that may not appear as itself, escaped as "\x5A".
std::string HexEscape(std::uint8_t byte);

// The text with every byte that `keep` refuses written as "%5A", as URIs and URL queries take it.
std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char));

// A share (0 to 1) as a percentage with one decimal: 0.975 gives "97.5%".
std::string PercentText(double share);

}  // namespace platform
