#pragma once

// What the simulated controller does for each call of the device library, on the state read
// from the folder. The checks come first (vivuraz.h lists them in order); a call that passes
// them meets the scripted behaviour, and only then is carried out. A fault that returns a code
// for the operation comes first: the call it fails changes nothing, and the EEPROM faults (a
// corrupt or short write, a failing read-back) don't count it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vivuraz/controller_state.h"
#include "vivuraz/vivuraz.h"

namespace vivuraz {

struct Outcome {
    std::int32_t status = kVivuRAZSuccess;
    bool changed = false;  // the state must be stored
};

// A write that takes time (timing.h): what its EEPROM holds once it is done, kept aside until
// then. `stored` are the bytes the EEPROM keeps of the `length` sent (fewer under a short write,
// one changed under a corrupt write).
struct PendingWrite {
    Operation eeprom = Operation::Config;
    std::size_t length = 0;
    std::vector<std::uint8_t> stored;
};

// Stores what the first `sent` bytes of the write leave in the EEPROM: all of it once every
// byte was sent, the bytes so far of a write cut short. The configuration EEPROM keeps its
// other bytes; the firmware EEPROM holds those bytes as its image.
void StoreWrite(Device& device, const PendingWrite& write, std::size_t sent);

// Fills the record (the count, the first device's reference, the further references, and the
// devices' keys in the library part at kVivuRAZKeysAt).
Outcome OpenDevices(ControllerState& state, DeviceList& list);

Outcome AccessRegister(ControllerState& state, std::int32_t device, std::int32_t direction,
                       std::int32_t address, unsigned char* buffer, std::int32_t length);

// With `pending`, a write that passes the checks and the scripted faults is not stored but
// described there, for the caller to store when its time is up (the scripted faults' counts
// change all the same).
Outcome AccessConfig(ControllerState& state, std::int32_t device, std::int32_t direction,
                     unsigned char* buffer, std::int32_t length, PendingWrite* pending = nullptr);

Outcome AccessFirmware(ControllerState& state, std::int32_t device, std::int32_t direction,
                       unsigned char* buffer, std::int32_t length, PendingWrite* pending = nullptr);

}  // namespace vivuraz
