#include "config/table_decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "config/field_ops.h"
#include "config/field_rules.h"

namespace config {
namespace {

// A text field's bytes without the 0xFF that fills it up; a 0xFF inside the text stays.
std::string TextBytes(const ConfigTable& table, const TextFieldRule& rule) {
    const auto first = table.bytes.begin() + static_cast<std::ptrdiff_t>(rule.tableOffset);
    auto last = first + static_cast<std::ptrdiff_t>(rule.tableWidth);
    while (last != first && *(last - 1) == kErasedByte) {
        --last;
    }
    return std::string(first, last);
}

std::string HexByte(unsigned value) {
    return fmt::format("0x{:02X}", value & 0xFFu);
}

// Why an INI value can't carry these bytes: its tokens end at a space or an equals sign, its
// lines at a line feed, and a zero byte refuses its line.
std::optional<std::string> IniCantHold(std::string_view bytes) {
    if (bytes.find(' ') != std::string_view::npos) {
        return "holds a space, which ends an INI value";
    }
    if (bytes.find('=') != std::string_view::npos) {
        return "holds an equals sign, which ends an INI value";
    }
    if (bytes.find('\n') != std::string_view::npos) {
        return "holds a line feed, which ends an INI line";
    }
    if (bytes.find('\0') != std::string_view::npos) {
        return "holds a zero byte, which no field can";
    }
    return std::nullopt;
}

void DecodeText(const ConfigTable& table, const TextFieldRule& rule, DecodedTable& decoded) {
    std::string value =
        rule.isWord ? FormatHexWord(ReadWord(table, rule.tableOffset)) : TextBytes(table, rule);
    if (auto message = CheckTextField(rule, value, CheckedBy::Load)) {
        decoded.problems.push_back({rule.iniKey, std::move(*message)});
    } else if (auto reason = IniCantHold(value)) {
        decoded.problems.push_back({rule.iniKey, std::move(*reason)});
    }
    TextOf(decoded.input, rule.field) = std::move(value);
}

void DecodeChoices(const ConfigTable& table, DecodedTable& decoded) {
    const std::uint8_t speed = table.bytes[kHighestSpeedOffset];
    decoded.input.speedIndex = speed <= kSpeedSuper ? speed : -1;
    decoded.input.speedText = SpeedItemText(decoded.input.speedIndex);
    if (decoded.input.speedIndex < 0) {
        decoded.problems.push_back(
            {RuleFor(ChoiceField::HighestSpeed).iniKey,
             "code " + HexByte(speed) + " is none of full (0x00), high (0x01), super (0x02)"});
    }
    const std::uint16_t language = ReadWord(table, kLanguageIdOffset);
    decoded.input.languageIndex = language == kLanguageEnglish ? 0 : -1;
    if (decoded.input.languageIndex < 0) {
        decoded.problems.push_back({RuleFor(ChoiceField::LanguageId).iniKey,
                                    "code " + FormatHexWord(language) + " is not English (FFFF)"});
    }
    const std::uint8_t power = table.bytes[kPowerModeOffset];
    decoded.input.powerIndex = power == kPowerSelf ? 0 : -1;
    if (decoded.input.powerIndex < 0) {
        decoded.problems.push_back({RuleFor(ChoiceField::PowerMode).iniKey,
                                    "code " + HexByte(power) + " is not self (0xFF)"});
    }
}

TableState StateOf(const ConfigTable& table) {
    if (std::all_of(table.bytes.begin(), table.bytes.end(),
                    [](std::uint8_t byte) { return byte == kErasedByte; })) {
        return TableState::Erased;
    }
    if (table.bytes[kMarkerOffset] != kMarker) {
        return TableState::NoMarker;
    }
    return IsConfigTableSealed(table) ? TableState::Sealed : TableState::BadChecksum;
}

}  // namespace

std::string_view TableStateName(TableState state) {
    switch (state) {
        case TableState::Erased:
            return "erased";
        case TableState::Sealed:
            return "sealed";
        case TableState::NoMarker:
            return "not sealed (no marker 0x5A at byte 126)";
        case TableState::BadChecksum:
            break;
    }
    return "corrupt (byte 127 is not the checksum)";
}

DecodedTable DecodeConfigTable(const ConfigTable& table) {
    DecodedTable decoded;
    decoded.state = StateOf(table);
    decoded.storedChecksum = table.bytes[kChecksumOffset];
    decoded.checksum = ConfigChecksum(table);
    for (const TextFieldRule& rule : kTextFieldRules) {
        DecodeText(table, rule, decoded);
    }
    DecodeChoices(table, decoded);
    // No field covers the reserved bytes: every table committed from an INI file has 0xFF there.
    for (std::size_t i = kReservedOffset; i < kReservedOffset + kReservedWidth; ++i) {
        if (table.bytes[i] != kErasedByte) {
            decoded.problems.push_back({"reserved", "byte " + std::to_string(i) + " holds " +
                                                        HexByte(table.bytes[i]) +
                                                        ", where a committed table holds 0xFF"});
            break;
        }
    }
    return decoded;
}

const std::array<TableArea, 12>& TableAreas() {
    static const std::array<TableArea, 12> kAreas = {{
        {"reserved", kReservedOffset, kReservedWidth},
        {"serial_number", kSerialOffset, kSerialWidth},
        {"manufacturer_string", kManufacturerOffset, kManufacturerWidth},
        {"product_string", kProductOffset, kProductWidth},
        {"vendor_id", kVendorIdOffset, kWordWidth},
        {"product_id", kProductIdOffset, kWordWidth},
        {"device_revision", kDeviceRevisionOffset, kWordWidth},
        {"language_id", kLanguageIdOffset, kWordWidth},
        {"highest_speed", kHighestSpeedOffset, 1},
        {"power_mode", kPowerModeOffset, 1},
        {"marker", kMarkerOffset, 1},
        {"checksum", kChecksumOffset, 1},
    }};
    return kAreas;
}

}  // namespace config
