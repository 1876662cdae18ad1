/*
 * Formats a decoded configuration table as text for people and as a JSON object, and dumps the raw
 * table bytes with each area labelled. Text and JSON both take field keys and values from
 * programming::FieldTexts, so they match, and both put field problems after the fields.
 * AnnotatedDump decodes the table itself and walks the areas in the order config::TableAreas
 * gives.
 */
#include "cli/table_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/text_format.h"
#include "programming/table_fields.h"

namespace cli {
namespace {

std::string StateText(const config::DecodedTable& decoded) {
    const std::string_view name = config::TableStateName(decoded.state);
    // A sealed table shows its checksum only. Other states except erased also show what byte 127
    // holds next to the checksum, and an erased table shows just the state name.
    if (decoded.state == config::TableState::Sealed) {
        return fmt::format("{} (checksum 0x{:02X})", name, decoded.checksum);
    }
    if (decoded.state != config::TableState::Erased) {
        return fmt::format("{} (checksum 0x{:02X}, byte 127 holds 0x{:02X})", name,
                           decoded.checksum, decoded.storedChecksum);
    }
    return std::string(name);
}

}  // namespace

std::string IdentityText(const config::DecodedTable& decoded) {
    std::string text = "state:               " + StateText(decoded);
    for (const auto& [key, value] : programming::FieldTexts(decoded)) {
        // Values start in column 21: "vendor_id" (9 characters) plus ":" is followed by 21 − 9 − 1
        // = 11 spaces.
        text += "\n" + key + ":" + std::string(21 - key.size() - 1, ' ') + value;
    }
    for (const config::FieldProblem& problem : decoded.problems) {
        text += "\n" + std::string(problem.key) + " can't be written as INI: " + problem.problem;
    }
    return text;
}

nlohmann::json IdentityJson(const config::DecodedTable& decoded) {
    // Unlike the text, both checksums are always included, whatever the state.
    nlohmann::json identity = {{"state", config::TableStateName(decoded.state)},
                               {"checksum", decoded.checksum},
                               {"stored_checksum", decoded.storedChecksum}};
    for (const auto& [key, value] : programming::FieldTexts(decoded)) {
        identity[key] = value;
    }
    // The "problems" member appears only when there is at least one problem.
    if (!decoded.problems.empty()) {
        nlohmann::json problems = nlohmann::json::object();
        for (const config::FieldProblem& problem : decoded.problems) {
            problems[std::string(problem.key)] = problem.problem;
        }
        identity["problems"] = problems;
    }
    return identity;
}

std::string AnnotatedDump(const config::ConfigTable& table) {
    const config::DecodedTable decoded = config::DecodeConfigTable(table);
    std::map<std::string, std::string> shown;
    for (const auto& [key, value] : programming::FieldTexts(decoded)) {
        shown[key] = value;
    }
    std::string dump = "offset  bytes                                            field";
    for (const config::TableArea& area : config::TableAreas()) {
        // An area wider than 16 bytes gets one row per 16 bytes: width 40 gives rows at 0, 16 and
        // 32 with 16, 16 and 8 bytes.
        for (std::size_t row = 0; row < area.width; row += 16) {
            const std::size_t count = std::min(area.width - row, std::size_t{16});
            const std::string bytes =
                platform::HexBytes(std::span(table.bytes).subspan(area.offset + row, count), " ");
            // The offset takes three hex digits plus five spaces, matching "offset  " in the
            // header. Sixteen bytes with single spaces take 47 characters, so padding to 49 keeps
            // the field column aligned.
            dump += fmt::format("\n{:03X}     {:<49}", area.offset + row, bytes);
            if (row == 0) {
                // The name and its decoded value go only on an area's first row. An area with no
                // matching field text shows its name alone.
                dump += std::string(area.name);
                if (const auto value = shown.find(std::string(area.name)); value != shown.end()) {
                    dump += " " + value->second;
                }
            }
        }
    }
    return dump;
}

}  // namespace cli
