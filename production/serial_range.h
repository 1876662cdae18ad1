#pragma once

// A pool's serials: the rules a pool definition must keep, and the arithmetic from a pool's
// offset (0 for its first serial) to a serial and back. Counters may be 20 hexadecimal digits
// (80 bits), so they are computed in 128 bits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "production/serial_number.h"
#include "production/store_types.h"

namespace production {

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
    // The offset of a serial of this pool, in either case; none if the serial is not one of
    // its serials.
    std::optional<Uint128> OffsetOf(const std::string& serial) const;
};

// Serials read as hexadecimal numbers: two serials are the same serial when they have the same
// length and the same value. A pool's serials are the span low to high of one length.
struct SerialSpan {
    std::size_t digits;
    Uint128 low;
    Uint128 high;
};
SerialSpan SpanOf(const SerialRange& range);
// A serial's span: itself. `serial` has 12 to 20 hexadecimal digits.
SerialSpan SpanOf(const std::string& serial);
// The first serial both spans hold, upper-case; none when they hold none in common.
std::optional<std::string> FirstCommonSerial(const SerialSpan& a, const SerialSpan& b);

// MalformedPool unless the name has 1 to 64 letters, digits, '.', '-' or '_'.
void CheckPoolName(const std::string& name);

// Checks a definition against the pool rules; MalformedPool names the field and the rule.
SerialRange CheckPoolDefinition(const PoolDefinition& definition);

// A serial a device keeps, as it is; MalformedSerial unless it has 12 to 20 hex digits.
std::string CheckKeptSerial(const std::string& serial);

// The text upper-case (hexadecimal digits read the same either way).
std::string UpperHex(std::string text);

}  // namespace production
