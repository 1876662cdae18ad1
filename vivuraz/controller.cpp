/*
 * Carries out each device library call on a ControllerState and reports its status, plus whether
 * the state changed and must be stored again. Every access call runs CheckAccess and its own
 * argument checks, then takes the operation's scripted fault, and only then the EEPROM faults or
 * the empty-read count. Each of these takes decrements the count it used. Writes pass through
 * PlanWrite and Write, and are either applied at once through StoreWrite or handed back as a
 * PendingWrite for the caller to apply later with StoreWrite. OpenDevices lays out the device
 * references and keys in the caller's DeviceList.
 */
#include "vivuraz/controller.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vivuraz {
namespace {

// The direction values the library passes; CheckAccess rejects any other value.
constexpr std::int32_t kRead = 0;
constexpr std::int32_t kWrite = 1;
// VIVURAZ_KEYS_TAG is a string literal; sizeof counts its terminating zero, which is not copied.
constexpr std::size_t kTagSize = sizeof VIVURAZ_KEYS_TAG - 1;
static_assert(kVivuRAZKeySize == kKeySize);
// References 2 to kMaxDevices take 4 bytes each from the start of `reserved`, so the keys must
// begin at or after their end.
static_assert(kVivuRAZKeysAt >= 4 * (kMaxDevices - 1), "the keys follow the references");
// The tag and a full key field for every possible device must fit in `reserved`, so the memcpy
// calls in OpenDevices cannot run past it.
static_assert(kVivuRAZKeysAt + kTagSize + kMaxDevices * kKeySize <= sizeof DeviceList::reserved);

// References are 1-based: 0, a negative value, or one past the count gives nullptr.
Device* FindDevice(ControllerState& state, std::int32_t reference) {
    if (reference < 1 || reference > static_cast<std::int32_t>(state.devices.size())) {
        return nullptr;
    }
    return &state.devices[static_cast<std::size_t>(reference - 1)];
}

// Counts one use of a scripted behaviour; `changed` says a count went down and must be stored.
bool TakeScripted(std::int32_t& times, bool& changed) {
    // A count of 0 means the behaviour is off. A positive count is spent one use at a time. Any
    // other valid count (kAlways) is never decremented, so it applies forever and nothing needs
    // storing.
    if (times == 0) {
        return false;
    }
    if (times > 0) {
        --times;
        changed = true;
    }
    return true;
}

std::optional<std::int32_t> TakeFault(ControllerState& state, Operation operation, bool& changed) {
    ScriptedFault& fault = state.Fault(operation);
    // The code is copied before the fault can be reset below, so its last use still returns it.
    const std::int32_t code = fault.code;
    if (!TakeScripted(fault.times, changed)) {
        return std::nullopt;
    }
    if (fault.times == 0) {
        // Once spent, the whole fault is cleared, so the stored state keeps no stale code behind a
        // zero count.
        fault = ScriptedFault{};
    }
    return code;
}

// Counts one use of an EEPROM fault; its value when it applies to this call.
std::optional<std::int32_t> TakeValue(ScriptedValue& fault, bool& changed) {
    const std::int32_t value = fault.value;
    if (!TakeScripted(fault.times, changed)) {
        return std::nullopt;
    }
    if (fault.times == 0) {
        // As in TakeFault, a spent value is cleared, and the value of its last use is returned.
        fault = ScriptedValue{};
    }
    return value;
}

// How a write is stored under its EEPROM's faults: a short write keeps only its first bytes, and
// a corrupt write then flips the lowest bit of one byte among those kept (the last one when the
// offset lies past them). Both count the write, even one that leaves them nothing to change.
struct StoredWrite {
    std::size_t kept;                    // the bytes stored, from the first on
    std::optional<std::size_t> flipped;  // the one stored with its lowest bit flipped
};

StoredWrite PlanWrite(EepromFaults& faults, std::size_t length, bool& changed) {
    // The short write is taken first so the corrupt offset is clamped to the bytes actually kept.
    // With length 16, a short write of 4 and a corrupt offset of 10, kept is 4 and byte 3 is
    // flipped.
    StoredWrite write{length, std::nullopt};
    if (auto cut = TakeValue(faults.shortWrite, changed)) {
        write.kept = std::min(length, static_cast<std::size_t>(*cut));
    }
    // The corrupt fault is spent even when nothing is kept; kept > 0 only guards the kept - 1
    // below.
    if (auto offset = TakeValue(faults.corruptWrite, changed); offset && write.kept > 0) {
        write.flipped = std::min(write.kept - 1, static_cast<std::size_t>(*offset));
    }
    return write;
}

// The write under its EEPROM's faults, stored at once or, with `pending`, kept aside.
void Write(ControllerState& state, Operation eeprom, Device& device, const unsigned char* buffer,
           std::size_t length, PendingWrite* pending, bool& changed) {
    const StoredWrite planned = PlanWrite(state.FaultsOf(eeprom), length, changed);
    // `stored` holds only the kept bytes, while `length` keeps the full size sent, which is what
    // the timing of a pending write runs on.
    PendingWrite write{eeprom, length, std::vector<std::uint8_t>(buffer, buffer + planned.kept)};
    if (planned.flipped) {
        write.stored[*planned.flipped] ^= 0x01;
    }
    if (pending != nullptr) {
        *pending = std::move(write);
        return;
    }
    // Applied at once, the whole write counts as sent.
    StoreWrite(device, write, length);
    changed = true;
}

// The checks shared by the three access calls.
std::int32_t CheckAccess(ControllerState& state, std::int32_t device, std::int32_t direction) {
    // The device is checked before the direction, so a bad reference wins over a bad direction.
    if (FindDevice(state, device) == nullptr) {
        return kVivuRAZErrorNoSuchDevice;
    }
    if (direction != kRead && direction != kWrite) {
        return kVivuRAZErrorDirection;
    }
    return kVivuRAZSuccess;
}

std::int32_t CheckRegisterArguments(std::int32_t direction, std::int32_t address,
                                    const unsigned char* buffer, std::int32_t length) {
    const bool isWrite = direction == kWrite;
    // A register write carries its byte in `length` and must pass no buffer. A read needs a buffer
    // unless it reads nothing.
    if (isWrite ? buffer != nullptr : (buffer == nullptr && length > 0)) {
        return kVivuRAZErrorBuffer;
    }
    if (address < 0 || address > 0xFFFF) {
        return kVivuRAZErrorAddress;
    }
    // For a write, `length` is the byte value, so it must fit in 0 to 0xFF.
    if (length < 0 || (isWrite && length > 0xFF)) {
        return kVivuRAZErrorLength;
    }
    // A read must end within the 64 KiB space: address 0xFFF0 with length 16 passes, and with
    // length 17 it is refused.
    if (!isWrite && static_cast<std::int64_t>(address) + length > 0x10000) {
        return kVivuRAZErrorAddress;
    }
    return kVivuRAZSuccess;
}

}  // namespace

Outcome OpenDevices(ControllerState& state, DeviceList& list) {
    // Zeroing the record gives every key field its terminating zero, and leaves unused reference
    // slots at 0.
    std::memset(&list, 0, sizeof list);
    list.count = static_cast<std::int32_t>(state.devices.size());
    list.device = list.count > 0 ? 1 : 0;
    // Reference n sits at 4 * (n - 2) in host byte order; with 3 devices, bytes 0 to 3 hold 2 and
    // bytes 4 to 7 hold 3.
    for (std::int32_t reference = 2; reference <= list.count; ++reference) {
        std::memcpy(list.reserved + 4 * (reference - 2), &reference, sizeof reference);
    }
    std::memcpy(list.reserved + kVivuRAZKeysAt, VIVURAZ_KEYS_TAG, kTagSize);
    unsigned char* key = list.reserved + kVivuRAZKeysAt + kTagSize;
    for (const Device& device : state.devices) {
        // Keys are cut to kKeySize - 1 bytes so the zero left by memset always ends them.
        std::memcpy(key, device.key.data(), std::min(device.key.size(), kKeySize - 1));
        key += kVivuRAZKeySize;
    }
    Outcome outcome;
    // The fault is taken after the record is filled, so a scripted open failure still returns a
    // filled list.
    if (auto code = TakeFault(state, Operation::Open, outcome.changed)) {
        outcome.status = *code;
    }
    return outcome;
}

Outcome AccessRegister(ControllerState& state, std::int32_t device, std::int32_t direction,
                       std::int32_t address, unsigned char* buffer, std::int32_t length) {
    Outcome outcome;
    outcome.status = CheckAccess(state, device, direction);
    if (outcome.status == kVivuRAZSuccess) {
        outcome.status = CheckRegisterArguments(direction, address, buffer, length);
    }
    if (outcome.status != kVivuRAZSuccess) {
        return outcome;
    }
    if (auto code = TakeFault(state, Operation::Register, outcome.changed)) {
        outcome.status = *code;
        return outcome;
    }
    auto& registers = FindDevice(state, device)->registers;
    // CheckRegisterArguments has already bounded `address`.
    const auto start = registers.begin() + address;
    if (direction == kWrite) {
        *start = static_cast<std::uint8_t>(length);
        outcome.changed = true;
    } else if (!TakeScripted(state.emptyReads, outcome.changed)) {
        std::copy(start, start + length, buffer);
    }
    return outcome;
}

void StoreWrite(Device& device, const PendingWrite& write, std::size_t sent) {
    // A cut-off write stores no more than was kept: if 100 bytes were kept and 40 sent, 40 are
    // applied.
    const std::size_t kept = std::min(sent, write.stored.size());
    const auto first = write.stored.begin();
    if (write.eeprom == Operation::Config) {
        // Only the first bytes of the configuration are overwritten; the rest keep their earlier
        // contents.
        std::copy(first, first + static_cast<std::ptrdiff_t>(kept), device.config.begin());
    } else {
        // The firmware image is replaced, so an image cut to 40 bytes is 40 bytes long from then
        // on.
        device.firmware.assign(first, first + static_cast<std::ptrdiff_t>(kept));
    }
}

Outcome AccessConfig(ControllerState& state, std::int32_t device, std::int32_t direction,
                     unsigned char* buffer, std::int32_t length, PendingWrite* pending) {
    Outcome outcome;
    outcome.status = CheckAccess(state, device, direction);
    // Both directions need a buffer, and the length must be exactly the configuration size.
    if (outcome.status == kVivuRAZSuccess && buffer == nullptr) {
        outcome.status = kVivuRAZErrorBuffer;
    }
    if (outcome.status == kVivuRAZSuccess && length != static_cast<std::int32_t>(kConfigSize)) {
        outcome.status = kVivuRAZErrorLength;
    }
    if (outcome.status != kVivuRAZSuccess) {
        return outcome;
    }
    // A failing operation fault returns before the EEPROM faults are consulted, so their counts
    // are left alone.
    if (auto code = TakeFault(state, Operation::Config, outcome.changed)) {
        outcome.status = *code;
        return outcome;
    }
    EepromFaults& faults = state.FaultsOf(Operation::Config);
    Device& target = *FindDevice(state, device);
    auto& config = target.config;
    if (direction == kWrite) {
        // Bytes a short write leaves out keep what the EEPROM held.
        Write(state, Operation::Config, target, buffer, kConfigSize, pending, outcome.changed);
    } else if (auto code = TakeValue(faults.readback, outcome.changed)) {
        // A failing read-back returns its code without filling the buffer.
        outcome.status = *code;
    } else {
        std::copy(config.begin(), config.end(), buffer);
    }
    return outcome;
}

Outcome AccessFirmware(ControllerState& state, std::int32_t device, std::int32_t direction,
                       unsigned char* buffer, std::int32_t length, PendingWrite* pending) {
    Outcome outcome;
    outcome.status = CheckAccess(state, device, direction);
    // A firmware call may pass no buffer when the length is zero; the length is bounded by the
    // EEPROM's capacity in both directions.
    if (outcome.status == kVivuRAZSuccess && buffer == nullptr && length > 0) {
        outcome.status = kVivuRAZErrorBuffer;
    }
    if (outcome.status == kVivuRAZSuccess &&
        (length < 0 || static_cast<std::size_t>(length) > kFirmwareCapacity)) {
        outcome.status = kVivuRAZErrorLength;
    }
    if (outcome.status != kVivuRAZSuccess) {
        return outcome;
    }
    if (auto code = TakeFault(state, Operation::Firmware, outcome.changed)) {
        outcome.status = *code;
        return outcome;
    }
    EepromFaults& faults = state.FaultsOf(Operation::Firmware);
    Device& target = *FindDevice(state, device);
    auto& firmware = target.firmware;
    const auto size = static_cast<std::size_t>(length);
    if (direction == kWrite) {
        // A short write leaves a shorter image: past it the EEPROM reads erased.
        Write(state, Operation::Firmware, target, buffer, size, pending, outcome.changed);
    } else if (auto code = TakeValue(faults.readback, outcome.changed)) {
        outcome.status = *code;
    } else {
        // An erased EEPROM reads 0xFF past the stored image.
        const std::size_t stored = std::min(size, firmware.size());
        // With an image of 10 bytes and a read of 16, 10 bytes are copied and the last 6 are set
        // to 0xFF.
        std::copy(firmware.begin(), firmware.begin() + static_cast<std::ptrdiff_t>(stored), buffer);
        std::fill(buffer + stored, buffer + size, 0xFF);
    }
    return outcome;
}

}  // namespace vivuraz
