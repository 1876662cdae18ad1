/*
 * Maps the --by names of a log summary to production::SummaryBy values and back, using each name's
 * position in kNames as the enumerator's value.
 */
#include "cli/log_summary.h"

#include <iterator>

namespace cli {
namespace {

// In the order of production::SummaryBy.
constexpr const char* kNames[] = {"station", "pool", "day", "hour", "reason"};

}  // namespace

std::optional<production::SummaryBy> SummaryByName(const std::string& name) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) {
            // The index becomes the enumerator, so kNames must stay in the enum's order. A name
            // matched nowhere yields nullopt.
            return static_cast<production::SummaryBy>(i);
        }
    }
    return std::nullopt;
}

const char* SummaryByName(production::SummaryBy by) {
    return kNames[static_cast<std::size_t>(by)];
}

}  // namespace cli
