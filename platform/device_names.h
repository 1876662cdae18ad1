#pragma once

// The names a device and a station go by. A device key becomes part of a lock file's name, a
// child program's --device argument, a JSON value and a terminal line; a station id is written
// into lock files and the production log. Both are plain ASCII so that they are safe in each
// of these as they stand, whatever the locale.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxDeviceKeyLength = 15;
inline constexpr std::size_t kMaxStationIdLength = 64;

// A letter or a digit, in ASCII.
constexpr bool IsAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters of device keys and station ids: letters, digits, '.', '_' and '-'.
constexpr bool IsNameCharacter(char c) {
    return IsAsciiAlphanumeric(c) || c == '.' || c == '_' || c == '-';
}

// A device key is 1 to 15 letters, digits, '.', '_' or '-', starting with a letter or a digit:
// never a hidden file or "..", and never taken for an option when a gang hands it to its
// children.
constexpr bool ValidDeviceKey(std::string_view key) {
    return !key.empty() && key.size() <= kMaxDeviceKeyLength && IsAsciiAlphanumeric(key.front()) &&
           std::all_of(key.begin(), key.end(), IsNameCharacter);
}

// A station id is 1 to 64 letters, digits, '.', '-' or '_'.
constexpr bool ValidStationId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxStationIdLength &&
           std::all_of(id.begin(), id.end(), IsNameCharacter);
}

}  // namespace platform
