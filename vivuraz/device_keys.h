#pragma once

// Device keys: the name a simulated device keeps while it is attached, as a USB port path or a
// chip's unique id stays with a real one, whatever devices come and go before it. A key is 1 to
// 15 characters: letters, digits, '.', '_' and '-', starting with a letter or a digit, and not
// digits alone (a number names a device by its reference). Keys are safe in file names, on a
// terminal and in JSON as they stand.

#include <cstddef>
#include <string>
#include <string_view>

#include "vivuraz/controller_state.h"

namespace vivuraz {

inline constexpr std::size_t kMaxKeyLength = kKeySize - 1;

bool ValidKey(std::string_view key);

// "1-N": the simulated USB port path of port N, the key a device gets when none is asked for.
std::string PortKey(std::size_t port);

// The first port key, "1-1" on, that no attached device holds.
std::string FreePortKey(const ControllerState& state);

// The attached device with the key; nothing when none has it.
Device* FindDevice(ControllerState& state, std::string_view key);
const Device* FindDevice(const ControllerState& state, std::string_view key);

}  // namespace vivuraz
