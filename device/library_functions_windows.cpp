// Windows: vivuraz.dll is loaded at run time, from the program's own folder or the system folder
// only, so that a DLL of that name planted in the current folder (a download folder, a share
// with the INI files) is never run. The maker's DLL goes beside the program in place of ours.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <bit>
#include <variant>

#include "device/library_functions.h"

namespace device {
namespace {

#if defined(_WIN64)
#define MORLIND_CDECL
#define MORLIND_STDCALL
#else
#define MORLIND_CDECL __attribute__((cdecl))
#define MORLIND_STDCALL __attribute__((stdcall))
#endif

std::string Utf8(const std::wstring& wide) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                          nullptr, nullptr);
    return text;
}

// The system's text for a Windows error code, without its line break.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : Utf8(message);
}

std::string ModulePath(HMODULE module, const std::wstring& name) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return length == 0 || length >= path.size() ? Utf8(name) : Utf8(path.substr(0, length));
}

// The function by its plain name, else as a C (_name@N) or stdcall export (name@N) is decorated
// with the N bytes its arguments take on a 32-bit stack.
FARPROC FindFunction(HMODULE module, const std::string& modulePath, const char* name,
                     int argumentBytes) {
    const std::string suffix = "@" + std::to_string(argumentBytes);
    for (const std::string& candidate :
         {std::string(name), "_" + std::string(name) + suffix, std::string(name) + suffix}) {
        if (FARPROC address = ::GetProcAddress(module, candidate.c_str())) {
            return address;
        }
    }
    throw LibraryUnavailable(modulePath + " has no function " + name + " (nor _" + name + suffix +
                             " or " + name + suffix + ")");
}

template <typename... Arguments>
std::function<std::int32_t(Arguments...)> Bind(FARPROC address, CallingConvention convention) {
    if (convention == CallingConvention::Stdcall) {
        using Function = std::int32_t(MORLIND_STDCALL*)(Arguments...);
        return std::bit_cast<Function>(address);
    }
    using Function = std::int32_t(MORLIND_CDECL*)(Arguments...);
    return std::bit_cast<Function>(address);
}

}  // namespace

CallingConvention ConfiguredCallingConvention() {
#ifdef MORLIND_VIVURAZ_STDCALL
    return CallingConvention::Stdcall;
#else
    return CallingConvention::Cdecl;
#endif
}

LibraryFunctions LoadLibraryFunctions(const std::wstring& name, CallingConvention convention) {
    const HMODULE module = ::LoadLibraryExW(
        name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        const DWORD code = ::GetLastError();
        throw LibraryUnavailable(
            "cannot load " + Utf8(name) +
            " from the program's folder or the system folder: " + SystemMessage(code));
    }
    const std::string path = ModulePath(module, name);
    const auto find = [&](const char* function, int argumentBytes) {
        return FindFunction(module, path, function, argumentBytes);
    };
    try {
        LibraryFunctions functions;
        functions.load = Bind<>(find("VivuRAZLib_Load", 0), convention);
        functions.openDev = Bind<DeviceList*>(find("VivuRAZLib_OpenDev", 4), convention);
        functions.accessRegister =
            Bind<std::int32_t, std::int32_t, std::int32_t, unsigned char*, std::int32_t>(
                find("VivuRAZLib_Q4870_AccessRegister", 20), convention);
        functions.accessConfigEEPROM =
            Bind<std::int32_t, std::int32_t, unsigned char*, std::int32_t>(
                find("VivuRAZLib_Q4870_AccessConfigEEPROM", 16), convention);
        functions.accessFirmwareEEPROM =
            Bind<std::int32_t, std::int32_t, unsigned char*, std::int32_t>(
                find("VivuRAZLib_Q4870_AccessFirmwareEEPROM", 16), convention);
        functions.unload = Bind<>(find("VivuRAZLib_Unload", 0), convention);
        return functions;  // the DLL stays loaded for the functions' sake
    } catch (const LibraryUnavailable&) {
        ::FreeLibrary(module);
        throw;
    }
}

const LibraryFunctions& Library() {
    // Bound once; a DLL that can't be used is reported the same way at every call.
    static const std::variant<LibraryFunctions, std::string> bound =
        []() -> std::variant<LibraryFunctions, std::string> {
        try {
            return LoadLibraryFunctions(L"vivuraz.dll", ConfiguredCallingConvention());
        } catch (const LibraryUnavailable& unavailable) {
            return std::string(unavailable.what());
        }
    }();
    if (const auto* problem = std::get_if<std::string>(&bound)) {
        throw LibraryUnavailable(*problem);
    }
    return std::get<LibraryFunctions>(bound);
}

}  // namespace device
