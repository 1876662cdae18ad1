#include "cli/config_input.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

#include "cli/exit_code.h"
#include "cli/files.h"
#include "config/configuration.h"
#include "config/field_text.h"
#include "config/form_state.h"
#include "config/ini_reader.h"
#include "platform/c_file.h"

namespace cli {
namespace {

// Where each field's value came from, the latest last.
struct Origin {
    config::FormField field;
    std::string where;
};

std::string Where(const std::optional<std::string>& path, std::int64_t line) {
    std::string where = path ? Shown(*path) : std::string("the command line");
    return line > 0 ? where + ":" + std::to_string(line) : where;
}

config::LoadResult Load(const std::optional<std::string>& path, config::ConfigTable& table,
                        config::FormState& state) {
    if (!path) {
        return {};
    }
    if (*path == "-") {
        return config::LoadIniStream(stdin, table, state);
    }
    return config::LoadIniFile(*path, table, state);
}

// Applies "FIELD=VALUE" as Load applies a line "FIELD = VALUE".
void ApplySet(const std::string& set, config::ConfigTable& table, config::FormState& state,
              std::vector<config::Assignment>& assignments, std::vector<Origin>& origins) {
    const std::size_t equals = set.find('=');
    const std::string key = set.substr(0, equals);
    if (equals == std::string::npos || !config::IsIniKey(key)) {
        throw Failure(
            ExitCode::Usage,
            "--set " + set + ": expected FIELD=VALUE with FIELD one of " + config::IniKeyList());
    }
    const config::FieldBytes value = config::FieldBytesFromText(set.substr(equals + 1));
    if (value.refused) {
        throw Failure(ExitCode::InputRefused,
                      fmt::format("--set {}: the character U+{:04X} has no one-byte form, so no "
                                  "field can hold it",
                                  set, static_cast<unsigned>(*value.refused)));
    }
    const std::size_t before = assignments.size();
    if (auto refusal = config::ApplyKeyLine({key, value.bytes}, 0, table, state, assignments)) {
        throw Failure(ExitCode::InputRefused, "--set " + set + ": " + refusal->message);
    }
    for (std::size_t i = before; i < assignments.size(); ++i) {
        origins.push_back({assignments[i].field, "--set " + set});
    }
}

// The place that gave the refused field (by its INI key) its value, or says that nothing did.
std::string RefusedAt(const std::optional<std::string>& path, std::string_view key,
                      const std::vector<Origin>& origins) {
    for (auto origin = origins.rbegin(); origin != origins.rend(); ++origin) {
        if (config::KeyOf(origin->field) == key) {
            return origin->where;
        }
    }
    return Where(path, 0) + ": no " + std::string(key) + " line";
}

}  // namespace

config::Configuration LoadConfig(const std::optional<std::string>& path,
                                 const std::vector<std::string>& sets) {
    config::ConfigTable table;
    config::FormState state = config::StartupFormState();
    const config::LoadResult loaded = Load(path, table, state);
    if (loaded.refusal) {
        throw Failure(ExitCode::InputRefused,
                      Where(path, loaded.refusalLine) + ": " + loaded.refusal->message);
    }
    std::vector<config::Assignment> assignments = loaded.assignments;
    std::vector<Origin> origins;
    for (const config::Assignment& assignment : assignments) {
        origins.push_back({assignment.field, Where(path, assignment.line)});
    }
    for (const std::string& set : sets) {
        ApplySet(set, table, state, assignments, origins);
    }
    auto committed = config::ConfigurationFromForm(
        config::FormAfterLoad(config::BrowsedFormInput(), assignments));
    if (!committed) {
        const platform::Problem& problem = committed.error();
        throw Failure(ExitCode::InputRefused,
                      RefusedAt(path, problem.subject.field, origins) + ": " + problem.detail);
    }
    return std::move(*committed);
}

config::ConfigTable SealedWithSerial(config::Configuration configuration,
                                     const std::string& serial) {
    if (const auto set = config::SetField(configuration, "serial_number", serial); !set) {
        throw Failure(ExitCode::InputRefused, "serial " + serial + ": " + set.error().detail);
    }
    return config::SealedTable(configuration);
}

}  // namespace cli
