#pragma once

// What morlind-cli tells: for people, short lines on standard output and errors on standard
// error; with --json, JSON Lines on standard output, one object per event, a "start" event
// first and the result last. Every line is flushed as it is written, so that a program reading
// the pipe sees each event when it happens, and a killed process has lost none it told.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/exit_code.h"
#include "programming/ini_encoding.h"

namespace cli {

// The version of the events' schema (docs/morlind-cli-events.schema.json), carried by the
// "start" event. It grows when an event or member changes its meaning or goes; a new event or
// a new member leaves it as it is.
inline constexpr int kEventSchemaVersion = 1;

// The version of this program, as `--version` prints it, the "start" event carries it and the
// log records it.
std::string ToolVersion();

class Reporter {
  public:
    Reporter(bool json, bool quiet, bool strict = false,
             programming::IniEncoding iniEncoding = programming::IniEncoding::Latin1)
        : json(json), quiet(quiet), strict(strict), iniEncoding(iniEncoding) {}

    bool Json() const { return json; }

    // --strict: what an input may not mean as its writer meant (an INI line read otherwise
    // than it looks) is refused rather than warned about.
    bool Strict() const { return strict; }

    // --ini-encoding: how the INI files the command reads and writes store their characters.
    // It rides with --strict, the other rule of how the command takes its input files.
    programming::IniEncoding IniEncoding() const { return iniEncoding; }

    // Standard output carries a file from now on (`-o -`, `--ini -`): text for people goes to
    // standard error instead, so that nothing but the file reaches the pipe.
    void GiveStandardOutputToFile() const { outputTaken = true; }

    // What a command did: `text` for people (lines without their last line end; nothing when
    // empty, or with --quiet), `event` as one line for machines (none when it is null).
    void Tell(const nlohmann::json& event, std::string_view text) const;

    // What a command was asked to show (a device's fields, the version, the log): as Tell, but
    // shown with --quiet too, unless standard output carries a file.
    void Show(const nlohmann::json& event, std::string_view text) const;

    // Something people should know though the command goes on: standard error, or a
    // {"event": "warning"} line.
    void Warn(std::string_view text) const;

    // The command's end. Machines get {"event": "result", "ok": ..., "exit_code": ...} with
    // `result`'s members and the error's message; people get the error on standard error.
    // Returns the exit code.
    int Finish(ExitCode code, std::string_view error,
               const nlohmann::json& result = nlohmann::json::object()) const;

    // Machines get the "start" event now rather than with the first other event: a program
    // watching the pipe knows the command runs before the device is touched.
    void Start() const;

  private:
    void Line(const nlohmann::json& event) const;
    void Text(std::string_view text) const;

    bool json;
    bool quiet;
    bool strict;
    programming::IniEncoding iniEncoding;
    // Set as the command goes; a command holds its reporter as const.
    mutable bool outputTaken = false;
    mutable bool started = false;
};

}  // namespace cli
