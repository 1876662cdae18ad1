#include "cli/table_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "config/field_rules.h"
#include "config/field_text.h"
#include "platform/text_format.h"

namespace cli {
namespace {

// The value of each INI key as text, in the order of the INI file.
std::vector<std::pair<std::string, std::string>> Values(const config::DecodedTable& decoded) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const config::TextFieldRule& rule : config::kTextFieldRules) {
        values.emplace_back(rule.iniKey,
                            config::TextFromFieldBytes(config::TextOf(decoded.input, rule.field)));
    }
    const config::FormInput& input = decoded.input;
    for (const config::ChoiceRule& rule : config::kChoiceRules) {
        const int index = config::IndexOf(input, rule.field);
        values.emplace_back(rule.iniKey,
                            index < 0 ? "?" : rule.items[static_cast<std::size_t>(index)]);
    }
    return values;
}

std::string StateText(const config::DecodedTable& decoded) {
    const std::string_view name = config::TableStateName(decoded.state);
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
    for (const auto& [key, value] : Values(decoded)) {
        text += "\n" + key + ":" + std::string(21 - key.size() - 1, ' ') + value;
    }
    for (const config::FieldProblem& problem : decoded.problems) {
        text += "\n" + std::string(problem.key) + " can't be written as INI: " + problem.problem;
    }
    return text;
}

nlohmann::json IdentityJson(const config::DecodedTable& decoded) {
    nlohmann::json identity = {{"state", config::TableStateName(decoded.state)},
                               {"checksum", decoded.checksum},
                               {"stored_checksum", decoded.storedChecksum}};
    for (const auto& [key, value] : Values(decoded)) {
        identity[key] = value;
    }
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
    for (const auto& [key, value] : Values(decoded)) {
        shown[key] = value;
    }
    std::string dump = "offset  bytes                                            field";
    for (const config::TableArea& area : config::TableAreas()) {
        for (std::size_t row = 0; row < area.width; row += 16) {
            const std::size_t count = std::min(area.width - row, std::size_t{16});
            const std::string bytes =
                platform::HexBytes(std::span(table.bytes).subspan(area.offset + row, count), " ");
            dump += fmt::format("\n{:03X}     {:<49}", area.offset + row, bytes);
            if (row == 0) {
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
