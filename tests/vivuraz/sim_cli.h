#pragma once

// vivuraz-sim run as its own process, for the tests of the simulated controller, whether they
// load the device library or not.

#include <string>

namespace simtest {

struct CliResult {
    int exitCode = -1;  // -1 when the process did not exit normally (a crash)
    std::string out;
    std::string err;
};

// Runs vivuraz-sim with `arguments` (shell words), after `environment` (e.g. "env -u HOME").
CliResult RunCli(const std::string& arguments, const std::string& environment = "");

}  // namespace simtest
