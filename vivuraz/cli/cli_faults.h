#pragma once

// fail of vivuraz-sim: the faults the simulated controller is scripted to return.

#include <iosfwd>

#include "vivuraz/cli/cli_arguments.h"

namespace vivuraz::cli {

void Fail(const Words& words, std::ostream& out);

}  // namespace vivuraz::cli
