#pragma once

// The command line of morlind-cli (CLI11): the commands, their options and help, and the exit
// code every run ends with.

namespace cli {

int Run(int argc, char** argv);

}  // namespace cli
