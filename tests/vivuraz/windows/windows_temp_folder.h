#pragma once

// The Windows tests' temporary folder: a fresh one per test under %TEMP%, its name with letters
// outside every single-byte code page so that a path that passes through the code page shows.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace wintest {

class TempFolder {
  public:
    TempFolder() {
        const auto base = std::filesystem::temp_directory_path();
        for (unsigned attempt = 0;; ++attempt) {
            path = base / (L"morlind-Prüfstand-Ω-" + std::to_wstring(::GetCurrentProcessId()) +
                           L"-" + std::to_wstring(attempt));
            if (std::filesystem::create_directory(path)) {
                break;
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};

// The path as UTF-8, as the library's and vivuraz-sim's text arguments take it.
inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The folder of the running program, where its DLLs lie.
inline std::filesystem::path ProgramFolder() {
    std::wstring file(32768, L'\0');
    file.resize(::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
    return std::filesystem::path(file).parent_path();
}

}  // namespace wintest
