// fail: scripting the status codes and EEPROM faults of the simulated controller.

#include "vivuraz/cli/cli_faults.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "vivuraz/cli/cli_state_change.h"
#include "vivuraz/sim_control.h"
#include "vivuraz/vivuraz_sim.h"

namespace vivuraz::cli {
namespace {

// Without --times the fault applies to every call (kAlways). Given, the count must be 1 to
// INT32_MAX, so 0 or a negative count is refused.
std::int32_t Times(const Arguments& arguments) {
    return arguments.Has("--times")
               ? ParseNumber("fail: --times", arguments.options.at("--times"), 1, INT32_MAX)
               : kAlways;
}

// A status code to return: any decimal number but 0, which would be no fault.
std::int32_t FaultCode(std::string_view what, std::string_view text) {
    // The parse admits any int32; 0 is checked separately so that its message can point to fail
    // clear.
    const std::int32_t code = ParseNumber(what, text, INT32_MIN, INT32_MAX);
    if (code == 0) {
        throw UsageError(std::string(what) + " must not be 0 (use fail clear to end the faults)");
    }
    return code;
}

// fail corrupt|short|readback config|firmware ...: the faults of one EEPROM.
void FailEeprom(const Arguments& arguments) {
    const std::string& kind = arguments.words[0];
    const std::string command = "fail " + kind;
    const bool corrupt = kind == "corrupt";
    // With fewer than two words, eeprom is set to the end, which the check below treats as an
    // unknown EEPROM.
    const auto* eeprom =
        arguments.words.size() < 2
            ? std::end(kEeproms)
            : std::find(std::begin(kEeproms), std::end(kEeproms), arguments.words[1]);
    // Corrupt takes only the EEPROM name, while short and readback also take N or CODE; "fail
    // short config 10" has three words.
    if (eeprom == std::end(kEeproms) || arguments.words.size() != (corrupt ? 2u : 3u)) {
        const std::string value = corrupt ? "[--offset N]" : kind == "short" ? "N" : "CODE";
        throw UsageError(command + ": expected config|firmware " + value + " [--times K]");
    }
    // kEeproms lists config first, so its first entry maps to the config operation and the other
    // entry to firmware.
    const std::int32_t operation =
        eeprom == std::begin(kEeproms) ? kVivuRAZSimConfig : kVivuRAZSimFirmware;
    // --times is parsed before each kind's own value, so a bad --times is reported first.
    const std::int32_t times = Times(arguments);
    std::function<std::int32_t(ControllerState&)> change;
    if (corrupt) {
        // An offset outside the EEPROM could never be written, so the fault would only ever
        // change the last byte: refused, as a byte the EEPROM has is what the fault names.
        const std::size_t size = operation == kVivuRAZSimConfig ? kConfigSize : kFirmwareCapacity;
        // The upper bound is kConfigSize - 1 for config and kFirmwareCapacity - 1 for firmware.
        // Without --offset the offset is 0.
        const std::int32_t offset =
            arguments.Has("--offset")
                ? ParseNumber("fail corrupt " + arguments.words[1] + ": --offset",
                              arguments.options.at("--offset"), 0,
                              static_cast<std::int64_t>(size) - 1)
                : 0;
        // Captures are by value because offset, length and code end with their branch, but change
        // is still run after it, at the end of this function.
        change = [=](ControllerState& state) {
            return SetCorruptWrite(state, operation, offset, times);
        };
    } else if (kind == "short") {
        // N is only checked as a count from 0 and is not bounded by the EEPROM's size.
        const std::int32_t length = ParseNumber("fail short: N", arguments.words[2], 0, INT32_MAX);
        change = [=](ControllerState& state) {
            return SetShortWrite(state, operation, length, times);
        };
    } else {
        const std::int32_t code = FaultCode("fail readback: CODE", arguments.words[2]);
        change = [=](ControllerState& state) {
            return SetReadbackFault(state, operation, code, times);
        };
    }
    // The refusal message names the kind, as in "fail short: refused".
    Change(change, command + ": refused");
}

}  // namespace

void Fail(const Words& words, std::ostream&) {
    // Both options are accepted for every form here. The checks below then refuse --offset outside
    // corrupt, and any option at all for clear.
    const Arguments arguments = SplitArguments("fail", words, {"--times", "--offset"});
    // With no words, what is empty and matches no form, so it ends in the general usage error.
    const std::string what = arguments.words.empty() ? "" : arguments.words[0];
    if (arguments.Has("--offset") && what != "corrupt") {
        throw UsageError("fail: --offset belongs to fail corrupt only");
    }
    // Fail clear with any option or an extra word falls through to the general usage error,
    // because "clear" is no operation.
    if (what == "clear" && arguments.words.size() == 1 && arguments.options.empty()) {
        Change(ClearFaults, "fail clear: refused");
        return;
    }
    // Empty-read with extra words also falls through to the general usage error.
    if (what == "empty-read" && arguments.words.size() == 1) {
        const std::int32_t times = Times(arguments);
        Change([&](ControllerState& state) { return SetEmptyReads(state, times); },
               "fail empty-read: refused");
        return;
    }
    if (what == "corrupt" || what == "short" || what == "readback") {
        FailEeprom(arguments);
        return;
    }
    const auto* found = std::find(std::begin(kOperations), std::end(kOperations), what);
    if (found == std::end(kOperations) || arguments.words.size() != 2) {
        throw UsageError(
            "fail: expected open|register|config|firmware CODE [--times K], "
            "corrupt|short|readback config|firmware ..., empty-read [--times K] or clear");
    }
    const std::int32_t code = FaultCode("fail: CODE", arguments.words[1]);
    const std::int32_t times = Times(arguments);
    // The position in kOperations is the operation number, so "register" gives 1.
    const auto operation = static_cast<std::int32_t>(found - std::begin(kOperations));
    Change([&](ControllerState& state) { return SetFault(state, operation, code, times); },
           "fail: refused");
}

}  // namespace vivuraz::cli
