/* A stand-in for a maker's 32-bit DLL: the six functions in the stdcall convention, exported by
 * their decorated names as Microsoft's tools write them (_VivuRAZLib_Load@0, ...), one device
 * (reference 7) whose configuration and firmware EEPROMs live in memory. Built with
 * LEAVE_OUT_UNLOAD it lacks VivuRAZLib_Unload. */

#include <stdint.h>
#include <string.h>

#include "vivuraz/vivuraz.h"

/* The symbol is the export's name with the target's label prefix ("_" on 32-bit), which the
 * linker takes off again. */
#define STRINGIFY_(x) #x
#define STRINGIFY(x) STRINGIFY_(x)
#define EXPORTED_AS(name) __asm__(STRINGIFY(__USER_LABEL_PREFIX__) name)
/* No dllexport: the linker exports every global symbol of a DLL that marks none, by its
 * symbol name, which a dllexport would decorate once more on 32-bit. */
#define EXPORT int32_t __stdcall

enum { kReference = 7, kFirmwareCapacity = 65539 };

static unsigned char config[128];
static unsigned char firmware[kFirmwareCapacity];
static int32_t firmwareLength;

EXPORT StandInLoad(void) EXPORTED_AS("_VivuRAZLib_Load@0");
EXPORT StandInOpenDev(DeviceList* list) EXPORTED_AS("_VivuRAZLib_OpenDev@4");
EXPORT StandInRegister(int32_t device, int32_t direction, int32_t address, unsigned char* buffer,
                       int32_t length) EXPORTED_AS("_VivuRAZLib_Q4870_AccessRegister@20");
EXPORT StandInConfig(int32_t device, int32_t direction, unsigned char* buffer, int32_t length)
    EXPORTED_AS("_VivuRAZLib_Q4870_AccessConfigEEPROM@16");
EXPORT StandInFirmware(int32_t device, int32_t direction, unsigned char* buffer, int32_t length)
    EXPORTED_AS("_VivuRAZLib_Q4870_AccessFirmwareEEPROM@16");

EXPORT StandInLoad(void) {
    return 0;
}

EXPORT StandInOpenDev(DeviceList* list) {
    memset(list, 0, sizeof *list);
    list->count = 1;
    list->device = kReference;
    return 0;
}

/* Registers read as their address's low byte; a write is taken and forgotten. */
EXPORT StandInRegister(int32_t device, int32_t direction, int32_t address, unsigned char* buffer,
                       int32_t length) {
    if (device != kReference) {
        return kVivuRAZErrorNoSuchDevice;
    }
    if (direction == 0) {
        for (int32_t i = 0; i < length; ++i) {
            buffer[i] = (unsigned char)(address + i);
        }
    }
    return 0;
}

EXPORT StandInConfig(int32_t device, int32_t direction, unsigned char* buffer, int32_t length) {
    if (device != kReference) {
        return kVivuRAZErrorNoSuchDevice;
    }
    if (length != (int32_t)sizeof config) {
        return kVivuRAZErrorLength;
    }
    if (direction == 1) {
        memcpy(config, buffer, sizeof config);
    } else {
        memcpy(buffer, config, sizeof config);
    }
    return 0;
}

EXPORT StandInFirmware(int32_t device, int32_t direction, unsigned char* buffer, int32_t length) {
    if (device != kReference) {
        return kVivuRAZErrorNoSuchDevice;
    }
    if (length < 0 || length > kFirmwareCapacity) {
        return kVivuRAZErrorLength;
    }
    if (direction == 1) {
        memcpy(firmware, buffer, (size_t)length);
        firmwareLength = length;
    } else {
        memset(buffer, 0xFF, (size_t)length);
        memcpy(buffer, firmware, (size_t)(length < firmwareLength ? length : firmwareLength));
    }
    return 0;
}

#ifndef LEAVE_OUT_UNLOAD
EXPORT StandInUnload(void) EXPORTED_AS("_VivuRAZLib_Unload@0");
EXPORT StandInUnload(void) {
    return 0;
}
#endif
