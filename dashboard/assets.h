#pragma once

// The dashboard's own script and style sheet (dashboard/assets/) and the program's icon
// (packaging/morlind.svg), built into the program.

#include <string_view>

namespace dashboard {

extern const std::string_view kDashboardJs;
extern const std::string_view kDashboardCss;
extern const std::string_view kDashboardIcon;  // SVG

}  // namespace dashboard
