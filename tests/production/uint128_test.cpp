// The 128-bit type of 32-bit builds against the compiler's own: every operation the serial
// arithmetic uses, over values at the edges of the 32- and 64-bit halves, must give the very
// bits the native type gives.

#include "production/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "production/serial_number.h"

namespace {

using production::PortableUint128;
// __extension__ keeps pedantic builds from warning about the non-standard __int128, which serves
// here as the reference result.
__extension__ typedef unsigned __int128 Native;
using Halves = std::pair<std::uint64_t, std::uint64_t>;

// All 64 bits set, which is 2^64 - 1.
constexpr std::uint64_t kAll = ~std::uint64_t{0};

// The values as high and low halves.
const std::vector<Halves> kValues = {
    {0, 0},
    {0, 1},
    {0, 2},
    {0, 10},
    {0, 0xFFFFFFFF},                           // 2^32 - 1
    {0, 0x100000000},                          // 2^32
    {0, kAll},                                 // 2^64 - 1
    {1, 0},                                    // 2^64
    {1, 1},                                    // 2^64 + 1
    {0xFFFF, kAll},                            // 2^80 - 1: the widest serial
    {0x10000, 0},                              // 2^80
    {0x0123456789ABCDEF, 0xFEDCBA9876543210},  // every digit in both halves
    {0x5, 0x6BC75E2D63100000},                 // 10^20
    {0x8000000000000000, 0},                   // 2^127
    {kAll, 0},
    {kAll, kAll},  // 2^128 - 1
};

// Builds the value as the high half shifted up 64 bits, ORed with the low half.
Native ToNative(Halves h) {
    return static_cast<Native>(h.first) << 64 | h.second;
}
PortableUint128 ToPortable(Halves h) {
    return PortableUint128::FromHalves(h.first, h.second);
}
// Both types are split back into the same pair form, so EXPECT_EQ compares like with like and
// prints readable halves on failure.
Halves Of(Native n) {
    return {static_cast<std::uint64_t>(n >> 64), static_cast<std::uint64_t>(n)};
}
Halves Of(PortableUint128 p) {
    return {p.High(), p.Low()};
}

// Two 16-digit hex halves joined by an underscore take 33 characters plus the terminator, which
// fits in 40.
std::string Hex(Halves h) {
    char text[40];
    std::snprintf(text, sizeof text, "%016llX_%016llX", static_cast<unsigned long long>(h.first),
                  static_cast<unsigned long long>(h.second));
    return text;
}

// Every ordered pair of the 16 values is tried, 256 in all. Sums, differences and products wrap
// modulo 2^128 on both sides, so 0 - 1 must give all ones on both.
TEST(PortableUint128, ArithmeticAndComparisonsMatchTheNativeType) {
    for (const Halves& x : kValues) {
        for (const Halves& y : kValues) {
            SCOPED_TRACE(Hex(x) + " and " + Hex(y));
            const Native a = ToNative(x), b = ToNative(y);
            const PortableUint128 p = ToPortable(x), q = ToPortable(y);
            EXPECT_EQ(Of(p + q), Of(a + b));
            EXPECT_EQ(Of(p - q), Of(a - b));
            EXPECT_EQ(Of(p * q), Of(a * b));
            // The {0, 0} divisor is skipped because division by zero is undefined for the native
            // type.
            if (b != 0) {
                EXPECT_EQ(Of(p / q), Of(a / b));
                EXPECT_EQ(Of(p % q), Of(a % b));
            }
            EXPECT_EQ(p == q, a == b);
            EXPECT_EQ(p < q, a < b);
            EXPECT_EQ(p >= q, a >= b);
        }
    }
}

// The divisors and shifts that text and pool arithmetic use: hexadecimal and decimal digits, the
// low digits of a counter, a prefix moved above its counter.
TEST(PortableUint128, SmallDivisorsShiftsAndTextMatchTheNativeType) {
    for (const Halves& x : kValues) {
        SCOPED_TRACE(Hex(x));
        const Native a = ToNative(x);
        const PortableUint128 p = ToPortable(x);
        // The divisors are plain 64-bit values, which exercises the mixed-operand operators. They
        // include 1, 2^60 and 2^64 - 1.
        for (const std::uint64_t divisor : {std::uint64_t{1}, std::uint64_t{10}, std::uint64_t{16},
                                            std::uint64_t{1} << 60, kAll}) {
            EXPECT_EQ(Of(p / divisor), Of(a / divisor)) << divisor;
            EXPECT_EQ(Of(p % divisor), Of(a % divisor)) << divisor;
        }
        // Shifts run from 0 to 127. A shift of 128 would be undefined for the native type, so it
        // is not tried.
        for (const int bits : {0, 1, 4, 31, 32, 48, 63, 64, 65, 80, 127}) {
            EXPECT_EQ(Of(p << bits), Of(a << bits)) << bits;
            EXPECT_EQ(Of(p >> bits), Of(a >> bits)) << bits;
        }
        // Multiplying by 16 and adding 0xF appends one hex digit F, the step that hex parsing
        // takes per digit.
        EXPECT_EQ(Of(p * 16 + 0xF), Of(a * 16 + 0xF));
        // Converting to 64 bits keeps only the low half, as the native cast does.
        EXPECT_EQ(static_cast<std::uint64_t>(p), static_cast<std::uint64_t>(a));
        EXPECT_EQ(static_cast<bool>(p), static_cast<bool>(a));
        EXPECT_EQ(static_cast<unsigned>(p % 16), static_cast<unsigned>(a % 16));
        // ToDecimal is called with both the portable and the native type, and the two must give
        // the same text.
        EXPECT_EQ(production::ToDecimal(p), production::ToDecimal(a));
    }
    // 2^128 - 1 has 39 decimal digits, the longest text possible.
    EXPECT_EQ(production::ToDecimal(ToPortable({kAll, kAll})),
              "340282366920938463463374607431768211455");
}

// A negative int64 sign-extends as the native conversion does, so -1 becomes 2^128 - 1 and
// INT64_MIN sets the whole high half.
TEST(PortableUint128, ConvertsFromIntegersAsTheNativeTypeDoes) {
    for (const std::int64_t value :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, INT64_MAX, INT64_MIN}) {
        EXPECT_EQ(Of(PortableUint128(value)), Of(static_cast<Native>(value))) << value;
    }
    EXPECT_EQ(Of(PortableUint128(kAll)), Of(static_cast<Native>(kAll)));
    EXPECT_TRUE(PortableUint128(1) == 1);
    // Adding 1 to 2^64 - 1 carries into the high half, giving 2^64, which is greater than kAll
    // rather than wrapping to 0.
    EXPECT_TRUE(PortableUint128(kAll) + 1 > kAll);
}

}  // namespace
