#pragma once

// What a serial is, and the 128-bit counts of serials: header-only, so that morlind-cli (which
// loads the store as a module and does not link it) and the store keep one copy of each rule.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "production/uint128.h"

namespace production {

// A serial of 20 hexadecimal digits is 80 bits: counts of serials need more than 64 bits, and
// are Uint128s.
inline constexpr std::size_t kMinSerialDigits = 12;
inline constexpr std::size_t kMaxSerialDigits = 20;

// Whether the text is a serial: 12 to 20 hexadecimal digits, either case.
inline bool IsSerial(std::string_view text) {
    return text.size() >= kMinSerialDigits && text.size() <= kMaxSerialDigits &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The exact decimal digits of a count, in either form of the 128-bit type.
template <typename Count>
std::string ToDecimal(Count value) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

// Saturates at the largest 64-bit number.
inline std::uint64_t ToUint64(Uint128 value) {
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    return value > kLargest ? kLargest : static_cast<std::uint64_t>(value);
}

}  // namespace production
