#pragma once

// The exit codes of morlind-cli, one table for scripts, and the failure that ends a command
// with one of them.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace cli {

enum class ExitCode : int {
    Done = 0,
    Usage = 1,          // the command line is wrong
    InputRefused = 2,   // an INI file, a field or a firmware file is refused
    NoDevice = 3,       // no device, or the device library can't be used
    LibraryFailed = 4,  // the library reported a failure; its status is in the message
    VerifyDiffers = 5,  // the bytes read back differ from those written
    NotVerified = 6,    // the library can't read back, and --no-verify was not given
    OutputFailed = 7,   // an output file can't be written
    StoreUnusable = 8,  // the production store can't be used, or the pool is exhausted
};

// A command that can't go on. The message names the file, field, device or serial and what is
// wrong.
class Failure : public std::runtime_error {
  public:
    Failure(ExitCode code, const std::string& message)
        : std::runtime_error(message), exitCode(code) {}

    ExitCode Code() const { return exitCode; }

    // What the command's result carries though it failed (a unit's serial and unit).
    Failure WithResult(const nlohmann::json& members) const {
        Failure failure = *this;
        failure.members = members;
        return failure;
    }
    const nlohmann::json& Result() const { return members; }

  private:
    ExitCode exitCode;
    nlohmann::json members = nlohmann::json::object();
};

}  // namespace cli
