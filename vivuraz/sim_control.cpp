/*
 * Implements the simulator's scripted controls in two halves. The first half checks its arguments
 * and then writes fault scripts, empty-read counts, version bytes, journal and timing settings
 * into a ControllerState the caller owns; it neither loads nor saves that state. The second half
 * works on the stored state itself. Each of those functions builds its own StateStore and takes
 * the folder lock before anything else. The plug and unplug functions then read the state, change
 * the device list, save it, and move a board onto or off the shelf, in an order chosen so a
 * failure part-way loses no board.
 */
#include "vivuraz/sim_control.h"

#include <algorithm>
#include <numeric>

#include "vivuraz/device_keys.h"
#include "vivuraz/device_lock.h"
#include "vivuraz/shelf.h"
#include "vivuraz/state_store.h"
#include "vivuraz/timing.h"
#include "vivuraz/vivuraz.h"

namespace vivuraz {
namespace {

// Zero and every negative other than kAlways are refused.
bool ValidFaultTimes(std::int32_t times) {
    return times > 0 || times == kAlways;
}

// The EEPROM faults of the operation, when it has any.
EepromFaults* EepromFaultsOf(ControllerState& state, std::int32_t operation) {
    // Any other value, including one outside the operation range, gets nullptr, which the callers
    // turn into an argument error.
    if (operation != static_cast<std::int32_t>(Operation::Config) &&
        operation != static_cast<std::int32_t>(Operation::Firmware)) {
        return nullptr;
    }
    return &state.FaultsOf(static_cast<Operation>(operation));
}

// Sets one EEPROM fault, picked by `member`, when the operation has them and `times` is valid.
std::int32_t SetEepromFault(ControllerState& state, std::int32_t operation,
                            ScriptedValue EepromFaults::*member, ScriptedValue fault) {
    // Everything is checked before the write through the member pointer, so a refused call leaves
    // the state as it was.
    EepromFaults* faults = EepromFaultsOf(state, operation);
    if (faults == nullptr || !ValidFaultTimes(fault.times)) {
        return kVivuRAZErrorArgument;
    }
    faults->*member = fault;
    return kVivuRAZSuccess;
}

}  // namespace

// Shrinking drops devices from the end, and growing appends. For example, with 3 devices and count
// 5, the 3 keep their keys and 2 are added. A count of 0 empties the list.
std::int32_t AttachDevices(ControllerState& state, std::int32_t count) {
    if (count < 0 || count > kMaxDevices) {
        return kVivuRAZErrorArgument;
    }
    // Devices that stay keep their keys; new ones take the first free ports.
    state.devices.resize(std::min(state.devices.size(), static_cast<std::size_t>(count)));
    // FreePortKey is asked again after each push, so it sees the devices added before it.
    while (state.devices.size() < static_cast<std::size_t>(count)) {
        state.devices.push_back(NewDevice(FreePortKey(state)));
    }
    return kVivuRAZSuccess;
}

// The range check on `operation` guards the index into state.faults. A new fault replaces any
// earlier one for the same operation.
std::int32_t SetFault(ControllerState& state, std::int32_t operation, std::int32_t code,
                      std::int32_t times) {
    if (operation < 0 || operation >= static_cast<std::int32_t>(kOperationCount) || code == 0 ||
        !ValidFaultTimes(times)) {
        return kVivuRAZErrorArgument;
    }
    state.faults[static_cast<std::size_t>(operation)] = ScriptedFault{code, times};
    return kVivuRAZSuccess;
}

std::int32_t SetCorruptWrite(ControllerState& state, std::int32_t operation, std::int32_t offset,
                             std::int32_t times) {
    // Only `offset` is checked here; `times` is checked in SetEepromFault.
    if (offset < 0) {
        return kVivuRAZErrorArgument;
    }
    return SetEepromFault(state, operation, &EepromFaults::corruptWrite, {offset, times});
}

std::int32_t SetShortWrite(ControllerState& state, std::int32_t operation, std::int32_t length,
                           std::int32_t times) {
    if (length < 0) {
        return kVivuRAZErrorArgument;
    }
    return SetEepromFault(state, operation, &EepromFaults::shortWrite, {length, times});
}

std::int32_t SetReadbackFault(ControllerState& state, std::int32_t operation, std::int32_t code,
                              std::int32_t times) {
    if (code == 0) {
        return kVivuRAZErrorArgument;
    }
    return SetEepromFault(state, operation, &EepromFaults::readback, {code, times});
}

// Unlike the fault setters, 0 is accepted here and means no empty reads.
std::int32_t SetEmptyReads(ControllerState& state, std::int32_t times) {
    if (times < 0 && times != kAlways) {
        return kVivuRAZErrorArgument;
    }
    state.emptyReads = times;
    return kVivuRAZSuccess;
}

// Only the fault scripts and empty reads are reset; devices, versions, journal and timing settings
// stay.
std::int32_t ClearFaults(ControllerState& state) {
    state.faults = {};
    state.eepromFaults = {};
    state.emptyReads = 0;
    return kVivuRAZSuccess;
}

std::int32_t SetVersion(ControllerState& state, std::int32_t device,
                        std::span<const std::uint8_t, kVersionLength> bytes) {
    // `device` counts from 1, so device 1 is devices[0].
    if (device < 1 || device > static_cast<std::int32_t>(state.devices.size())) {
        return kVivuRAZErrorArgument;
    }
    auto& registers = state.devices[static_cast<std::size_t>(device - 1)].registers;
    std::copy(bytes.begin(), bytes.end(), registers.begin() + kVersionAddress);
    return kVivuRAZSuccess;
}

std::int32_t SetJournal(ControllerState& state, bool on) {
    state.journalOn = on;
    return kVivuRAZSuccess;
}

std::int32_t SetTiming(ControllerState& state, std::int32_t ppm) {
    if (!ValidTimingPpm(ppm)) {
        return kVivuRAZErrorArgument;
    }
    state.timingPpm = ppm;
    return kVivuRAZSuccess;
}

bool ValidSerial(std::string_view serial) {
    constexpr std::size_t kSerialSize = 20;
    // A character must lie above the space and below 0x7F. This refuses blanks, control characters
    // and DEL, and bytes from 0x80 up whether char is signed or not.
    return !serial.empty() && serial.size() <= kSerialSize &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Every byte starts as 0xFF. The serial goes in from byte 4, the marker 0x5A goes in byte 126, and
// byte 127 gets the low 8 bits of the sum of bytes 4 to 126. For serial "A": 0x41 + 0x5A + 121 ×
// 0xFF = 31010, and 31010 mod 256 = 34, so byte 127 is 0x22.
std::array<std::uint8_t, kConfigSize> SerializedTable(std::string_view serial) {
    constexpr std::size_t kSerialAt = 4;
    constexpr std::size_t kMarkerAt = 126;
    std::array<std::uint8_t, kConfigSize> table;
    table.fill(0xFF);
    std::copy(serial.begin(), serial.end(), table.begin() + kSerialAt);
    table[kMarkerAt] = 0x5A;
    // The sum covers the marker and the 0xFF filler too, not only the serial.
    table[kMarkerAt + 1] = static_cast<std::uint8_t>(
        std::accumulate(table.begin() + kSerialAt, table.begin() + kMarkerAt + 1, 0u));
    return table;
}

std::int32_t ResetStoredState(std::string& error) {
    // A damaged state file is what a reset is for, so it is not read first.
    StateStore store;
    if (!store.Lock(LockMode::Exclusive)) {
        error = store.Error();
        return kVivuRAZErrorStorage;
    }
    store.State() = InitialState();
    // The steps short-circuit, so a failed save leaves the journal and shelf untouched.
    if (!store.Save() || !store.ClearJournal() || !ClearShelf(*store.Folder(), error)) {
        // ClearShelf reports through `error` itself; when `error` is still empty, the failure came
        // from the store.
        error = error.empty() ? store.Error() : error;
        return kVivuRAZErrorStorage;
    }
    ClearBusyOfRemoved(*store.Folder(), store.State());
    return kVivuRAZSuccess;
}

namespace {

// Sets the message and returns an argument error.
std::int32_t Refuse(std::string& error, std::string message) {
    error = std::move(message);
    return kVivuRAZErrorArgument;
}

// Sets the message and returns a storage error.
std::int32_t StorageFailure(std::string& error, const std::string& message) {
    error = message;
    return kVivuRAZErrorStorage;
}

// The device a plug seats: a new one, or the board kept under the key.
std::int32_t DeviceToPlug(const std::filesystem::path& folder, const PlugRequest& request,
                          const std::string& key, Device& device, std::string& error) {
    // Erased and Table both build a new device under the key. Table then overwrites its
    // configuration EEPROM with the request's table.
    if (request.content != PlugRequest::Content::Again) {
        device = NewDevice(key);
        if (request.content == PlugRequest::Content::Table) {
            device.config = request.table;
        }
        return kVivuRAZSuccess;
    }
    switch (ReadShelvedDevice(folder, key, device, error)) {
        case ReadResult::Read:
            return kVivuRAZSuccess;
        case ReadResult::Missing:
            return Refuse(error, "no board unplugged under the key " + key + " is kept");
        case ReadResult::Failed:
            break;
    }
    // A Failed read leaves the message to ReadShelvedDevice and reports a storage error.
    return kVivuRAZErrorStorage;
}

}  // namespace

std::int32_t PlugStoredDevice(const PlugRequest& request, std::string& key, std::string& error) {
    // The key is checked before the lock is taken, so a malformed key never touches the folder.
    if (!request.key.empty() && !ValidKey(request.key)) {
        return Refuse(error, "'" + request.key +
                                 "' is not a device key (1 to 15 letters, digits, '.', '_' or "
                                 "'-', starting with a letter or digit, not digits alone)");
    }
    StateStore store;
    if (!store.Open(LockMode::Exclusive)) {
        return StorageFailure(error, store.Error());
    }
    ControllerState& state = store.State();
    // `key` is set before the duplicate and limit checks, so it also names the key a refusal was
    // about.
    key = request.key.empty() ? FreePortKey(state) : request.key;
    if (FindDevice(state, key) != nullptr) {
        return Refuse(error, "a device with the key " + key + " is attached already");
    }
    if (state.devices.size() >= static_cast<std::size_t>(kMaxDevices)) {
        return Refuse(error, std::to_string(kMaxDevices) + " devices are attached already");
    }
    Device device;
    if (const std::int32_t status = DeviceToPlug(*store.Folder(), request, key, device, error);
        status != kVivuRAZSuccess) {
        return status;
    }
    // If the save below fails, the shelved board is still kept, so an Again plug can be retried.
    state.devices.push_back(std::move(device));
    if (!store.Save()) {
        return StorageFailure(error, store.Error());
    }
    // The board kept under the key is seated now; a new one leaves it kept.
    if (request.content == PlugRequest::Content::Again &&
        !RemoveShelvedDevice(*store.Folder(), key, error)) {
        return kVivuRAZErrorStorage;
    }
    return kVivuRAZSuccess;
}

std::int32_t UnplugStoredDevice(std::string_view key, std::string& error) {
    StateStore store;
    if (!store.Open(LockMode::Exclusive)) {
        return StorageFailure(error, store.Error());
    }
    ControllerState& state = store.State();
    Device* device = FindDevice(state, key);
    if (device == nullptr) {
        return Refuse(error, "no device with the key " + std::string(key) + " is attached");
    }
    // The stamp is set before shelving, so the kept board carries it too.
    if (device->writing.Active()) {
        device->writing.unpluggedNs = MonotonicNs();
    }
    // The board is kept before it leaves the state: a failure in between leaves it attached.
    if (!ShelveDevice(*store.Folder(), *device, error)) {
        return kVivuRAZErrorStorage;
    }
    // The pointer is turned into an index for erase; after erase, `device` no longer points at a
    // valid element.
    state.devices.erase(state.devices.begin() + (device - state.devices.data()));
    if (!store.Save()) {
        return StorageFailure(error, store.Error());
    }
    // This runs only after the save, so it sees the device list that was stored.
    ClearBusyOfRemoved(*store.Folder(), state);
    return kVivuRAZSuccess;
}

std::int32_t ClearStoredJournal(std::string& error) {
    StateStore store;
    // Open reads the state as well as locking the folder, so a damaged state file makes clearing
    // the journal fail too.
    if (!store.Open(LockMode::Exclusive) || !store.ClearJournal()) {
        error = store.Error();
        return kVivuRAZErrorStorage;
    }
    return kVivuRAZSuccess;
}

std::int32_t ReadStoredJournal(std::string& text, std::string& error) {
    StateStore store;
    // A shared lock is enough to read, so this can run beside other readers.
    if (!store.Open(LockMode::Shared) || !store.ReadJournal(text)) {
        error = store.Error();
        return kVivuRAZErrorStorage;
    }
    return kVivuRAZSuccess;
}

}  // namespace vivuraz
