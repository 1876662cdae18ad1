/*
 * Builds a checked configuration from optional INI text plus a list of field overrides, and sets a
 * serial on a configuration that is already checked. LoadConfiguration fills one sourced value in
 * a fixed order: first the text, then each override. Only after that does it run the commit check.
 * The first refusal at any stage ends the load with that problem.
 */
#include "programming/configuration_load.h"

#include <utility>

#include "config/ini_reader.h"
#include "config/sourced_configuration.h"

namespace programming {

platform::Result<config::Configuration> LoadConfiguration(std::optional<std::string_view> iniText,
                                                          std::span<const FieldOverride> overrides,
                                                          std::string_view fileName,
                                                          config::SerialCheck serial) {
    config::SourcedConfiguration sourced;
    // With no text, the sourced value keeps its default fields, and only the overrides below give
    // values.
    if (iniText) {
        if (auto loaded = config::LoadIniInto(*iniText, fileName, sourced); !loaded) {
            return tl::unexpected(std::move(loaded.error()));
        }
    }
    // Overrides are applied in the order given, each after the whole text.
    for (const FieldOverride& override : overrides) {
        auto set = config::SetGivenField(sourced, override.key, override.value,
                                         platform::Subject::OfFile(override.origin));
        if (!set) {
            return tl::unexpected(std::move(set.error()));
        }
    }
    // The check runs once, after every value is in, so a refusal can name whichever source gave
    // the field its last value.
    return config::CheckedConfiguration(sourced, fileName, serial);
}

platform::Result<config::Configuration> WithSerial(config::Configuration configuration,
                                                   std::string_view serial) {
    // The subject names the serial itself rather than a file, since the value comes from a pool or
    // a device.
    if (auto set = config::SetField(configuration, "serial_number", serial); !set) {
        platform::Subject subject;
        subject.serial = std::string(serial);
        return platform::Fail(platform::ProblemKind::InputRefused, std::move(set.error().detail),
                              std::move(subject));
    }
    return configuration;
}

platform::Problem UnreadableIni(std::string_view fileName) {
    return {platform::ProblemKind::InputRefused, platform::Subject::OfFile(std::string(fileName)),
            config::UnreadableIniRefusal().message};
}

}  // namespace programming
