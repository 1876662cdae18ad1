/*
 * Checks and looks up device keys: ValidKey tests a key character by character, PortKey forms the
 * "1-N" default key, and FreePortKey and FindDevice search the state's device list for an exact
 * key match.
 */
#include "vivuraz/device_keys.h"

#include <algorithm>
#include <cctype>

namespace vivuraz {
namespace {

bool Alphanumeric(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool KeyCharacter(char c) {
    return Alphanumeric(c) || c == '.' || c == '_' || c == '-';
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// The first character must be a letter or a digit, so "-a" fails. The last test rejects keys made
// of digits alone, so "12" fails while "1-2" passes, because '-' is not a digit.
bool ValidKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxKeyLength && Alphanumeric(key.front()) &&
           std::all_of(key.begin(), key.end(), KeyCharacter) &&
           !std::all_of(key.begin(), key.end(), Digit);
}

std::string PortKey(std::size_t port) {
    return "1-" + std::to_string(port);
}

std::string FreePortKey(const ControllerState& state) {
    for (std::size_t port = 1;; ++port) {
        std::string key = PortKey(port);
        if (FindDevice(state, key) == nullptr) {
            return key;
        }
    }
}

Device* FindDevice(ControllerState& state, std::string_view key) {
    const auto found = std::find_if(state.devices.begin(), state.devices.end(),
                                    [&](const Device& device) { return device.key == key; });
    return found == state.devices.end() ? nullptr : &*found;
}

const Device* FindDevice(const ControllerState& state, std::string_view key) {
    return FindDevice(const_cast<ControllerState&>(state), key);
}

}  // namespace vivuraz
