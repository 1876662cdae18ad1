#pragma once

// Uint128: the unsigned 128-bit integer that serial counts are computed in. GCC and Clang have
// one wherever the target has 64-bit registers (unsigned __int128); 32-bit x86 (the Windows
// build that loads a maker's 32-bit DLL) has none, so there PortableUint128 stands in: two
// 64-bit halves with the operations the serial arithmetic uses, wrapping modulo 2^128 as the
// native type does. It is compiled on every target, so that tests can hold it to the native one.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

namespace production {

class PortableUint128 {
  public:
    constexpr PortableUint128() = default;
    // Implicit like the native type's conversions, so that `count == 1` and `value * 16` read
    // the same in both forms. A negative value wraps, as a conversion to unsigned does.
    template <std::integral Integer>
    constexpr PortableUint128(Integer value)  // NOLINT(google-explicit-constructor)
        : high_(value < 0 ? ~std::uint64_t{0} : 0), low_(static_cast<std::uint64_t>(value)) {}
    static constexpr PortableUint128 FromHalves(std::uint64_t high, std::uint64_t low) {
        PortableUint128 value;
        value.high_ = high;
        value.low_ = low;
        return value;
    }

    constexpr std::uint64_t High() const { return high_; }
    constexpr std::uint64_t Low() const { return low_; }
    // Keeps the low bits, as a narrowing conversion of the native type does; true when any bit
    // is set.
    template <std::integral Integer>
    explicit constexpr operator Integer() const {
        if constexpr (std::same_as<Integer, bool>) {
            return high_ != 0 || low_ != 0;
        } else {
            return static_cast<Integer>(low_);
        }
    }

    // The high half first: the defaulted comparisons compare it first.
    friend constexpr bool operator==(const PortableUint128&, const PortableUint128&) = default;
    friend constexpr std::strong_ordering operator<=>(const PortableUint128&,
                                                      const PortableUint128&) = default;

    friend constexpr PortableUint128 operator+(PortableUint128 a, PortableUint128 b) {
        const std::uint64_t low = a.low_ + b.low_;
        return FromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
    }
    friend constexpr PortableUint128 operator-(PortableUint128 a, PortableUint128 b) {
        return FromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
    }
    friend constexpr PortableUint128 operator*(PortableUint128 a, PortableUint128 b) {
        const PortableUint128 lows = WideProduct(a.low_, b.low_);
        return FromHalves(lows.high_ + a.high_ * b.low_ + a.low_ * b.high_, lows.low_);
    }
    friend constexpr PortableUint128 operator/(PortableUint128 a, PortableUint128 b) {
        PortableUint128 quotient, remainder;
        Divide(a, b, quotient, remainder);
        return quotient;
    }
    friend constexpr PortableUint128 operator%(PortableUint128 a, PortableUint128 b) {
        PortableUint128 quotient, remainder;
        Divide(a, b, quotient, remainder);
        return remainder;
    }
    friend constexpr PortableUint128 operator|(PortableUint128 a, PortableUint128 b) {
        return FromHalves(a.high_ | b.high_, a.low_ | b.low_);
    }
    // Shifts by 0 to 127 bits, the native type's range.
    friend constexpr PortableUint128 operator<<(PortableUint128 a, int bits) {
        if (bits == 0) {
            return a;
        }
        if (bits >= 64) {
            return FromHalves(a.low_ << (bits - 64), 0);
        }
        return FromHalves(a.high_ << bits | a.low_ >> (64 - bits), a.low_ << bits);
    }
    friend constexpr PortableUint128 operator>>(PortableUint128 a, int bits) {
        if (bits == 0) {
            return a;
        }
        if (bits >= 64) {
            return FromHalves(0, a.high_ >> (bits - 64));
        }
        return FromHalves(a.high_ >> bits, a.low_ >> bits | a.high_ << (64 - bits));
    }

    constexpr PortableUint128& operator+=(PortableUint128 b) { return *this = *this + b; }
    constexpr PortableUint128& operator-=(PortableUint128 b) { return *this = *this - b; }
    constexpr PortableUint128& operator*=(PortableUint128 b) { return *this = *this * b; }
    constexpr PortableUint128& operator/=(PortableUint128 b) { return *this = *this / b; }
    constexpr PortableUint128& operator%=(PortableUint128 b) { return *this = *this % b; }
    constexpr PortableUint128& operator<<=(int bits) { return *this = *this << bits; }
    constexpr PortableUint128& operator>>=(int bits) { return *this = *this >> bits; }

  private:
    // The full product of two 64-bit numbers, from their 32-bit halves.
    static constexpr PortableUint128 WideProduct(std::uint64_t a, std::uint64_t b) {
        constexpr std::uint64_t kHalf = 0xFFFFFFFFu;
        const std::uint64_t lowLow = (a & kHalf) * (b & kHalf);
        const std::uint64_t highLow = (a >> 32) * (b & kHalf);
        const std::uint64_t lowHigh = (a & kHalf) * (b >> 32);
        const std::uint64_t highHigh = (a >> 32) * (b >> 32);
        const std::uint64_t middle = (lowLow >> 32) + (highLow & kHalf) + (lowHigh & kHalf);
        return FromHalves(highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
                          (middle << 32) | (lowLow & kHalf));
    }

    // Long division a bit at a time, from the dividend's highest set bit: counts are divided
    // only while they are formatted, so plainness wins over speed. Like the native type's, a
    // division by zero is the caller's error.
    static constexpr void Divide(PortableUint128 dividend, PortableUint128 divisor,
                                 PortableUint128& quotient, PortableUint128& remainder) {
        quotient = remainder = 0;
        for (int bit = dividend.BitWidth() - 1; bit >= 0; --bit) {
            remainder = remainder << 1 | ((dividend >> bit).low_ & 1);
            if (remainder >= divisor) {
                remainder -= divisor;
                quotient = quotient | PortableUint128(1) << bit;
            }
        }
    }

    constexpr int BitWidth() const {
        return high_ != 0 ? 64 + std::bit_width(high_) : std::bit_width(low_);
    }

    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

// MORLIND_PORTABLE_UINT128 takes the portable type where the native one exists too: a test runs
// the pools' arithmetic on it.
#if defined(__SIZEOF_INT128__) && !defined(MORLIND_PORTABLE_UINT128)
// __extension__ keeps -Wpedantic quiet about the GCC and Clang extension.
__extension__ typedef unsigned __int128 Uint128;
#else
using Uint128 = PortableUint128;
#endif

}  // namespace production
