/*
 * Turns a ControllerState into one flat byte file and parses such a file back, checking each field
 * as it goes. Writing appends little-endian 32- and 64-bit integers, raw byte blocks and
 * zero-padded key fields in a fixed order. Reading consumes them in the same order through a
 * Reader whose failure sticks. The magic at the front selects one of three layouts. Older layouts
 * are given zeroed EEPROM faults, a timingPpm of 0 and port keys. A file is accepted only when
 * every check passes and all its bytes have been consumed.
 */
#include "vivuraz/controller_state.h"

#include <algorithm>
#include <string_view>

#include "vivuraz/device_keys.h"
#include "vivuraz/timing.h"

namespace vivuraz {
namespace {

// The trailing number in each magic tells the layouts apart; a file is written in the newest
// layout only.
constexpr std::string_view kMagic = "vivuraz-sim state 4\n";
// The states of older builds: no timing, keys or timed writes; before that, no EEPROM faults.
constexpr std::string_view kMagicWithoutKeys = "vivuraz-sim state 3\n";
constexpr std::string_view kMagicWithoutEepromFaults = "vivuraz-sim state 1\n";
// All magics have one length, so a single Take of kMagic.size() reads whichever one is present.
static_assert(kMagicWithoutEepromFaults.size() == kMagic.size());
static_assert(kMagicWithoutKeys.size() == kMagic.size());
// After the magic the head holds 4-byte integers: journal, empty reads, timing and device count
// (4), a code and count per operation, and a value and count for each of three EEPROM faults per
// EEPROM (6).
static_assert(kStateHeadSize == kMagic.size() + 4 * (4 + 2 * kOperationCount + 6 * kEepromCount));

// What a state's magic says it holds.
struct Layout {
    bool eepromFaults;
    // Together with the timing value and the timed writes, which the same layouts add.
    bool keys;  // timing, keys and timed writes
};

void PutInt(std::vector<std::uint8_t>& out, std::int32_t value) {
    // Low byte first, through the unsigned value, so negative counts such as kAlways round-trip:
    // 0x01020304 is written as 04 03 02 01.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
}

void PutInt64(std::vector<std::uint8_t>& out, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    // The low 32 bits are written before the high 32 bits, matching Reader::Int64.
    PutInt(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    PutInt(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
}

void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads the state file front to back; any read past its end marks it as failed.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : rest(bytes) {}

    std::span<const std::uint8_t> Take(std::size_t count) {
        // Once failed, every later Take returns an empty span, so a run of reads can be checked
        // once at the end.
        if (failed || count > rest.size()) {
            failed = true;
            return {};
        }
        auto taken = rest.first(count);
        rest = rest.subspan(count);
        return taken;
    }

    std::int32_t Int() {
        auto bytes = Take(4);
        std::uint32_t bits = 0;
        // After a failed Take the bytes are empty and the result is 0; callers check Failed()
        // rather than the value.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        }
        return static_cast<std::int32_t>(bits);
    }

    std::int64_t Int64() {
        const auto low = static_cast<std::uint32_t>(Int());
        const auto high = static_cast<std::uint32_t>(Int());
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    }

    // Complete also rejects trailing bytes after the last field.
    bool Complete() const { return !failed && rest.empty(); }
    bool Failed() const { return failed; }

  private:
    std::span<const std::uint8_t> rest;
    bool failed = false;
};

bool ValidTimes(std::int32_t times) {
    // Counts are 0 (off), positive (uses left) or kAlways.
    return times >= 0 || times == kAlways;
}

bool Matches(std::span<const std::uint8_t> bytes, std::string_view text) {
    // Both length and contents must match.
    return std::equal(bytes.begin(), bytes.end(), text.begin(), text.end());
}

// Offsets and lengths of 0 or more; a read-back code other than 0 while it lasts, since a read
// returning 0 would be no fault.
bool ReadEepromFaults(Reader& in, EepromFaults& faults) {
    // The order matches PutValue's calls in SerializeStateInto: corrupt write, short write,
    // read-back.
    for (ScriptedValue* fault : {&faults.corruptWrite, &faults.shortWrite, &faults.readback}) {
        fault->value = in.Int();
        fault->times = in.Int();
        if (!ValidTimes(fault->times)) {
            return false;
        }
    }
    return faults.corruptWrite.value >= 0 && faults.shortWrite.value >= 0 &&
           (faults.readback.value != 0 || !faults.readback.Active());
}

void PutValue(std::vector<std::uint8_t>& out, const ScriptedValue& fault) {
    PutInt(out, fault.value);
    PutInt(out, fault.times);
}

void PutKey(std::vector<std::uint8_t>& out, const std::string& key) {
    std::array<std::uint8_t, kKeySize> field{};
    // The field is zero-filled and the key cut to kKeySize - 1 bytes, so at least one zero always
    // ends it.
    std::copy_n(key.begin(), std::min(key.size(), kKeySize - 1), field.begin());
    PutBytes(out, field);
}

std::optional<std::string> ReadKey(Reader& in) {
    auto field = in.Take(kKeySize);
    const auto end = std::find(field.begin(), field.end(), 0);
    std::string key(field.begin(), end);
    // A key field is valid only with a zero inside it, only zeros after that zero, and a key
    // ValidKey accepts.
    if (in.Failed() || end == field.end() ||
        !std::all_of(end, field.end(), [](auto byte) { return byte == 0; }) || !ValidKey(key)) {
        return std::nullopt;
    }
    return key;
}

void PutTimedWrite(std::vector<std::uint8_t>& out, const TimedWrite& write) {
    PutInt64(out, write.id);
    PutInt(out, write.eeprom);
    PutInt(out, write.length);
    PutInt64(out, write.startNs);
    PutInt(out, write.scalePpm);
    PutInt64(out, write.unpluggedNs);
}

bool ReadTimedWrite(Reader& in, TimedWrite& write) {
    write.id = in.Int64();
    write.eeprom = in.Int();
    write.length = in.Int();
    write.startNs = in.Int64();
    write.scalePpm = in.Int();
    write.unpluggedNs = in.Int64();
    // An inactive write must match a default-constructed TimedWrite in every field, so no leftover
    // values slip through.
    if (!write.Active()) {
        return write == TimedWrite{};
    }
    const bool eeprom = write.eeprom == static_cast<std::int32_t>(Operation::Config) ||
                        write.eeprom == static_cast<std::int32_t>(Operation::Firmware);
    // An active write must name one of the two EEPROMs, stay within the firmware capacity, and
    // have a positive scale. Its unplug time must not be negative, with 0 meaning still plugged
    // in.
    return eeprom && write.length >= 0 &&
           static_cast<std::size_t>(write.length) <= kFirmwareCapacity && write.scalePpm > 0 &&
           write.unpluggedNs >= 0;
}

std::optional<Device> ReadDevice(Reader& in, bool keyed, std::size_t position) {
    Device device;
    if (keyed) {
        auto key = ReadKey(in);
        if (!key || !ReadTimedWrite(in, device.writing)) {
            return std::nullopt;
        }
        device.key = std::move(*key);
    } else {
        // Layouts without keys give each device the key of its 1-based position.
        device.key = PortKey(position);
    }
    auto config = in.Take(kConfigSize);
    auto registers = in.Take(kRegisterSpaceSize);
    const std::int32_t firmwareLength = in.Int();
    // The firmware length is checked before it is used, so a negative value is never cast to a
    // huge size.
    if (in.Failed() || firmwareLength < 0 ||
        static_cast<std::size_t>(firmwareLength) > kFirmwareCapacity) {
        return std::nullopt;
    }
    auto firmware = in.Take(static_cast<std::size_t>(firmwareLength));
    if (in.Failed()) {
        return std::nullopt;
    }
    // Nothing is copied into the device until every read has succeeded.
    std::copy(config.begin(), config.end(), device.config.begin());
    device.registers.assign(registers.begin(), registers.end());
    device.firmware.assign(firmware.begin(), firmware.end());
    return device;
}

// The length of the state file, so that it is built in one buffer: grown step by step, a state
// of 128 KiB and more would pass through a chain of ever larger buffers on every stored change,
// each one fresh memory that the process faults in page by page.
std::size_t SerializedSize(const ControllerState& state) {
    std::size_t size = kStateHeadSize;
    for (const Device& device : state.devices) {
        // Each device adds its fixed part plus its variable-length firmware image.
        size += kDeviceFixedSize + device.firmware.size();
    }
    return size;
}

}  // namespace

Device NewDevice(std::string key) {
    Device device;
    device.key = std::move(key);
    // A new board has an erased configuration EEPROM and zeroed registers except for the initial
    // version, and no firmware image.
    device.config.fill(0xFF);
    device.registers.assign(kRegisterSpaceSize, 0x00);
    std::copy(kInitialVersion.begin(), kInitialVersion.end(),
              device.registers.begin() + kVersionAddress);
    return device;
}

ControllerState InitialState() {
    ControllerState state;
    state.devices.push_back(NewDevice(PortKey(1)));
    return state;
}

// `spare` reserves extra capacity after the state, so the caller can append to the buffer without
// it growing again.
std::vector<std::uint8_t> SerializeState(const ControllerState& state, std::size_t spare) {
    std::vector<std::uint8_t> out;
    SerializeStateInto(state, spare, out);
    return out;
}

void SerializeStateInto(const ControllerState& state, std::size_t spare,
                        std::vector<std::uint8_t>& out) {
    // Reserving before assign keeps the buffer from reallocating while the state is appended.
    out.reserve(SerializedSize(state) + spare);
    out.assign(kMagic.begin(), kMagic.end());
    // The field order here must match ParseState and ReadDevice exactly.
    PutInt(out, state.journalOn ? 1 : 0);
    PutInt(out, state.emptyReads);
    for (const ScriptedFault& fault : state.faults) {
        PutInt(out, fault.code);
        PutInt(out, fault.times);
    }
    for (const EepromFaults& faults : state.eepromFaults) {
        PutValue(out, faults.corruptWrite);
        PutValue(out, faults.shortWrite);
        PutValue(out, faults.readback);
    }
    PutInt(out, state.timingPpm);
    PutInt(out, static_cast<std::int32_t>(state.devices.size()));
    for (const Device& device : state.devices) {
        PutKey(out, device.key);
        PutTimedWrite(out, device.writing);
        PutBytes(out, device.config);
        PutBytes(out, device.registers);
        PutInt(out, static_cast<std::int32_t>(device.firmware.size()));
        PutBytes(out, device.firmware);
    }
}

std::optional<ControllerState> ParseState(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    auto magic = in.Take(kMagic.size());
    if (in.Failed()) {
        return std::nullopt;
    }
    // A default Layout, with no EEPROM faults and no keys, stands for the oldest magic.
    Layout layout{};
    if (Matches(magic, kMagic)) {
        layout = {true, true};
    } else if (Matches(magic, kMagicWithoutKeys)) {
        layout = {true, false};
    } else if (!Matches(magic, kMagicWithoutEepromFaults)) {
        return std::nullopt;
    }
    ControllerState state;
    const std::int32_t journal = in.Int();
    state.emptyReads = in.Int();
    for (ScriptedFault& fault : state.faults) {
        fault.code = in.Int();
        fault.times = in.Int();
        if (!ValidTimes(fault.times)) {
            return std::nullopt;
        }
    }
    for (EepromFaults& faults : state.eepromFaults) {
        if (layout.eepromFaults && !ReadEepromFaults(in, faults)) {
            return std::nullopt;
        }
    }
    // Older layouts hold no timing value.
    state.timingPpm = layout.keys ? in.Int() : 0;
    const std::int32_t count = in.Int();
    // The head is validated in one place after all its reads; in.Failed() here catches a file too
    // short for the head.
    if (in.Failed() || (journal != 0 && journal != 1) || !ValidTimes(state.emptyReads) ||
        !ValidTimingPpm(state.timingPpm) || count < 0 || count > kMaxDevices) {
        return std::nullopt;
    }
    state.journalOn = journal == 1;
    for (std::int32_t i = 0; i < count; ++i) {
        auto device = ReadDevice(in, layout.keys, static_cast<std::size_t>(i) + 1);
        // A device whose key is already taken by an earlier device makes the whole state invalid.
        if (!device || FindDevice(state, device->key) != nullptr) {
            return std::nullopt;
        }
        state.devices.push_back(std::move(*device));
    }
    // Bytes left over after the last device also make the file invalid.
    if (!in.Complete()) {
        return std::nullopt;
    }
    return state;
}

}  // namespace vivuraz
