#pragma once

// `log --summary`: the production log counted per station, pool, day, hour or reason code, as
// the store counts it (production::Store::Summary).

#include <optional>
#include <string>

#include "production/store_types.h"

namespace cli {

// The grouping from its name on the command line; none for another name.
std::optional<production::SummaryBy> SummaryByName(const std::string& name);
const char* SummaryByName(production::SummaryBy by);

}  // namespace cli
