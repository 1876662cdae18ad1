#pragma once

// A pool's serials: the rules a pool definition must keep, and the arithmetic from a pool's
// offset (0 for its first serial) to a serial and back. Counters may be 20 hexadecimal digits
// (80 bits), so they are computed in 128 bits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "production/store_types.h"

namespace production {

// unsigned __int128 is a GCC and Clang extension; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 Uint128;

inline constexpr std::size_t kMinSerialDigits = 12;
inline constexpr std::size_t kMaxSerialDigits = 20;

// A checked pool: upper-case texts, first zero-padded to the width of last.
struct SerialRange {
    std::string name;
    std::string prefix;
    std::string first;  // counters, without the prefix
    std::string last;

    std::size_t Width() const { return last.size(); }
    Uint128 FirstValue() const;
    Uint128 LastValue() const;
    // How many serials the pool holds.
    Uint128 Size() const { return LastValue() - FirstValue() + 1; }
    // The serial at an offset below Size(), prefix included.
    std::string SerialAt(Uint128 offset) const;
    // The offset of a serial of this pool; none if the serial is not one of its serials.
    std::optional<Uint128> OffsetOf(const std::string& serial) const;
};

// Checks a definition against the pool rules; MalformedPool names the field and the rule.
SerialRange CheckPoolDefinition(const PoolDefinition& definition);

// A serial a device keeps, upper-case; MalformedSerial unless it has 12 to 20 hex digits.
std::string CheckKeptSerial(const std::string& serial);

std::string ToDecimal(Uint128 value);
// Saturates at the largest 64-bit number.
std::uint64_t ToUint64(Uint128 value);

}  // namespace production
