#pragma once

// A configuration built up from INI text and from values given on their own (command-line
// options), with where each field's value came from, so that a refusal names the line or the
// option that gave the refused value. INI text goes in through LoadIniInto (config/ini_reader.h).

#include <array>
#include <optional>
#include <string_view>

#include "config/configuration.h"
#include "config/field_rules.h"
#include "platform/problem.h"

namespace config {

struct SourcedConfiguration {
    // As browsing for an INI file leaves the form: texts empty, High, English and Self.
    Configuration value = [] {
        Configuration browsed;
        browsed.highestSpeed = Speed::High;
        return browsed;
    }();
    // By FieldNumber: where the field's value came last from; nothing when nothing gave one.
    std::array<std::optional<platform::Subject>, kFieldCount> origins{};
};

// Sets the field of INI key `key` from `value` by Load's rules, its origin `origin`. The problem
// (InputRefused, subject `origin`) has Load's message, an unknown choice's worded for a value
// given on its own.
platform::Result<void> SetGivenField(SourcedConfiguration& sourced, std::string_view key,
                                     std::string_view value, const platform::Subject& origin);

// The configuration once every text field holds a value the form's commit accepts. The problem
// (InputRefused) is the commit's message for the first refused field, its subject where the
// field's value came from, or, when nothing gave the field a value, the subject {fileName} and
// the detail "no KEY line: MESSAGE". With SerialCheck::GivenLater the serial is neither
// checked nor kept: it stays empty until a pool or a device gives one.
platform::Result<Configuration> CheckedConfiguration(const SourcedConfiguration& sourced,
                                                     std::string_view fileName,
                                                     SerialCheck serial = SerialCheck::Checked);

}  // namespace config
