#pragma once

// How each command joins the command line: a file per command (or family of commands) holds its
// options and the one call its callback makes, and registers them with one of the functions
// below. The options live as long as the parser; the command chosen runs once the whole line
// is parsed, with the options common to every command.

#include <CLI/CLI.hpp>
#include <functional>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/reporter.h"

namespace cli {

// The command chosen on the command line; what it returns goes into the JSON result.
using Command = std::function<nlohmann::json(const Reporter&)>;

// What a registration works with: the parser, the common options (filled by the time a command
// runs) and the command to choose.
struct Registration {
    CLI::App& app;
    const Common& common;
    Command& chosen;
};

// A subcommand of `parent`; --json, --quiet and --device may follow it too.
CLI::App* AddCommand(CLI::App& parent, const char* name, const char* description);

// Appended to the help of an input option that takes "-".
inline constexpr const char* kStdinNote = "; - reads standard input";

void RegisterFileCommands(const Registration& registration);        // check, table, image, rom
void RegisterWriteCommand(const Registration& registration);        // write
void RegisterVerifyCommand(const Registration& registration);       // verify
void RegisterDeviceCommands(const Registration& registration);      // read, version, reg, devices
void RegisterProductionCommands(const Registration& registration);  // pool, log
void RegisterStationCommand(const Registration& registration);      // station

// A station id names the station in the log: the rule of pool names, so that no id can forge a
// row or reach a terminal as a control sequence.
CLI::Validator StationIdValidator();

}  // namespace cli
