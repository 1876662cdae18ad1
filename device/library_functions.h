#pragma once

// The six functions of the device library as the binding calls them. On Linux they are those of
// the linked library (libvivuraz.so.1, found by its soname); on Windows they are looked up in
// vivuraz.dll, loaded at run time from the program's own folder or the system folder only
// (library_functions_windows.cpp).

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

struct DeviceList;

namespace device {

// The device library can't be used: it can't be loaded, or lacks one of the six functions.
// The message names the file and the function.
class LibraryUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LibraryFunctions {
    std::function<std::int32_t()> load;
    std::function<std::int32_t(DeviceList*)> openDev;
    std::function<std::int32_t(std::int32_t, std::int32_t, std::int32_t, unsigned char*,
                               std::int32_t)>
        accessRegister;
    std::function<std::int32_t(std::int32_t, std::int32_t, unsigned char*, std::int32_t)>
        accessConfigEEPROM;
    std::function<std::int32_t(std::int32_t, std::int32_t, unsigned char*, std::int32_t)>
        accessFirmwareEEPROM;
    std::function<std::int32_t()> unload;
};

// The device library's functions, bound at the first call; throws LibraryUnavailable (again at
// every call) when they can't be.
const LibraryFunctions& Library();

#ifdef _WIN32
// How a 32-bit DLL's functions take their arguments and clean up the stack; a 64-bit Windows
// has one convention only, and both names mean it.
enum class CallingConvention { Cdecl, Stdcall };

// The convention this build was configured for (MORLIND_VIVURAZ_CALLING_CONVENTION; cdecl,
// that of the simulated vivuraz.dll, by default).
CallingConvention ConfiguredCallingConvention();

// Loads the DLL `name` (a bare file name) from the program's own folder or the system folder,
// never the current folder nor PATH, and binds each function by its plain name or its
// decorated one (_VivuRAZLib_OpenDev@4, VivuRAZLib_OpenDev@4). The DLL stays loaded.
LibraryFunctions LoadLibraryFunctions(const std::wstring& name, CallingConvention convention);
#endif

}  // namespace device
