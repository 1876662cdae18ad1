#pragma once

// The simulator's scripted behaviour, shared by its control interface (vivuraz_sim.h) and
// vivuraz-sim. The state changes return kVivuRAZErrorArgument and leave the state as it was
// when an argument is out of range.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vivuraz/controller_state.h"

namespace vivuraz {

std::int32_t AttachDevices(ControllerState& state, std::int32_t count);
// `operation` is a VivuRAZSimOperation; `times` above 0 or kAlways; `code` nonzero.
std::int32_t SetFault(ControllerState& state, std::int32_t operation, std::int32_t code,
                      std::int32_t times);
// The EEPROM faults: `operation` is kVivuRAZSimConfig or kVivuRAZSimFirmware; `times` above 0
// or kAlways; `offset` and `length` 0 or more; `code` nonzero.
std::int32_t SetCorruptWrite(ControllerState& state, std::int32_t operation, std::int32_t offset,
                             std::int32_t times);
std::int32_t SetShortWrite(ControllerState& state, std::int32_t operation, std::int32_t length,
                           std::int32_t times);
std::int32_t SetReadbackFault(ControllerState& state, std::int32_t operation, std::int32_t code,
                              std::int32_t times);
// `times` 0 (none), above 0, or kAlways.
std::int32_t SetEmptyReads(ControllerState& state, std::int32_t times);
std::int32_t ClearFaults(ControllerState& state);
std::int32_t SetVersion(ControllerState& state, std::int32_t device,
                        std::span<const std::uint8_t, kVersionLength> bytes);
std::int32_t SetJournal(ControllerState& state, bool on);
// `ppm` 0 (off) to kMaxTimingPpm (timing.h).
std::int32_t SetTiming(ControllerState& state, std::int32_t ppm);

// A serial number a table can carry: 1 to 20 printable ASCII characters, no blank.
bool ValidSerial(std::string_view serial);
// A sealed table holding only the serial number: every other field erased (0xFF).
std::array<std::uint8_t, kConfigSize> SerializedTable(std::string_view serial);

struct PlugRequest {
    enum class Content {
        Erased,  // a new device, erased as on first use
        Table,   // a new device whose configuration EEPROM holds `table`
        Again,   // the board unplugged under the key, seated again as it was
    };
    std::string key;  // empty: the first free port key (device_keys.h)
    Content content = Content::Erased;
    std::array<std::uint8_t, kConfigSize> table{};
};

// These act on the state folder itself; kVivuRAZErrorStorage with `error` set when it can't
// be used.
std::int32_t ResetStoredState(std::string& error);

// Attaches a device; `key` is the one it got. kVivuRAZErrorArgument with `error` saying why
// when the key is not valid or attached already, no board is kept under it (Again), or
// kMaxDevices devices are attached.
std::int32_t PlugStoredDevice(const PlugRequest& request, std::string& key, std::string& error);

// Removes the device with the key and keeps its board (shelf.h). A timed write in progress on
// it ends with the bytes it stored so far (kVivuRAZErrorNoSuchDevice to its caller).
// kVivuRAZErrorArgument with `error` set when no device has the key.
std::int32_t UnplugStoredDevice(std::string_view key, std::string& error);
std::int32_t ClearStoredJournal(std::string& error);
std::int32_t ReadStoredJournal(std::string& text, std::string& error);

}  // namespace vivuraz
