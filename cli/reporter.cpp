/*
 * Writes morlind-cli's output. With --json, every event passes through Line, which emits the
 * "start" event once before the first other line and flushes each line. Without it, Tell and Show
 * send text to standard output, or to standard error once standard output carries a file. Finish
 * closes the command with a "result" event or an error message and returns the exit code.
 */
#include "cli/reporter.h"

#include <iostream>
#include <string>

namespace cli {

std::string ToolVersion() {
    // The version comes from the MORLIND_VERSION macro, so the build must define it.
    return MORLIND_VERSION;
}
namespace {

constexpr const char* kProgram = "morlind-cli";

}  // namespace

void Reporter::Start() const {
    if (json && !started) {
        // Set before Line is called, because Line calls Start itself; the flag makes that inner
        // call return at once.
        started = true;
        Line({{"event", "start"},
              {"program", kProgram},
              {"version", ToolVersion()},
              {"schema_version", kEventSchemaVersion}});
    }
}

void Reporter::Line(const nlohmann::json& event) const {
    Start();
    // A path or message that is no UTF-8 shows U+FFFD in its place rather than end the output;
    // field texts are converted on their own (config/field_text.h).
    std::cout << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    std::cout.flush();
}

void Reporter::Text(std::string_view text) const {
    if (outputTaken) {
        std::cerr << text << '\n';
    } else {
        std::cout << text << '\n';
        std::cout.flush();
    }
}

void Reporter::Tell(const nlohmann::json& event, std::string_view text) const {
    // --quiet is ignored with --json: machines always get the event.
    if (!quiet || json) {
        Show(event, text);
    }
}

void Reporter::Show(const nlohmann::json& event, std::string_view text) const {
    if (json) {
        if (!event.is_null()) {
            Line(event);
        }
    } else if (!text.empty() && !(quiet && outputTaken)) {
        Text(text);
    }
}

void Reporter::Warn(std::string_view text) const {
    if (json) {
        Line({{"event", "warning"}, {"message", text}});
    } else {
        std::cerr << kProgram << ": warning: " << text << '\n';
    }
}

int Reporter::Finish(ExitCode code, std::string_view error, const nlohmann::json& result) const {
    const int exitCode = static_cast<int>(code);
    if (json) {
        nlohmann::json line = {
            {"event", "result"}, {"ok", code == ExitCode::Done}, {"exit_code", exitCode}};
        // update overwrites keys that already exist, so a member of result named "ok" or
        // "exit_code" replaces the computed one; "error" is set after it and wins.
        line.update(result);
        if (!error.empty()) {
            line["error"] = error;
        }
        Line(line);
    } else if (!error.empty()) {
        std::cerr << kProgram << ": " << error << '\n';
    }
    std::cout.flush();
    return exitCode;
}

}  // namespace cli
