/*
 * Turns the register dialog's hexadecimal field texts into numbers. A shared helper refuses empty
 * text and any value above a limit, and each field then narrows the accepted value to its own
 * width.
 */
#include "ui/register_fields.h"

#include "ui/hex_field.h"

namespace ui {
namespace {

std::optional<std::uint32_t> NonEmptyAtMost(std::string_view text, std::uint32_t limit) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::uint32_t value = ParseHexUnsignedLong(text);
    if (value > limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::uint16_t> RegisterAddressField(std::string_view text) {
    const auto address = NonEmptyAtMost(text, 0xFFFF);
    if (!address) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*address);
}

std::optional<std::uint16_t> RegisterLengthField(std::string_view text) {
    const auto length = NonEmptyAtMost(text, 0xFFFF);
    // Any other text that parses to 0, such as "00", differs from "0" and is refused as well.
    if (!length || (*length == 0 && text != "0")) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*length);
}

std::optional<std::uint8_t> RegisterValueField(std::string_view text) {
    const auto value = NonEmptyAtMost(text, 0xFF);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

}  // namespace ui
