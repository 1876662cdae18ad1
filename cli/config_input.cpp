/*
 * Turns an INI file and the --set arguments into a loaded configuration, or into a Failure that
 * carries the exit code. LoadConfig parses every --set before it reads the file, then decodes the
 * file in the reporter's INI encoding and reports its warnings and those of the overrides,
 * refusing at the first one under --strict. It then hands the text and the overrides to
 * programming::LoadConfiguration. Once a serial is known, SealedWithSerial turns that
 * configuration into its sealed table.
 */
#include "cli/config_input.h"

#include <string_view>
#include <utility>

#include "cli/exit_code.h"
#include "cli/files.h"
#include "cli/problem_text.h"
#include "config/field_rules.h"
#include "config/field_text.h"
#include "config/ini_reader.h"
#include "programming/configuration_load.h"
#include "programming/ini_encoding.h"
#include "programming/ini_warnings.h"

namespace cli {
namespace {

// "FIELD=VALUE" as the override it gives: a known key, and a value every character of which a
// field can hold.
programming::FieldOverride OverrideOf(const std::string& set) {
    // With no '=', find gives npos and substr(0, npos) keeps the whole text, so "baud" becomes the
    // key "baud" and the npos test refuses it with a Usage exit.
    const std::size_t equals = set.find('=');
    std::string key = set.substr(0, equals);
    if (equals == std::string::npos || !config::IsIniKey(key)) {
        throw Failure(
            ExitCode::Usage,
            "--set " + set + ": expected FIELD=VALUE with FIELD one of " + config::IniKeyList());
    }
    // The value is everything after the first '=', so "NAME=a=b" gives "a=b".
    config::FieldBytes value = config::FieldBytesFromText(set.substr(equals + 1));
    if (!value.wellFormed) {
        // The message names only the key, so the bytes that are not UTF-8 are not echoed back.
        throw Failure(ExitCode::InputRefused,
                      "--set " + key +
                          "=...: the value is not valid UTF-8 (the command line is "
                          "read as UTF-8, one field byte per character)");
    }
    if (value.refused) {
        throw Failure(ExitCode::InputRefused,
                      "--set " + set + ": " + config::RefusedCharacterText(*value.refused));
    }
    // The third member is the origin that later messages name, such as "--set NAME=x".
    return {std::move(key), std::move(value.bytes), "--set " + set};
}

// Each warning as the command's warning, or with --strict the first as its refusal.
void TellWarnings(const std::vector<platform::Problem>& warnings, const Reporter& reporter) {
    for (const platform::Problem& warning : warnings) {
        if (reporter.Strict()) {
            // Throwing inside the loop means that under --strict the warnings after the first are
            // never reported.
            throw Failure(ExitCode::InputRefused, ProblemLine(warning) + " (--strict)");
        }
        reporter.Warn(ProblemLine(warning));
    }
}

}  // namespace

config::Configuration LoadConfig(const std::optional<std::string>& path,
                                 const std::vector<std::string>& sets, const Reporter& reporter,
                                 config::SerialCheck serial) {
    std::vector<programming::FieldOverride> overrides;
    for (const std::string& set : sets) {
        // Every --set is parsed before the file is read, so a command line mistake is refused
        // without touching the file.
        overrides.push_back(OverrideOf(set));
    }
    std::optional<std::string> text;
    if (path) {
        std::error_code error;
        const auto bytes = TryReadInput(*path, error);
        if (!bytes) {
            throw FailureOf(programming::UnreadableIni(*path));
        }
        auto loadText = programming::IniTextForLoad(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
            reporter.IniEncoding(), *path);
        if (!loadText) {
            throw FailureOf(loadText.error());
        }
        text = std::move(*loadText);
        // The file's warnings are told before the overrides' warnings.
        TellWarnings(programming::IniWarnings(*text, *path, reporter.IniEncoding()), reporter);
    }
    TellWarnings(programming::OverrideWarnings(overrides), reporter);
    auto loaded =
        programming::LoadConfiguration(text, overrides, path ? *path : "the command line", serial);
    if (!loaded) {
        throw FailureOf(loaded.error());
    }
    return std::move(*loaded);
}

config::ConfigTable SealedWithSerial(config::Configuration configuration,
                                     const std::string& serial) {
    // WithSerial can refuse the serial; that refusal becomes the Failure.
    auto serialized = programming::WithSerial(std::move(configuration), serial);
    if (!serialized) {
        throw FailureOf(serialized.error());
    }
    return config::SealedTable(*serialized);
}

}  // namespace cli
