/*
 * Checks pool definitions and serials, and converts between serial texts and 128-bit numbers.
 * CheckPoolDefinition validates the fields, then builds a SerialRange with an upper-case prefix
 * and last, and a first padded to last's width. SpanOf turns a range or one serial into a digit
 * count and a numeric span over the whole serial. FirstCommonSerial intersects two such spans.
 */
#include "production/serial_range.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "production/store_error.h"

namespace production {
namespace {

constexpr std::size_t kMaxPoolName = 64;

bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Text of at most 32 hexadecimal digits.
Uint128 ParseHex(const std::string& text) {
    Uint128 value = 0;
    for (unsigned char c : text) {
        // A non-digit is read as a hex letter, so the text must already pass IsHex and have at
        // most 32 digits. An empty text gives 0.
        const int digit = std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// `width` digits, zeros in front; the value fits them. In two 64-bit halves, which {fmt} formats
// in either form of Uint128.
std::string FormatHex(Uint128 value, std::size_t width) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    const auto low = static_cast<std::uint64_t>(value);
    // Up to 16 digits fit the low half alone. For width 20, the high half takes 4 digits and the
    // low half takes 16, zero-filled.
    if (width <= 16) {
        return fmt::format("{:0{}X}", low, width);
    }
    return fmt::format("{:0{}X}{:016X}", high, width - 16, low);
}

bool IsPoolName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxPoolName &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
           });
}

[[noreturn]] void Malformed(const std::string& pool, const std::string& what) {
    throw StoreError(StoreErrorKind::MalformedPool, "pool \"" + pool + "\": " + what);
}

void CheckHexField(const std::string& pool, const std::string& field, const std::string& text,
                   bool mayBeEmpty) {
    if (text.empty() && !mayBeEmpty) {
        Malformed(pool, field + " is empty");
    }
    // IsHex holds for an empty text, so an empty prefix passes when mayBeEmpty allows it.
    if (!IsHex(text)) {
        Malformed(pool, field + " \"" + text +
                            "\" is not hexadecimal (only the digits 0-9 and A-F are allowed)");
    }
}

}  // namespace

Uint128 SerialRange::FirstValue() const {
    return ParseHex(first);
}
Uint128 SerialRange::LastValue() const {
    return ParseHex(last);
}

std::string SerialRange::SerialAt(Uint128 offset) const {
    return prefix + FormatHex(FirstValue() + offset, Width());
}

std::optional<Uint128> SerialRange::OffsetOf(const std::string& text) const {
    const std::string serial = Upper(text);
    // Input is upper-cased first, so lower-case serials match. With prefix "AB" and a 10-digit
    // counter, a serial must have 12 characters and start with AB.
    if (serial.size() != prefix.size() + Width() || serial.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string counter = serial.substr(prefix.size());
    if (!IsHex(counter)) {
        return std::nullopt;
    }
    const Uint128 value = ParseHex(counter);
    if (value < FirstValue() || value > LastValue()) {
        return std::nullopt;
    }
    return value - FirstValue();
}

void CheckPoolName(const std::string& name) {
    if (!IsPoolName(name)) {
        throw StoreError(StoreErrorKind::MalformedPool,
                         "pool name \"" + name + "\" is not allowed: use 1 to " +
                             std::to_string(kMaxPoolName) + " letters, digits, '.', '-' or '_'");
    }
}

SerialRange CheckPoolDefinition(const PoolDefinition& definition) {
    const std::string& name = definition.name;
    CheckPoolName(name);
    CheckHexField(name, "--prefix", definition.prefix, true);
    CheckHexField(name, "--first", definition.first, false);
    CheckHexField(name, "--last", definition.last, false);

    // Length is prefix plus last's digits, since first is padded to last's width. Prefix "AB" with
    // a 10-digit last gives 12, the least allowed.
    const std::size_t digits = definition.prefix.size() + definition.last.size();
    if (digits < kMinSerialDigits || digits > kMaxSerialDigits) {
        std::string rule =
            "--last " + definition.last + " makes serials of " + std::to_string(digits) + " digits";
        if (!definition.prefix.empty()) {
            rule += " with --prefix " + definition.prefix;
        }
        Malformed(name, rule + " (" + std::to_string(kMinSerialDigits) + " to " +
                            std::to_string(kMaxSerialDigits) + " allowed)");
    }
    // A first longer than last cannot be padded to last's width, so it is refused before
    // formatting.
    if (definition.first.size() > definition.last.size()) {
        Malformed(name, "--first " + definition.first + " has " +
                            std::to_string(definition.first.size()) + " digits, more than the " +
                            std::to_string(definition.last.size()) + " of --last " +
                            definition.last);
    }

    // For example, first "1" with a 10-digit last becomes "0000000001".
    SerialRange range{name, Upper(definition.prefix),
                      FormatHex(ParseHex(definition.first), definition.last.size()),
                      Upper(definition.last)};
    if (range.FirstValue() > range.LastValue()) {
        Malformed(name, "--first " + definition.first + " is above --last " + definition.last);
    }
    return range;
}

SerialSpan SpanOf(const SerialRange& range) {
    // The prefix's value is shifted four bits per counter digit. With prefix "AB" and a 10-digit
    // counter, the base is 0xAB followed by ten zero digits.
    const Uint128 base = ParseHex(range.prefix) << (4 * range.Width());
    return {range.prefix.size() + range.Width(), base + range.FirstValue(),
            base + range.LastValue()};
}

SerialSpan SpanOf(const std::string& serial) {
    const Uint128 value = ParseHex(serial);
    return {serial.size(), value, value};
}

std::optional<std::string> FirstCommonSerial(const SerialSpan& a, const SerialSpan& b) {
    // Texts of different lengths differ even when their values are equal, as "0001" and "001" do,
    // so they never share a serial.
    if (a.digits != b.digits) {
        return std::nullopt;
    }
    const Uint128 low = std::max(a.low, b.low);
    if (low > std::min(a.high, b.high)) {
        return std::nullopt;
    }
    return FormatHex(low, a.digits);
}

std::string UpperHex(std::string text) {
    return Upper(std::move(text));
}

std::string CheckKeptSerial(const std::string& serial) {
    if (!IsSerial(serial)) {
        throw StoreError(StoreErrorKind::MalformedSerial,
                         "kept serial \"" + serial + "\" is not a serial: it must have " +
                             std::to_string(kMinSerialDigits) + " to " +
                             std::to_string(kMaxSerialDigits) + " hexadecimal digits (0-9, A-F)");
    }
    // The serial is returned as given, not upper-cased. IsSerial accepts either case.
    return serial;
}

}  // namespace production
