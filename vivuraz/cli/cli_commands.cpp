/*
 * Runs vivuraz-sim's commands. RunCommand finds the first word in kCommands and hands the
 * remaining words to that handler. Each handler checks its arguments first, throwing UsageError
 * before any state is changed. It then either changes the controller state through Change, given a
 * lambda and a refusal message, or calls the stored-device functions directly. For those direct
 * calls a storage failure becomes StateError and any other failure becomes UsageError. HelpText
 * gives the usage text, naming the library and state folder of the platform being built.
 */
#include "vivuraz/cli/cli_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>

#include "vivuraz/cli/cli_arguments.h"
#include "vivuraz/cli/cli_faults.h"
#include "vivuraz/cli/cli_show.h"
#include "vivuraz/cli/cli_state_change.h"
#include "vivuraz/device_keys.h"
#include "vivuraz/file_io.h"
#include "vivuraz/sim_control.h"
#include "vivuraz/timing.h"
#include "vivuraz/vivuraz_sim.h"

namespace vivuraz::cli {
namespace {

void Attach(const Words& words, std::ostream&) {
    const Arguments arguments = SplitArguments("attach", words, {});
    ExpectWords("attach", arguments, 1, "the number of devices");
    // The range is checked before Change runs, so an out-of-range count is a usage error and never
    // reaches AttachDevices.
    const std::int32_t count = ParseNumber("attach: N", arguments.words[0], 0, kMaxDevices);
    Change([&](ControllerState& state) { return AttachDevices(state, count); }, "attach: refused");
}

void Journal(const Words& words, std::ostream& out) {
    const Arguments arguments = SplitArguments("journal", words, {});
    ExpectWords("journal", arguments, 1, "on, off, show or clear");
    const std::string& what = arguments.words[0];
    // Filled by the storage calls below when they fail, and passed to ThrowIfStorageFailed for its
    // message.
    std::string error;
    // On and off change the state through Change, while show and clear work on the stored journal
    // directly.
    if (what == "on" || what == "off") {
        Change([&](ControllerState& state) { return SetJournal(state, what == "on"); },
               "journal: refused");
    } else if (what == "show") {
        std::string text;
        ThrowIfStorageFailed(ReadStoredJournal(text, error), error);
        out << text;
    } else if (what == "clear") {
        ThrowIfStorageFailed(ClearStoredJournal(error), error);
    } else {
        throw UsageError("journal: expected on, off, show or clear, not '" + what + "'");
    }
}

void Version(const Words& words, std::ostream&) {
    const Arguments arguments = SplitArguments("version", words, {"--device"});
    const std::vector<std::uint8_t> bytes = ParseVersionBytes(arguments.words);
    const std::string chosen = arguments.Has("--device") ? arguments.options.at("--device") : "1";
    // A decimal --device, or text that is no valid key, is range-checked here, before Change, so
    // it fails as a usage error. A valid key is looked up later, inside the state.
    if (IsNumber(chosen) || !ValidKey(chosen)) {
        ParseNumber("version: --device", chosen, 1, kMaxDevices);
    }
    Change(
        [&](ControllerState& state) {
            std::int32_t reference = 0;
            // A key that names no attached device leaves reference at 0.
            if (IsNumber(chosen)) {
                reference = ParseNumber("version: --device", chosen, 1, kMaxDevices);
            } else if (const Device* device = FindDevice(state, chosen)) {
                // The device's index plus one gives the same 1-based reference as --device N, so
                // the first device gives 1.
                reference = static_cast<std::int32_t>(device - state.devices.data()) + 1;
            }
            return SetVersion(
                state, reference,
                std::span<const std::uint8_t, kVersionLength>(bytes.data(), kVersionLength));
        },
        "version: no device " + chosen + " is attached");
}

// The table a plug seats: 128 bytes from a file, as dump config writes them, or a table
// holding a serial number.
std::array<std::uint8_t, kConfigSize> TableToPlug(const Arguments& arguments) {
    // Plug calls this only when exactly one of --config-from and --serialized was given, so when
    // --serialized is absent, --config-from is present.
    if (arguments.Has("--serialized")) {
        const std::string& serial = arguments.options.at("--serialized");
        if (!ValidSerial(serial)) {
            throw UsageError(
                "plug: --serialized must be 1 to 20 printable ASCII characters "
                "without blanks, not '" +
                serial + "'");
        }
        return SerializedTable(serial);
    }
    const std::filesystem::path file = PathFromText(arguments.options.at("--config-from"));
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (ReadWholeFile(file, bytes, error)) {
        case ReadResult::Missing:
            throw UsageError("plug: " + PathText(file) + " does not exist");
        case ReadResult::Failed:
            throw UsageError("plug: " + error);
        case ReadResult::Read:
            break;
    }
    // Only exactly kConfigSize bytes are taken, so the copy below always fills the whole table.
    if (bytes.size() != kConfigSize) {
        throw UsageError("plug: " + PathText(file) + " holds " + std::to_string(bytes.size()) +
                         " bytes, not the 128 of a configuration table");
    }
    std::array<std::uint8_t, kConfigSize> table;
    std::copy(bytes.begin(), bytes.end(), table.begin());
    return table;
}

void Plug(const Words& words, std::ostream& out) {
    const Arguments arguments =
        SplitArguments("plug", words, {"--config-from", "--serialized"}, {"--again"});
    // The one positional word allowed is the optional key.
    if (arguments.words.size() > 1) {
        throw UsageError(
            "plug: expected [KEY] [--config-from FILE | --serialized SERIAL | --again]");
    }
    PlugRequest request;
    // An empty key leaves the choice to PlugStoredDevice, which returns the key it used in key.
    request.key = arguments.words.empty() ? "" : arguments.words[0];
    // Each bool adds 0 or 1, so contents counts how many of the three options were given.
    const int contents =
        arguments.Has("--config-from") + arguments.Has("--serialized") + arguments.Has("--again");
    if (contents > 1) {
        throw UsageError("plug: give at most one of --config-from, --serialized and --again");
    }
    // --again brings back a kept board, so it needs the key the board was unplugged under.
    if (arguments.Has("--again")) {
        if (request.key.empty()) {
            throw UsageError("plug: --again needs the KEY of the board unplugged");
        }
        request.content = PlugRequest::Content::Again;
    } else if (contents == 1) {
        request.content = PlugRequest::Content::Table;
        request.table = TableToPlug(arguments);
    }
    std::string key;
    std::string error;
    const std::int32_t status = PlugStoredDevice(request, key, error);
    // A storage failure becomes StateError, while any other nonzero status becomes a UsageError
    // carrying the library's text.
    if (status == kVivuRAZErrorStorage) {
        throw StateError(error);
    }
    if (status != kVivuRAZSuccess) {
        throw UsageError("plug: " + error);
    }
    out << key << "\n";
}

void Unplug(const Words& words, std::ostream&) {
    const Arguments arguments = SplitArguments("unplug", words, {});
    ExpectWords("unplug", arguments, 1, "the KEY of an attached device");
    std::string error;
    const std::int32_t status = UnplugStoredDevice(arguments.words[0], error);
    if (status == kVivuRAZErrorStorage) {
        throw StateError(error);
    }
    if (status != kVivuRAZSuccess) {
        throw UsageError("unplug: " + error);
    }
}

// "datasheet", or a scale of the datasheet's times: a decimal number above 0, at most 100,
// with up to six decimals.
std::int32_t ParseTimingScale(const std::string& text) {
    // Builds the exception so that every failed check below throws the same message.
    const auto refuse = [&] {
        return UsageError(
            "timing: expected off, datasheet or a scale above 0 and at most 100 "
            "with up to six decimals (such as 0.05), not '" +
            text + "'");
    };
    if (text == "datasheet") {
        return kDatasheetPpm;
    }
    // Splits at the first point, so "0.05" gives whole "0" and fraction "05". Without a point,
    // whole is the full text and fraction is empty.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Refuses "1." (point without digits), more than three whole digits or six decimals, any sign,
    // and a second point, which IsNumber rejects in the fraction.
    if (whole.empty() || whole.size() > 3 || !IsNumber(whole) ||
        (point != std::string::npos &&
         (fraction.empty() || fraction.size() > 6 || !IsNumber(fraction)))) {
        throw refuse();
    }
    // The fraction is padded to six digits, so "0.05" gives 0 * kDatasheetPpm + 50000 = 50000.
    // Three whole digits cannot overflow stoll.
    const std::int64_t ppm =
        std::stoll(whole) * kDatasheetPpm +
        (fraction.empty() ? 0 : std::stoll(fraction + std::string(6 - fraction.size(), '0')));
    // "0" and "0.000000" give 0 and are refused because the scale must be above 0.
    if (ppm <= 0 || ppm > kMaxTimingPpm) {
        throw refuse();
    }
    return static_cast<std::int32_t>(ppm);
}

void Timing(const Words& words, std::ostream&) {
    const Arguments arguments = SplitArguments("timing", words, {});
    ExpectWords("timing", arguments, 1, "off, datasheet or SCALE");
    const std::string& what = arguments.words[0];
    // "off" is matched before ParseTimingScale, which would refuse it.
    const std::int32_t ppm = what == "off" ? kTimingOff : ParseTimingScale(what);
    Change([&](ControllerState& state) { return SetTiming(state, ppm); }, "timing: refused");
}

void Reset(const Words& words, std::ostream&) {
    // SplitArguments runs first, so an unknown option gets its own message before the word count
    // is checked.
    ExpectWords("reset", SplitArguments("reset", words, {}), 0, "no arguments");
    std::string error;
    ThrowIfStorageFailed(ResetStoredState(error), error);
}

// A command name paired with the handler that RunCommand calls for it.
struct Command {
    std::string_view name;
    void (*run)(const Words&, std::ostream&);
};

// All the names differ, so at most one entry can match the command word.
constexpr Command kCommands[] = {
    {"show", Show},       {"dump", Dump},     {"attach", Attach}, {"plug", Plug},
    {"unplug", Unplug},   {"timing", Timing}, {"fail", Fail},     {"journal", Journal},
    {"version", Version}, {"reset", Reset},
};

}  // namespace

void RunCommand(const std::vector<std::string>& words, std::ostream& out) {
    if (words.empty()) {
        throw UsageError("no command given");
    }
    for (const Command& command : kCommands) {
        if (command.name == words[0]) {
            // The handler gets only the words after the command name, so its own parsing starts at
            // its first argument.
            command.run(Words(words.begin() + 1, words.end()), out);
            return;
        }
    }
    // "--help" is no entry of kCommands, so RunCommand refuses it as an unknown command.
    throw UsageError("unknown command '" + words[0] + "'");
}

#ifdef _WIN32
// The text names the library and state folder of the platform being built, and HelpText splices it
// into its second line.
constexpr const char* kLibraryAndFolder = R"(vivuraz.dll. Its state folder is
%VIVURAZ_SIM_DIR%, else %LOCALAPPDATA%\vivuraz-sim.)";
#else
constexpr const char* kLibraryAndFolder = R"(libvivuraz.so.1. Its state
folder is $VIVURAZ_SIM_DIR, else $XDG_STATE_HOME/vivuraz-sim, else
~/.local/state/vivuraz-sim.)";
#endif

// The raw strings keep their layout exactly as printed, so their line breaks and indentation are
// part of the output.
std::string HelpText() {
    return std::string(R"(Usage: vivuraz-sim COMMAND [ARGUMENTS]

Looks at and controls the simulated controller behind )") +
           kLibraryAndFolder + R"(

Commands:
  show                 every device: its key, a timed write in progress, the
                       configuration EEPROM decoded (erased, sealed with its USB
                       identity, or corrupt and why), the firmware EEPROM's
                       verdict and the firmware version bytes; the timing, the
                       journal switch, the scripted faults and the keys of the
                       unplugged boards kept
  dump config|firmware|registers [--device N|KEY] [--hex]
                       the raw bytes of device N (default 1) or of the device
                       with the key on standard output; --hex writes a hex dump
  attach N             attach N devices (0 to 16), referenced 1 to N; devices
                       that stay keep their keys, new ones take free port keys
  plug [KEY] [--config-from FILE | --serialized SERIAL | --again]
                       attach a new device with the key (default: the first free
                       of 1-1, 1-2, ...), erased, or with the 128-byte table in
                       FILE, or with a sealed table holding only SERIAL; --again
                       seats the board unplugged under KEY as it was; prints the
                       key
  unplug KEY           detach the device with the key; its board is kept; a
                       timed write on it ends with -2 and the pages written
  timing off|datasheet|SCALE
                       EEPROM writes and reads at once (off, the default), in the
                       time typical serial EEPROMs take (datasheet: a 64 KiB
                       firmware image takes 4.07 s to write), or that time
                       multiplied by SCALE (above 0, at most 100, e.g. 0.05)
  fail open|register|config|firmware CODE [--times K]
                       the next K calls (default: every call) of that kind return
                       CODE (a nonzero decimal number) and change nothing
  fail corrupt config|firmware [--offset N] [--times K]
                       the next K writes (default: every one) of that EEPROM
                       return 0 but store byte N (default 0) with its lowest bit
                       flipped (the last byte written when N lies past it); N
                       is a byte of the EEPROM: 0 to 127 for config, 0 to 65538
                       for firmware
  fail short config|firmware N [--times K]
                       the next K writes (default: every one) of that EEPROM
                       return 0 but store only their first N bytes: the
                       configuration EEPROM keeps its old bytes from N on, the
                       firmware image ends there (reads give 0xFF past it)
  fail readback config|firmware CODE [--times K]
                       the next K reads (default: every one) of that EEPROM
                       return CODE (a nonzero decimal number) and fill nothing
  fail empty-read [--times K]
                       the next K register reads (default: every one) return 0
                       and fill nothing
  fail clear           end every scripted fault and empty read
  journal on|off       switch the journal of library calls on or off
  journal show|clear   print the journal, or empty it
  version BYTES [--device N|KEY]
                       set the firmware version bytes 0x07F0 to 0x07F5 of device
                       N (default 1): six hexadecimal bytes, as 01 75 00 0a b2 ff
                       or 0175000ab2ff
  reset                back to the first-use state: one erased device keyed 1-1,
                       no faults, timing off, journal off and empty, no unplugged
                       boards kept
  --help               this text

A scripted fault counts only calls whose arguments pass the library's checks;
corrupt and short count only writes, readback only reads. With both corrupt and
short, the byte changed is one of those stored. A code fault of the same EEPROM
(fail config|firmware CODE) comes first: a call it fails changes nothing and is
not counted by them.

Exit status: 0 success, 1 the state folder can't be used, 2 a bad command line.
)";
}

}  // namespace vivuraz::cli
