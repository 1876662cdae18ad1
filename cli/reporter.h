#pragma once

// What morlind-cli tells: for people, short lines on standard output and errors on standard
// error; with --json, JSON Lines on standard output, one object per event and the result last.

#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/exit_code.h"

namespace cli {

class Reporter {
  public:
    Reporter(bool json, bool quiet) : json(json), quiet(quiet) {}

    bool Json() const { return json; }

    // What a command did: `text` for people (lines without their last line end; nothing when
    // empty, or with --quiet), `event` as one line for machines (none when it is null).
    void Tell(const nlohmann::json& event, std::string_view text) const;

    // What a command was asked to show (a device's fields, the version, the log): as Tell, but
    // shown with --quiet too.
    void Show(const nlohmann::json& event, std::string_view text) const;

    // Something people should know though the command goes on: standard error, or a
    // {"event": "warning"} line.
    void Warn(std::string_view text) const;

    // The command's end. Machines get {"event": "result", "ok": ..., "exit_code": ...} with
    // `result`'s members and the error's message; people get the error on standard error.
    // Returns the exit code.
    int Finish(ExitCode code, std::string_view error,
               const nlohmann::json& result = nlohmann::json::object()) const;

  private:
    bool json;
    bool quiet;
};

}  // namespace cli
