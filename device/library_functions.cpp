// Linux: the device library is linked (libvivuraz.so.1 by its soname); the functions are its own.

#include "device/library_functions.h"

#include "vivuraz/vivuraz.h"

namespace device {

const LibraryFunctions& Library() {
    static const LibraryFunctions linked{
        VivuRAZLib_Load,
        VivuRAZLib_OpenDev,
        VivuRAZLib_Q4870_AccessRegister,
        VivuRAZLib_Q4870_AccessConfigEEPROM,
        VivuRAZLib_Q4870_AccessFirmwareEEPROM,
        VivuRAZLib_Unload,
    };
    return linked;
}

}  // namespace device
