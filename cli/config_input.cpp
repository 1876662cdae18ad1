#include "cli/config_input.h"

#include <fmt/format.h>

#include <utility>

#include "cli/exit_code.h"
#include "cli/files.h"
#include "cli/problem_text.h"
#include "config/field_rules.h"
#include "config/field_text.h"
#include "config/ini_reader.h"
#include "programming/configuration_load.h"

namespace cli {
namespace {

// "FIELD=VALUE" as the override it gives: a known key, and a value every character of which a
// field can hold.
programming::FieldOverride OverrideOf(const std::string& set) {
    const std::size_t equals = set.find('=');
    std::string key = set.substr(0, equals);
    if (equals == std::string::npos || !config::IsIniKey(key)) {
        throw Failure(
            ExitCode::Usage,
            "--set " + set + ": expected FIELD=VALUE with FIELD one of " + config::IniKeyList());
    }
    config::FieldBytes value = config::FieldBytesFromText(set.substr(equals + 1));
    if (value.refused) {
        throw Failure(ExitCode::InputRefused,
                      fmt::format("--set {}: the character U+{:04X} has no one-byte form, so no "
                                  "field can hold it",
                                  set, static_cast<unsigned>(*value.refused)));
    }
    return {std::move(key), std::move(value.bytes), "--set " + set};
}

}  // namespace

config::Configuration LoadConfig(const std::optional<std::string>& path,
                                 const std::vector<std::string>& sets, config::SerialCheck serial) {
    std::vector<programming::FieldOverride> overrides;
    for (const std::string& set : sets) {
        overrides.push_back(OverrideOf(set));
    }
    std::optional<std::string> text;
    if (path) {
        std::error_code error;
        const auto bytes = TryReadInput(*path, error);
        if (!bytes) {
            throw FailureOf(programming::UnreadableIni(*path));
        }
        text.emplace(bytes->begin(), bytes->end());
    }
    auto loaded =
        programming::LoadConfiguration(text, overrides, path ? *path : "the command line", serial);
    if (!loaded) {
        throw FailureOf(loaded.error());
    }
    return std::move(*loaded);
}

config::ConfigTable SealedWithSerial(config::Configuration configuration,
                                     const std::string& serial) {
    auto serialized = programming::WithSerial(std::move(configuration), serial);
    if (!serialized) {
        throw FailureOf(serialized.error());
    }
    return config::SealedTable(*serialized);
}

}  // namespace cli
