/*
 * Locale-free ASCII helpers for the field rules: digit and hex checks that refuse empty text,
 * four-digit upper-case hex formatting, hex parsing and case-blind comparison.
 */
#include "config/field_ops.h"

#include <fmt/format.h>

#include <algorithm>

namespace config {

namespace {

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDecimal(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

unsigned HexValue(char c) {
    if (IsDecimal(c)) {
        return static_cast<unsigned>(c - '0');
    }
    return static_cast<unsigned>(LowerAscii(c) - 'a' + 10);
}

}  // namespace

bool IsHexDigits(const char* text, std::size_t length) {
    return length >= 1 && std::all_of(text, text + length, IsHex);
}

bool IsDecimalDigits(const char* text, std::size_t length) {
    return length >= 1 && std::all_of(text, text + length, IsDecimal);
}

std::string FormatHexWord(std::uint16_t value) {
    return fmt::format("{:04X}", value);
}

std::uint16_t ParseHexWord(std::string_view digits) {
    unsigned value = 0;
    for (char c : digits) {
        // Each character adds four bits and only the low 16 are kept; the digits are taken as
        // already checked, e.g. "1A2B" gives 0x1A2B.
        value = (value << 4) | HexValue(c);
    }
    return static_cast<std::uint16_t>(value);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, since std::equal reads as many of b as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

}  // namespace config
