#pragma once

// Many devices in one command: `--device all` or `--device KEY,KEY,...`. Each device gets a
// program of its own (this program, run again with that device alone); this one merges their
// output, each line marked with its device's key, and ends with one summary.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/gang_arguments.h"
#include "cli/reporter.h"

namespace cli {

struct GangCommand {
    std::vector<std::string> arguments;  // the command line as given, the program's name first
    std::string choice;                  // --device: "all" or KEY,KEY,...
    std::vector<PerDeviceFile> files;    // output options that name a folder here
    // A pool that gives each device a serial: the gang starts only when it holds enough.
    std::optional<std::string> pool;
    std::string db;
    // station --device all: a program also for each board seated later on a port that has none,
    // until the gang is stopped (the pool is checked against the boards seated at the start).
    bool newPorts = false;
};

// A gang reads no standard input: its programs would race for it. Exit 1 when one of `inputs`
// is "-".
void RefuseStandardInput(std::initializer_list<std::optional<std::string>> inputs);

// The folder that an output option names in a gang, made when missing; exit 1 for "-" (no
// gang writes its devices' files to standard output), exit 7 when it can't be made.
void MakeGangFolder(const std::optional<std::string>& folder, const std::string& option);

// Runs the command on every device at once. Exit 0 when every device passed, else the exit
// status of the first device in key order that failed; exit 8 before any device is touched when
// the pool has fewer serials left than there are devices.
nlohmann::json RunGang(const GangCommand& command, const Reporter& reporter);

}  // namespace cli
