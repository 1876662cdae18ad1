#include "cli/hex_text.h"

namespace cli {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::string HexByte(std::uint8_t byte) {
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

std::string HexBytes(std::span<const std::uint8_t> bytes, const char* gap) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += gap;
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace cli
