// show and dump: the stored state described, and a device's bytes as they are stored.

#include "vivuraz/cli/cli_show.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "vivuraz/cli/cli_commands.h"
#include "vivuraz/cli/hex_dump.h"
#include "vivuraz/device_keys.h"
#include "vivuraz/shelf.h"
#include "vivuraz/state_store.h"
#include "vivuraz/table_decode.h"
#include "vivuraz/timing.h"

namespace vivuraz::cli {
namespace {

// Opens the store under the given lock mode and turns a failed open into a StateError that carries
// the store's own error text, so callers can read `store.State()` straight after.
void OpenOrThrow(StateStore& store, LockMode mode) {
    if (!store.Open(mode)) {
        throw StateError(store.Error());
    }
}

// Words how long a scripted behaviour lasts: kAlways gives "every call", and any other count gives
// a plural-aware phrase, e.g. 3 gives "3 more calls" and 1 gives "1 more call".
std::string Remaining(std::int32_t times, std::string_view unit) {
    if (times == kAlways) {
        return "every " + std::string(unit);
    }
    return std::to_string(times) + " more " + std::string(unit) + (times == 1 ? "" : "s");
}

// One line per EEPROM fault that lasts; true when there was one.
bool ShowEepromFaults(const ControllerState& state, std::ostream& out) {
    bool any = false;
    // Prints one indented line per active fault, each starting with a newline so the caller's
    // heading stays on its own line, and records that something was shown.
    const auto line = [&](const ScriptedValue& fault, std::string_view eeprom,
                          const std::string& what) {
        if (fault.Active()) {
            out << "\n  " << eeprom << " " << what << " (" << Remaining(fault.times, "call") << ")";
            any = true;
        }
    };
    for (std::size_t i = 0; i < kEepromCount; ++i) {
        const EepromFaults& faults = state.eepromFaults[i];
        // The short-write length is read up front so that its "byte"/"bytes" wording can depend on
        // it.
        const std::int32_t length = faults.shortWrite.value;
        line(faults.corruptWrite, kEeproms[i],
             "writes store byte " + std::to_string(faults.corruptWrite.value) + " changed");
        line(faults.shortWrite, kEeproms[i],
             "writes store only the first " + std::to_string(length) +
                 (length == 1 ? " byte" : " bytes"));
        line(faults.readback, kEeproms[i], "reads return " + std::to_string(faults.readback.value));
    }
    return any;
}

// Lists the operation faults, then the EEPROM faults, then the empty register reads, under one
// heading. The heading ends with " none" when no entry is active.
void ShowScripted(const ControllerState& state, std::ostream& out) {
    out << "scripted faults:";
    bool any = false;
    for (std::size_t i = 0; i < kOperationCount; ++i) {
        if (const ScriptedFault& fault = state.faults[i]; fault.Active()) {
            out << "\n  " << kOperations[i] << " returns " << fault.code << " ("
                << Remaining(fault.times, "call") << ")";
            any = true;
        }
    }
    // The call comes before `||` on purpose: written as `any || ShowEepromFaults(...)`, it would
    // be skipped once an operation fault was printed, and the EEPROM faults would never be listed.
    any = ShowEepromFaults(state, out) || any;
    // Any nonzero count is shown, kAlways included, since Remaining words kAlways as "every read".
    if (state.emptyReads != 0) {
        out << "\n  register reads fill nothing (" << Remaining(state.emptyReads, "read") << ")";
        any = true;
    }
    out << (any ? "\n" : " none\n");
}

// "datasheet", or the scale as a decimal number: "0.05", "2".
std::string TimingScale(std::int32_t ppm) {
    if (ppm == kDatasheetPpm) {
        return "datasheet";
    }
    // The integer part comes from whole multiples of kDatasheetPpm. The fraction is padded by
    // adding kDatasheetPpm and dropping its leading digit, then stripped of trailing zeros. With
    // kDatasheetPpm at 1000000, ppm 2050000 gives "2", fraction 50000, then "1050000", "050000",
    // "05", so "2.05".
    std::string text = std::to_string(ppm / kDatasheetPpm);
    if (const std::int32_t fraction = ppm % kDatasheetPpm; fraction != 0) {
        std::string digits = std::to_string(kDatasheetPpm + fraction).substr(1);
        // The fraction is nonzero, so at least one digit is not '0' and find_last_not_of never
        // returns npos here.
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

std::string DescribeTiming(std::int32_t ppm) {
    if (ppm == kTimingOff) {
        return "off";
    }
    // The datasheet scale is tested again so that it reads "datasheet" and not "datasheet x
    // datasheet".
    return ppm == kDatasheetPpm ? "datasheet" : TimingScale(ppm) + " x datasheet";
}

// A timed write in progress: how far it has come by now, as its model says.
void ShowTimedWrite(const TimedWrite& write, std::ostream& out) {
    const auto eeprom = static_cast<Operation>(write.eeprom);
    const auto length = static_cast<std::size_t>(write.length);
    // A board unplugged mid-write keeps the progress it had when it was unplugged; otherwise
    // progress is measured up to now.
    const std::int64_t until = write.unpluggedNs != 0 ? write.unpluggedNs : MonotonicNs();
    // The timing model turns the elapsed nanoseconds at the write's own scale into the number of
    // bytes stored so far.
    const std::size_t done =
        BytesWrittenWithin(eeprom, length, until - write.startNs, write.scalePpm);
    // Every eeprom other than Config is reported as the firmware EEPROM.
    out << "  writing: " << (eeprom == Operation::Config ? "configuration" : "firmware")
        << " EEPROM, " << done << " of " << length << " bytes stored\n";
}

void ShowDevice(std::size_t reference, const Device& device, std::ostream& out) {
    // The version is read straight out of the register space, kVersionLength bytes from
    // kVersionAddress, where NewDevice places the initial version.
    const std::span<const std::uint8_t> version(device.registers.data() + kVersionAddress,
                                                kVersionLength);
    // `reference` is the 1-based position that --device accepts.
    out << "\ndevice " << reference << "\n"
        << "  key: " << device.key << "\n";
    if (device.writing.Active()) {
        ShowTimedWrite(device.writing, out);
    }
    out << "  configuration EEPROM: " << DescribeConfig(device.config) << "\n"
        << "  firmware EEPROM: " << DescribeFirmware(device.firmware) << "\n"
        << "  firmware version: " << HexBytes(version) << "\n";
}

// Picks the bytes a dump writes. The configuration EEPROM has a fixed size, but the firmware part
// is only the stored image and so may be empty. Any other word is a usage error.
std::span<const std::uint8_t> DumpedPart(const Device& device, std::string_view part) {
    if (part == "config") {
        return device.config;
    }
    if (part == "firmware") {
        return device.firmware;
    }
    if (part == "registers") {
        return device.registers;
    }
    throw UsageError("dump: expected config, firmware or registers, not '" + std::string(part) +
                     "'");
}

// The device that --device names (1 unless given): a reference, 1 to the count, or the key of an
// attached device.
std::int32_t ChosenReference(const ControllerState& state, const Arguments& arguments,
                             std::string_view command) {
    // With no --device option the first device is chosen; with none attached this ends in "no
    // device 1 is attached (0 attached)".
    const std::string chosen = arguments.Has("--device") ? arguments.options.at("--device") : "1";
    if (!IsNumber(chosen)) {
        // ValidKey is checked first, so a malformed key is never looked up and gets the same
        // message as an unknown one.
        const Device* device = ValidKey(chosen) ? FindDevice(state, chosen) : nullptr;
        if (device == nullptr) {
            throw UsageError(std::string(command) +
                             ": --device must be a decimal number from 1 to " +
                             std::to_string(kMaxDevices) +
                             " or the key of an attached device, not '" + chosen + "'");
        }
        // The key's device is turned back into its 1-based reference by its position in the
        // vector.
        return static_cast<std::int32_t>(device - state.devices.data()) + 1;
    }
    const auto count = static_cast<std::int32_t>(state.devices.size());
    // ParseNumber bounds the number by kMaxDevices; the count of attached devices is checked
    // after, giving a message that names how many are attached.
    const std::int32_t reference = ParseNumber("--device", chosen, 1, kMaxDevices);
    if (reference > count) {
        throw UsageError(std::string(command) + ": no device " + std::to_string(reference) +
                         " is attached (" + std::to_string(count) + " attached)");
    }
    return reference;
}

const Device& ChosenDevice(const ControllerState& state, const Arguments& arguments,
                           std::string_view command) {
    // The reference is already within 1 to the device count, so the index after subtracting one is
    // in range.
    return state.devices[static_cast<std::size_t>(ChosenReference(state, arguments, command) - 1)];
}

}  // namespace

void Show(const Words& words, std::ostream& out) {
    // show accepts no options and no words.
    ExpectWords("show", SplitArguments("show", words, {}), 0, "no arguments");
    StateStore store;
    // The shared lock lets the state be read while the lock mode keeps it from being changed
    // underneath.
    OpenOrThrow(store, LockMode::Shared);
    const ControllerState& state = store.State();
    out << "state folder: " << store.Folder()->string() << "\n"
        << "timing: " << DescribeTiming(state.timingPpm) << "\n"
        << "journal: " << (state.journalOn ? "on" : "off") << "\n";
    ShowScripted(state, out);
    out << "devices attached: " << state.devices.size() << "\n";
    for (std::size_t i = 0; i < state.devices.size(); ++i) {
        ShowDevice(i + 1, state.devices[i], out);
    }
    // Boards kept on the shelf are listed by key and are not among the attached devices.
    const std::vector<std::string> kept = ShelvedKeys(*store.Folder());
    if (!kept.empty()) {
        out << "\nunplugged boards kept:";
        for (const std::string& key : kept) {
            out << " " << key;
        }
        out << "\n";
    }
}

void Dump(const Words& words, std::ostream& out) {
    // --device takes a value and --hex is a bare flag; exactly one word must name the part.
    const Arguments arguments = SplitArguments("dump", words, {"--device"}, {"--hex"});
    ExpectWords("dump", arguments, 1, "config, firmware or registers");
    StateStore store;
    OpenOrThrow(store, LockMode::Shared);
    const Device& device = ChosenDevice(store.State(), arguments, "dump");
    const auto bytes = DumpedPart(device, arguments.words[0]);
    if (arguments.Has("--hex")) {
        out << HexDump(bytes);
    } else {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace vivuraz::cli
