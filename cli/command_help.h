#pragma once

// The help of morlind-cli's commands: each command's usage line is its whole synopsis, as the
// manual page gives it, and its help ends with the program's options that also work after the
// command, pointing to the exit table of the program's own help rather than repeating it.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace cli {

class CommandHelpFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_footer(const CLI::App* app) const override;
};

// Set on the program before its commands are added: a command takes its parent's formatter.
std::shared_ptr<CommandHelpFormatter> MakeCommandHelpFormatter();

}  // namespace cli
