#include "programming/configuration_load.h"

#include <utility>
#include <vector>

#include "config/config_table.h"
#include "config/field_rules.h"
#include "config/form_input.h"
#include "config/form_state.h"
#include "config/ini_lines.h"
#include "config/ini_reader.h"

namespace programming {
namespace {

using platform::ProblemKind;
using platform::Subject;

// Where one field's value came from; the latest of a field counts.
struct Origin {
    config::FormField field;
    Subject where;
};

// The load's running state: what the form will show and where each value came from.
struct Loading {
    config::ConfigTable table;
    config::FormState state = config::StartupFormState();
    std::vector<config::Assignment> assignments;
    std::vector<Origin> origins;
};

platform::Result<void> Apply(const FieldOverride& override, Loading& loading) {
    const std::size_t before = loading.assignments.size();
    if (auto refusal =
            config::ApplyKeyLine({override.key, override.value}, 0, loading.table, loading.state,
                                 loading.assignments, config::ValueSource::Given)) {
        return platform::Fail(ProblemKind::InputRefused, std::move(refusal->message),
                              Subject::OfFile(override.origin));
    }
    for (std::size_t i = before; i < loading.assignments.size(); ++i) {
        loading.origins.push_back({loading.assignments[i].field, Subject::OfFile(override.origin)});
    }
    return {};
}

// The commit's refusal of the field of INI key `key`, at the place that gave it its value.
platform::Problem RefusedAt(std::string_view key, std::string detail, const Loading& loading,
                            std::string_view fileName) {
    for (auto origin = loading.origins.rbegin(); origin != loading.origins.rend(); ++origin) {
        if (config::KeyOf(origin->field) == key) {
            return {ProblemKind::InputRefused, origin->where, std::move(detail)};
        }
    }
    return {ProblemKind::InputRefused, Subject::OfFile(std::string(fileName)),
            "no " + std::string(key) + " line: " + detail};
}

}  // namespace

platform::Result<config::Configuration> LoadConfiguration(std::optional<std::string_view> iniText,
                                                          std::span<const FieldOverride> overrides,
                                                          std::string_view fileName,
                                                          config::SerialCheck serial) {
    Loading loading;
    if (iniText) {
        config::LoadResult loaded = config::LoadIniText(*iniText, loading.table, loading.state);
        if (loaded.refusal) {
            return platform::Fail(ProblemKind::InputRefused, std::move(loaded.refusal->message),
                                  Subject::OfFile(std::string(fileName), loaded.refusalLine));
        }
        loading.assignments = std::move(loaded.assignments);
        for (const config::Assignment& assignment : loading.assignments) {
            loading.origins.push_back(
                {assignment.field, Subject::OfFile(std::string(fileName), assignment.line)});
        }
    }
    for (const FieldOverride& override : overrides) {
        if (auto applied = Apply(override, loading); !applied) {
            return tl::unexpected(std::move(applied.error()));
        }
    }
    auto committed = config::ConfigurationFromForm(
        config::FormAfterLoad(config::BrowsedFormInput(), loading.assignments), serial);
    if (!committed) {
        platform::Problem& problem = committed.error();
        return tl::unexpected(
            RefusedAt(problem.subject.field, std::move(problem.detail), loading, fileName));
    }
    return committed;
}

platform::Result<config::Configuration> WithSerial(config::Configuration configuration,
                                                   std::string_view serial) {
    if (auto set = config::SetField(configuration, "serial_number", serial); !set) {
        platform::Subject subject;
        subject.serial = std::string(serial);
        return platform::Fail(ProblemKind::InputRefused, std::move(set.error().detail),
                              std::move(subject));
    }
    return configuration;
}

platform::Problem UnreadableIni(std::string_view fileName) {
    return {ProblemKind::InputRefused, Subject::OfFile(std::string(fileName)),
            config::UnreadableIniRefusal().message};
}

}  // namespace programming
