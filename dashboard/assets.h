#pragma once

// The dashboard's own script and style sheet, built into the program from dashboard/assets/.

#include <string_view>

namespace dashboard {

extern const std::string_view kDashboardJs;
extern const std::string_view kDashboardCss;

}  // namespace dashboard
