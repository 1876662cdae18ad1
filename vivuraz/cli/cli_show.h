#pragma once

// show and dump of vivuraz-sim: the stored state as text, and the raw bytes of a device.

#include <iosfwd>

#include "vivuraz/cli/cli_arguments.h"

namespace vivuraz::cli {

void Show(const Words& words, std::ostream& out);
void Dump(const Words& words, std::ostream& out);

}  // namespace vivuraz::cli
