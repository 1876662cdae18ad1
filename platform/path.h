#pragma once

// Paths are UTF-8 text everywhere in the tool. A std::filesystem::path made from a char string
// takes it in the system's narrow encoding, which on Windows is a legacy code page; these two
// convert through char8_t instead, so a name such as "Prüfstand" means the same file everywhere.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
