#pragma once

// Bytes as morlind-cli writes them in hexadecimal: upper-case digits, two per byte.

#include <cstdint>
#include <span>
#include <string>

namespace cli {

// "0x5A".
std::string HexByte(std::uint8_t byte);

// The bytes' digits, with `gap` between bytes: "5AFF", or "5A FF" with a blank.
std::string HexBytes(std::span<const std::uint8_t> bytes, const char* gap = "");

}  // namespace cli
