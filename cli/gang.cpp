/*
 * Runs one child program per device key and merges their output line by line through Merger, then
 * ends with one summary whose exit status is the first failure in key order. RunGang builds each
 * child's command line with ChildArguments and hands the lines to RunChildren. Merger identifies a
 * line by the child's index, which is also the index of its outcome. Devices that join later are
 * added to both in the same order, so those indices stay aligned. Once every child has ended,
 * Conclude records each exit and Summarize sorts and reports. The pool is checked once, before any
 * child starts.
 */
#include "cli/gang.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>

#include "cli/files.h"
#include "cli/gang_children.h"
#include "cli/gang_keys.h"
#include "cli/store_access.h"

namespace cli {
namespace {

// What one device's program ended with.
struct DeviceOutcome {
    std::string key;
    // Stays 0 until Conclude copies in the child's end.
    int exitCode = 0;
    // The last error line read from the child's standard error, or the error member of its result
    // event.
    std::string error;
    nlohmann::json result = nlohmann::json::object();  // its JSON result, with --json
};

// The store is opened only for reading; for example, 3 serials left for 4 devices ends with exit 8
// before any child is started.
void CheckPoolCovers(const std::string& db, const std::string& pool, std::size_t devices) {
    const auto store = OpenProductionStore(db, production::StoreAccess::Read);
    const production::PoolStatus status = WithStore([&] { return store->ShowPool(pool); });
    if (status.remaining < devices) {
        throw Failure(ExitCode::StoreUnusable,
                      fmt::format("pool \"{}\" has {} serial{} left, fewer than the {} devices; "
                                  "no device was touched",
                                  status.name, static_cast<std::uint64_t>(status.remaining),
                                  status.remaining == 1 ? "" : "s", devices));
    }
}

// The programs' output as it comes, each line marked with its device's key: with --json, their
// events with a "key" member (their results as "device_result" events); for people, their lines
// behind "[KEY] ".
class Merger {
  public:
    // outcomes[i] belongs to keys[i], which is also the index of the child RunChildren starts for
    // that key.
    Merger(const std::vector<std::string>& keys, const Reporter& reporter)
        : reporter(reporter), outcomes(keys.size()) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            outcomes[i].key = keys[i];
        }
    }

    void Line(std::size_t program, Stream stream, const std::string& line) {
        DeviceOutcome& outcome = outcomes[program];
        if (stream == Stream::Err) {
            std::cerr << "[" << outcome.key << "] " << line << std::endl;
            constexpr std::string_view kPrefix = "morlind-cli: ";
            // A standard-error line that starts with "morlind-cli: " but is not a warning becomes
            // the device's error, with the prefix dropped; a later such line replaces an earlier
            // one.
            if (line.rfind(kPrefix, 0) == 0 && line.rfind("morlind-cli: warning: ", 0) != 0) {
                outcome.error = line.substr(kPrefix.size());
            }
        } else if (!reporter.Json()) {
            std::cout << "[" << outcome.key << "] " << line << std::endl;
        } else {
            Event(outcome, line);
        }
    }

    // Must be called in the order in which the new command lines are started, so that the child's
    // index keeps matching its outcome.
    void Add(const std::string& key) {
        DeviceOutcome outcome;
        outcome.key = key;
        outcomes.push_back(std::move(outcome));
    }

    std::vector<DeviceOutcome>& Outcomes() { return outcomes; }

  private:
    void Event(DeviceOutcome& outcome, const std::string& line) const {
        // Parsing without exceptions turns bad JSON into a discarded value, which is not an
        // object, so the line is passed on as a warning.
        nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_object()) {
            reporter.Warn("[" + outcome.key + "] " + line);
            return;
        }
        event["key"] = outcome.key;
        // The result event is kept as the device's result and renamed; its error member replaces
        // any error taken from standard error, and a result without one leaves the error empty.
        if (event.value("event", "") == "result") {
            outcome.result = event;
            outcome.error = event.value("error", "");
            event["event"] = "device_result";
        }
        // Event is reached only with --json, so the empty text is never shown.
        reporter.Show(event, "");
        std::cout.flush();  // a script follows every board as it goes
    }

    const Reporter& reporter;
    std::vector<DeviceOutcome> outcomes;
};

void Conclude(DeviceOutcome& outcome, const ChildEnd& end) {
    outcome.exitCode = end.exitCode;
    // A signal overrides whatever status Reap derived (128 plus the signal number) with exit 4.
    if (!end.signal.empty()) {
        // A program that crashed or was stopped: its board failed, whatever its library did.
        outcome.exitCode = static_cast<int>(ExitCode::LibraryFailed);
        outcome.error =
            fmt::format("the program for device {} ended by signal {}", outcome.key, end.signal);
    } else if (end.exitCode != 0 && outcome.error.empty()) {
        outcome.error = fmt::format("exit status {}", end.exitCode);
    }
}

nlohmann::json OutcomeJson(const DeviceOutcome& outcome) {
    nlohmann::json device = {
        {"key", outcome.key}, {"ok", outcome.exitCode == 0}, {"exit_code", outcome.exitCode}};
    // serial and unit are copied only when the child's result event carried them.
    for (const char* member : {"serial", "unit"}) {
        if (outcome.result.contains(member)) {
            device[member] = outcome.result[member];
        }
    }
    if (!outcome.error.empty()) {
        device["error"] = outcome.error;
    }
    return device;
}

// One summary of every device; the first failure in key order ends the command.
nlohmann::json Summarize(std::vector<DeviceOutcome> outcomes, const Reporter& reporter) {
    // The copy is sorted, so the merger's order, which matches the children, is left as it was.
    std::sort(outcomes.begin(), outcomes.end(), [](const DeviceOutcome& a, const DeviceOutcome& b) {
        return KeyBefore(a.key, b.key);
    });
    nlohmann::json devices = nlohmann::json::array();
    std::size_t passed = 0;
    const DeviceOutcome* firstFailed = nullptr;
    std::string text;
    for (const DeviceOutcome& outcome : outcomes) {
        devices.push_back(OutcomeJson(outcome));
        if (outcome.exitCode == 0) {
            ++passed;
            text += fmt::format("\n  {:<15}  passed", outcome.key);
            continue;
        }
        // Keeps the first failure in key order and ignores later ones.
        firstFailed = firstFailed != nullptr ? firstFailed : &outcome;
        text += fmt::format("\n  {:<15}  FAILED (exit {}): {}", outcome.key, outcome.exitCode,
                            outcome.error);
    }
    const std::size_t failed = outcomes.size() - passed;
    reporter.Show(
        {{"event", "gang_summary"}, {"passed", passed}, {"failed", failed}, {"devices", devices}},
        fmt::format("{} device{}: {} passed, {} failed", outcomes.size(),
                    outcomes.size() == 1 ? "" : "s", passed, failed) +
            text);
    const nlohmann::json counts = {{"passed", passed}, {"failed", failed}};
    if (firstFailed != nullptr) {
        // The gang exits with the first failing device's own status; for example, with statuses 5
        // and 3 where the device with 3 comes first by key, the gang exits 3, and the counts still
        // go with the Failure.
        throw Failure(static_cast<ExitCode>(firstFailed->exitCode),
                      fmt::format("{} of {} devices failed; the first, device {}: {}", failed,
                                  outcomes.size(), firstFailed->key, firstFailed->error))
            .WithResult(counts);
    }
    return counts;
}

}  // namespace

void RefuseStandardInput(std::initializer_list<std::optional<std::string>> inputs) {
    for (const std::optional<std::string>& input : inputs) {
        // A missing input never equals "-", so only a given "-" is refused.
        if (input == "-") {
            throw Failure(ExitCode::Usage,
                          "several devices can't share standard input: give the input as a file");
        }
    }
}

void MakeGangFolder(const std::optional<std::string>& folder, const std::string& option) {
    if (!folder) {
        return;
    }
    if (*folder == "-") {
        throw Failure(ExitCode::Usage,
                      option +
                          " names a folder with several devices: a file per device, named "
                          "by its key, goes there");
    }
    std::error_code error;
    // An existing folder is not an error for create_directory; the is_directory check then turns
    // away a path that exists but is not a folder.
    std::filesystem::create_directory(*folder, error);
    if (error || !std::filesystem::is_directory(*folder)) {
        throw Failure(ExitCode::OutputFailed,
                      Shown(*folder) + ": the folder for the devices' files can't be made" +
                          (error ? " (" + error.message() + ")" : ": it is not a folder"));
    }
}

nlohmann::json RunGang(const GangCommand& command, const Reporter& reporter) {
    // With newPorts the gang starts from the keys attached right now; otherwise it uses the keys
    // that --device names.
    std::vector<std::string> keys = command.newPorts ? KeysAttachedNow() : GangKeys(command.choice);
    if (command.pool) {
        // The pool is checked only against the devices known at the start; devices that join later
        // are not counted.
        CheckPoolCovers(command.db, *command.pool, keys.size());
    }
    std::vector<std::vector<std::string>> commandLines;
    for (const std::string& key : keys) {
        commandLines.push_back(ChildArguments(command.arguments, key, command.files));
    }
    // With no keys there is no gang event; without newPorts, RunChildren then returns at once and
    // the summary reports 0 devices, 0 passed, 0 failed.
    if (!keys.empty()) {
        reporter.Tell({{"event", "gang"}, {"keys", keys}},
                      fmt::format("{} device{}: {}", keys.size(), keys.size() == 1 ? "" : "s",
                                  fmt::join(keys, ", ")));
    }
    Merger merger(keys, reporter);
    // The set keeps a port that already has a program from getting a second one.
    std::set<std::string> started(keys.begin(), keys.end());
    // A board on a port that has no program yet gets one.
    const Discover newPorts = [&] {
        std::vector<std::vector<std::string>> more;
        for (const std::string& key : KeysAttachedNow()) {
            if (started.insert(key).second) {
                merger.Add(key);
                reporter.Tell({{"event", "gang"}, {"keys", {key}}}, "device " + key + " joins");
                more.push_back(ChildArguments(command.arguments, key, command.files));
            }
        }
        return more;
    };
    // An empty Discover turns off the search for new ports.
    const std::vector<ChildEnd> ends = RunChildren(
        commandLines,
        [&](std::size_t program, Stream stream, const std::string& line) {
            merger.Line(program, stream, line);
        },
        command.newPorts ? newPorts : Discover());
    // ends holds one entry per child in start order, the same order as the outcomes.
    for (std::size_t i = 0; i < ends.size(); ++i) {
        Conclude(merger.Outcomes()[i], ends[i]);
    }
    return Summarize(merger.Outcomes(), reporter);
}

}  // namespace cli
