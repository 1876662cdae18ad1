#pragma once

// The SHA-256 digest of firmware images, as 64 lowercase hex digits.

#include <cstdint>
#include <span>
#include <string>

namespace platform {

std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace platform
