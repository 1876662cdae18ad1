/*
 * Turns a configuration table's bytes back into form input and lists each field that an INI file
 * could not carry back unchanged. DecodeConfigTable works out the table's state and records both
 * the stored and the computed checksum. It then decodes every text field and every choice into one
 * DecodedTable, adding a FieldProblem when Load's check refuses a value, an INI line can't hold
 * it, a code matches no choice, or a reserved byte is not 0xFF. TableAreas lists the same field
 * rules together with the reserved, marker and checksum bytes, sorted by offset.
 */
#include "config/table_decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "config/field_ops.h"
#include "config/field_rules.h"
#include "platform/text_format.h"

namespace config {
namespace {

// A text field's bytes without the 0xFF that fills it up; a 0xFF inside the text stays.
std::string TextBytes(const ConfigTable& table, const TextFieldRule& rule) {
    const auto first = table.bytes.begin() + static_cast<std::ptrdiff_t>(rule.tableOffset);
    auto last = first + static_cast<std::ptrdiff_t>(rule.tableWidth);
    // Only the trailing 0xFF bytes are dropped: "AB" followed by two 0xFF bytes gives "AB", and a
    // field made wholly of 0xFF gives the empty string.
    while (last != first && *(last - 1) == kErasedByte) {
        --last;
    }
    return std::string(first, last);
}

// Why an INI value can't carry these bytes: its tokens end at a space or an equals sign, its
// lines at a line feed, and a zero byte refuses its line.
std::optional<std::string> IniCantHold(std::string_view bytes) {
    // The first reason that matches is the only one given, so a value that holds both a space and
    // a line feed is reported for the space.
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
    // Word fields become four hexadecimal digits, the same text the form would hold, so they pass
    // through the same check as a typed value.
    std::string value =
        rule.isWord ? FormatHexWord(ReadWord(table, rule.tableOffset)) : TextBytes(table, rule);
    // IniCantHold is consulted only when Load's check accepts the value, so each text field
    // records at most one problem.
    if (auto message = CheckTextField(rule, value, CheckedBy::Load)) {
        decoded.problems.push_back({rule.iniKey, std::move(*message)});
    } else if (auto reason = IniCantHold(value)) {
        decoded.problems.push_back({rule.iniKey, std::move(*reason)});
    }
    // The value is stored even when a problem was recorded, so the decoded form shows what the
    // table actually holds.
    TextOf(decoded.input, rule.field) = std::move(value);
}

// A code as the table holds it: "0x02" for a byte, "FFFF" for a 16-bit code.
std::string CodeText(const ChoiceRule& rule, std::uint16_t code) {
    return rule.tableWidth == kWordWidth ? FormatHexWord(code)
                                         : platform::HexByte(static_cast<std::uint8_t>(code));
}

// "code 0x07 is none of full (0x00), high (0x01), super (0x02)", "code 0000 is not English
// (FFFF)".
std::string UnknownCode(const ChoiceRule& rule, std::uint16_t code) {
    if (rule.choiceCount == 1) {
        return fmt::format("code {} is not {} ({})", CodeText(rule, code), rule.iniValues[0],
                           CodeText(rule, rule.codes[0]));
    }
    std::string known;
    for (std::size_t i = 0; i < rule.choiceCount; ++i) {
        known += fmt::format("{}{} ({})", i == 0 ? "" : ", ", rule.iniValues[i],
                             CodeText(rule, rule.codes[i]));
    }
    return fmt::format("code {} is none of {}", CodeText(rule, code), known);
}

void DecodeChoices(const ConfigTable& table, DecodedTable& decoded) {
    for (const ChoiceRule& rule : kChoiceRules) {
        const std::uint16_t code = ReadChoiceCode(rule, table);
        const std::optional<int> index = ChoiceOfCode(rule, code);
        // A code that matches no choice leaves the index at -1 and records the problem below.
        IndexOf(decoded.input, rule.field) = index.value_or(-1);
        if (!index) {
            decoded.problems.push_back({rule.iniKey, UnknownCode(rule, code)});
        }
    }
    // The speed's item text is derived only after every choice has been read, from whatever index
    // the speed field was given.
    decoded.input.speedText = SpeedItemText(decoded.input.speedIndex);
}

TableState StateOf(const ConfigTable& table) {
    // A table made wholly of 0xFF is classed as Erased before the marker is looked at, so an
    // unconfigured device is not reported as missing its marker.
    if (std::all_of(table.bytes.begin(), table.bytes.end(),
                    [](std::uint8_t byte) { return byte == kErasedByte; })) {
        return TableState::Erased;
    }
    if (table.bytes[kMarkerOffset] != kMarker) {
        return TableState::NoMarker;
    }
    // Once the marker is present, the checksum alone decides between Sealed and BadChecksum.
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
            // BadChecksum breaks out to the return after the switch, which also answers any value
            // the switch does not list.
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
                                                        platform::HexByte(table.bytes[i]) +
                                                        ", where a committed table holds 0xFF"});
            // Only the first reserved byte that is not 0xFF is reported; the break keeps a fully
            // written reserved area from adding one problem per byte.
            break;
        }
    }
    return decoded;
}

const std::array<TableArea, 12>& TableAreas() {
    // Built once, on the first call. The 12 entries are the reserved area, the marker and the
    // checksum plus one entry per rule, so the text and choice rules together must number nine for
    // the array to fill up exactly.
    static const std::array<TableArea, 12> kAreas = [] {
        std::array<TableArea, 12> areas{};
        std::size_t next = 0;
        areas[next++] = {"reserved", kReservedOffset, kReservedWidth};
        for (const TextFieldRule& rule : kTextFieldRules) {
            areas[next++] = {rule.iniKey, rule.tableOffset, rule.tableWidth};
        }
        for (const ChoiceRule& rule : kChoiceRules) {
            areas[next++] = {rule.iniKey, rule.tableOffset, rule.tableWidth};
        }
        areas[next++] = {"marker", kMarkerOffset, 1};
        areas[next++] = {"checksum", kChecksumOffset, 1};
        // The sort puts the areas in byte order whatever order the rule tables use.
        std::sort(areas.begin(), areas.end(),
                  [](const TableArea& a, const TableArea& b) { return a.offset < b.offset; });
        return areas;
    }();
    return kAreas;
}

}  // namespace config
