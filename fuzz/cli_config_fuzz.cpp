// What a script feeds morlind-cli: an INI file and --set values, run through the program's own
// command line (check, table -o FILE, write --dry-run) with --json. Whatever the input, every
// line on standard output is a JSON object that the events' schema accepts, the start event
// comes first and the result last with the program's exit status, and a dry run that succeeds
// shows a sealed table: without --set values, the one `table` writes.
//
// The input is the INI text, then each --set value after a NUL byte: "TEXT\0FIELD=VALUE\0...".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "config/config_table.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_schema_check.h"

namespace {

using fuzzsupport::Require;
using json = nlohmann::json;

constexpr std::size_t kMostSets = 8;

const fuzzsupport::JsonSchemaCheck& EventSchema() {
    static const auto schema = fuzzsupport::JsonSchemaCheck::FromFile(MORLIND_EVENT_SCHEMA);
    return schema;
}

// The program run with `words` after its name, as main() runs it; its standard output.
std::string RunProgram(std::vector<std::string> words, int& exitCode) {
    words.insert(words.begin(), "morlind-cli");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::streambuf* const standardOutput = std::cout.rdbuf(out.rdbuf());
    exitCode = cli::Run(static_cast<int>(words.size()), argv.data());
    std::cout.rdbuf(standardOutput);
    return out.str();
}

// Each line parsed and checked against the schema; the events in order.
std::vector<json> Events(const std::string& out) {
    std::vector<json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        json event = json::parse(line, nullptr, false);
        if (event.is_discarded()) {
            std::fprintf(stderr, "not JSON: %s\n", line.c_str());
        }
        Require(!event.is_discarded(), "an output line is not JSON");
        const std::string problem = EventSchema().Problem(event);
        if (!problem.empty()) {
            std::fprintf(stderr, "event %s\n%s\n", line.c_str(), problem.c_str());
        }
        Require(problem.empty(), "an event the schema does not accept");
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<json> RunWithJson(const std::vector<std::string>& words) {
    std::vector<std::string> line = {"--json"};
    line.insert(line.end(), words.begin(), words.end());
    int exitCode = -1;
    std::vector<json> events = Events(RunProgram(line, exitCode));
    Require(events.size() >= 2, "fewer than a start and a result event");
    Require(events.front()["event"] == "start", "the first event is no start event");
    Require(events.back()["event"] == "result", "the last event is no result event");
    Require(events.back()["exit_code"] == exitCode,
            "the result's exit_code is not the exit status");
    return events;
}

// The table a dry run that succeeded shows, which must be sealed; nothing when it failed.
std::optional<config::ConfigTable> DryRunTable(const std::vector<json>& events) {
    if (events.back()["ok"] != true) {
        return std::nullopt;
    }
    for (const json& event : events) {
        if (event["event"] == "would_write" && event["eeprom"] == "config") {
            const std::string hex = event["bytes"];
            Require(hex.size() == 2 * config::kConfigTableSize, "the table shown is not 128 bytes");
            config::ConfigTable table;
            for (std::size_t i = 0; i < table.bytes.size(); ++i) {
                table.bytes[i] =
                    static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
            }
            Require(config::IsConfigTableSealed(table), "the table a dry run shows is not sealed");
            return table;
        }
    }
    Require(false, "a dry run that succeeded showed no configuration");
    return std::nullopt;
}

// "--set=VALUE" for each value after the INI text, NUL-separated, at most kMostSets.
std::vector<std::string> SetOptions(std::string_view values) {
    std::vector<std::string> sets;
    if (values.empty()) {
        return sets;
    }
    for (std::size_t start = 0; start <= values.size() && sets.size() < kMostSets;) {
        const std::size_t end = std::min(values.find('\0', start), values.size());
        sets.push_back("--set=" + std::string(values.substr(start, end - start)));
        start = end + 1;
    }
    return sets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t textEnd = std::min(input.find('\0'), input.size());
    const std::string& folder = fuzzsupport::WorkFolder();
    const std::string ini = folder + "/input.ini";
    fuzzsupport::WriteFile(ini, data, textEnd);

    const std::vector<std::string> sets = SetOptions(input.substr(std::min(textEnd + 1, size)));
    std::vector<std::string> write = {"write", "--dry-run", "--config", ini};
    write.insert(write.end(), sets.begin(), sets.end());
    // --strict: a warning is the refusal, so the identity comes only from a file without one.
    RunWithJson({"--strict", "check", ini});
    const std::string tableFile = folder + "/table.bin";
    std::remove(tableFile.c_str());
    const bool tableWritten = RunWithJson({"table", ini, "-o", tableFile}).back()["ok"] == true;
    const std::optional<config::ConfigTable> sent = DryRunTable(RunWithJson(write));
    if (tableWritten && sets.empty()) {
        // Without --set values, the table written to a file is the one the device would get.
        Require(sent.has_value(), "table accepted a file that write --dry-run refused");
        Require(fuzzsupport::ReadFile(tableFile) ==
                    std::vector<std::uint8_t>(sent->bytes.begin(), sent->bytes.end()),
                "table and write --dry-run give different tables");
    }
    return 0;
}
