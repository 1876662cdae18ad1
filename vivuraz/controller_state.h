#pragma once

// The whole state of the simulated controller: the attached devices with their EEPROMs and
// register space, the scripted behaviour and the journal switch, serialized as one block of
// bytes (which state.bin holds, see state_file.h):
//
//   "vivuraz-sim state 4\n"                      20 bytes
//   journal on (1) or off (0)                    int32
//   empty reads still to come                    int32 (0 none, -1 always)
//   faults of open, register, config, firmware   4 x (int32 code, int32 times)
//   EEPROM faults of config, then firmware       2 x { corrupt write (int32 offset, int32 times)
//                                                      short write (int32 length, int32 times)
//                                                      read-back (int32 code, int32 times) }
//   timing scale in millionths                   int32 (0 off, 1000000 the datasheet's times)
//   number of devices N                          int32
//   N x { key                                    16 bytes, zero-padded (device_keys.h)
//         timed write in progress                id int64 (0 none), EEPROM int32 (2 config,
//                                                3 firmware), length int32, start int64 ns,
//                                                scale int32, unplugged int64 ns (0 seated)
//         configuration EEPROM                   128 bytes
//         register space                         65536 bytes
//         firmware length L                      int32
//         firmware EEPROM                        L bytes }
//
// All integers little-endian; times are of the system's monotonic clock, which every process
// shares. Older builds' states still read: "vivuraz-sim state 3\n" has no timing, keys or
// timed writes (timing off, keys given by position), "vivuraz-sim state 1\n" has no EEPROM
// faults either. (Number 2 names the slot layout of state.bin, whose trailer carries
// "vivuraz-sim state 2\n": a state numbered 2 as well would read the same as that trailer in a
// hex dump.)

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vivuraz {

inline constexpr std::size_t kConfigSize = 128;
inline constexpr std::size_t kFirmwareCapacity = 65539;
inline constexpr std::size_t kRegisterSpaceSize = 0x10000;
inline constexpr std::size_t kVersionAddress = 0x07F0;
inline constexpr std::size_t kVersionLength = 6;
inline constexpr std::int32_t kMaxDevices = 16;
inline constexpr std::int32_t kAlways = -1;
inline constexpr std::array<std::uint8_t, kVersionLength> kInitialVersion = {0x01, 0x75, 0x00,
                                                                             0x0a, 0xb2, 0xff};

// A timed write between its start and its end (timing.h). The process that makes it keeps the
// bytes; the state says which write it is, so that an unplug can say when it cut it short.
struct TimedWrite {
    std::int64_t id = 0;  // 0: no write in progress
    std::int32_t eeprom = 0;
    std::int32_t length = 0;
    std::int64_t startNs = 0;
    std::int32_t scalePpm = 0;
    std::int64_t unpluggedNs = 0;  // 0 while the device stays seated

    bool Active() const { return id != 0; }
    bool operator==(const TimedWrite&) const = default;
};

inline constexpr std::size_t kKeySize = 16;
inline constexpr std::size_t kTimedWriteSize = 8 + 4 + 4 + 8 + 4 + 8;

struct Device {
    std::string key;  // device_keys.h; stays with the device while it is attached
    TimedWrite writing;
    std::array<std::uint8_t, kConfigSize> config{};
    std::vector<std::uint8_t> registers;
    std::vector<std::uint8_t> firmware;  // the stored image; empty when erased

    bool operator==(const Device&) const = default;
};

// A scripted status code for the next `times` calls (kAlways: every call); none when times is 0.
struct ScriptedFault {
    std::int32_t code = 0;
    std::int32_t times = 0;

    bool Active() const { return times != 0; }
    bool operator==(const ScriptedFault&) const = default;
};

enum class Operation : std::size_t { Open = 0, Register = 1, Config = 2, Firmware = 3 };
inline constexpr std::size_t kOperationCount = 4;

// A scripted fault of an EEPROM's calls that takes a number (a byte offset, a length, a status
// code) for the next `times` calls it counts (kAlways: every one); none when times is 0.
struct ScriptedValue {
    std::int32_t value = 0;
    std::int32_t times = 0;

    bool Active() const { return times != 0; }
    bool operator==(const ScriptedValue&) const = default;
};

// The faults of one EEPROM a real one has: writes that return 0 but store something else, and
// reads that fail. Writes count only for the first two, reads only for the third.
struct EepromFaults {
    ScriptedValue corruptWrite;  // stores the byte at `value` with its lowest bit flipped
    ScriptedValue shortWrite;    // stores only the first `value` bytes
    ScriptedValue readback;      // reads return `value` and fill nothing

    bool operator==(const EepromFaults&) const = default;
};

// The EEPROMs that have EEPROM faults, in their order in the state.
inline constexpr std::size_t kEepromCount = 2;

// The serialized sizes: the part before the devices (magic and the int32 fields), one device
// without its firmware bytes, and the largest state, kMaxDevices devices with full firmware.
inline constexpr std::size_t kStateHeadSize =
    20 + 4 * (4 + 2 * kOperationCount + kEepromCount * 3 * 2);
inline constexpr std::size_t kDeviceFixedSize =
    kKeySize + kTimedWriteSize + kConfigSize + kRegisterSpaceSize + 4;
inline constexpr std::size_t kMaxStateSize =
    kStateHeadSize + kMaxDevices * (kDeviceFixedSize + kFirmwareCapacity);

struct ControllerState {
    std::vector<Device> devices;
    std::array<ScriptedFault, kOperationCount> faults{};
    std::array<EepromFaults, kEepromCount> eepromFaults{};  // configuration, then firmware
    std::int32_t emptyReads = 0;  // register reads still to leave unfilled (kAlways: all)
    std::int32_t timingPpm = 0;   // timing.h: 0 off, else the datasheet's times in millionths
    bool journalOn = false;

    ScriptedFault& Fault(Operation operation) {
        return faults[static_cast<std::size_t>(operation)];
    }
    // `operation` is Config or Firmware.
    EepromFaults& FaultsOf(Operation operation) {
        return eepromFaults[operation == Operation::Config ? 0 : 1];
    }
    bool operator==(const ControllerState&) const = default;
};

// A device as it is when first attached: erased EEPROMs, registers zero but the version bytes,
// and the key given (device_keys.h picks one when none is asked for).
Device NewDevice(std::string key = {});

// The state on first use: one new device keyed "1-1", nothing scripted, journal and timing off.
ControllerState InitialState();

// `spare` bytes of room are left at the end for what the caller appends.
std::vector<std::uint8_t> SerializeState(const ControllerState& state, std::size_t spare = 0);
// The same into `out`, whose capacity is reused.
void SerializeStateInto(const ControllerState& state, std::size_t spare,
                        std::vector<std::uint8_t>& out);

// Nothing when the bytes are not a complete, consistent state file.
std::optional<ControllerState> ParseState(std::span<const std::uint8_t> bytes);

}  // namespace vivuraz
