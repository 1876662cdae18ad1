/* Control interface of the simulated controller behind libvivuraz.so.1, for tests and for
 * vivuraz-sim. C linkage; every function returns a status code of vivuraz.h.
 *
 * The controller keeps its state in a folder: the one set with VivuRAZSim_SetStateFolder, else
 * $VIVURAZ_SIM_DIR, else $XDG_STATE_HOME/vivuraz-sim, else ~/.local/state/vivuraz-sim. The folder
 * is looked up afresh on every call. On first use it holds one attached device with erased
 * EEPROMs (configuration all 0xFF, firmware empty) and a register space of zeros whose firmware
 * version bytes 0x07F0 to 0x07F5 are 01 75 00 0a b2 ff, keyed "1-1", and timing is off.
 *
 * Keys. Each device has a key that stays with it while it is attached, whatever devices come
 * and go before it, as a USB port path does: 1 to 15 letters, digits, '.', '_' or '-', starting
 * with a letter or a digit and not digits alone. A device plugged without a key, or attached by
 * VivuRAZSim_Attach, takes the first free port key of "1-1", "1-2", ... VivuRAZLib_OpenDev
 * reports the keys in the record's library part (vivuraz.h). A reference names the device that
 * the last VivuRAZLib_OpenDev of the process reported at that place, until the next one; once
 * that device is unplugged it answers kVivuRAZErrorNoSuchDevice. (Before the first
 * VivuRAZLib_OpenDev after a Load, references are the devices' places, 1 to the count.)
 *
 * Timing. Off, every call is served at once. On, EEPROM writes and reads take the time of
 * typical serial EEPROMs of their sizes, times a scale (timing.h in the sources, and
 * vivuraz-sim(1), give the figures); meanwhile the state folder is not locked: other devices,
 * other processes and vivuraz-sim go on, and another call on the same device waits for it.
 * A device unplugged during a timed write ends it with kVivuRAZErrorNoSuchDevice and keeps the
 * pages written so far; one unplugged during a timed read ends it with that code as well and
 * the buffer zero-filled.
 */
#ifndef VIVURAZ_VIVURAZ_SIM_H
#define VIVURAZ_VIVURAZ_SIM_H

#include "vivuraz/vivuraz.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The calls a scripted fault can make fail. */
enum VivuRAZSimOperation {
    kVivuRAZSimOpen = 0,     /* VivuRAZLib_OpenDev */
    kVivuRAZSimRegister = 1, /* VivuRAZLib_Q4870_AccessRegister */
    kVivuRAZSimConfig = 2,   /* VivuRAZLib_Q4870_AccessConfigEEPROM */
    kVivuRAZSimFirmware = 3  /* VivuRAZLib_Q4870_AccessFirmwareEEPROM */
};

enum {
    /* `times` of a scripted behaviour that lasts until it is cleared. */
    kVivuRAZSimAlways = -1,
    /* The most devices that can be attached. */
    kVivuRAZSimMaxDevices = 16,
    /* The firmware version bytes in the register space. */
    kVivuRAZSimVersionAddress = 0x07F0,
    kVivuRAZSimVersionLength = 6
};

/* Uses `folder` as the state folder of this process; null goes back to the environment. */
VIVURAZ_API int32_t VivuRAZSim_SetStateFolder(const char* folder);

/* Back to the first-use state: one erased device keyed "1-1", no scripted faults, timing off,
 * journal off and empty, no unplugged boards kept. */
VIVURAZ_API int32_t VivuRAZSim_Reset(void);

/* Attaches `count` devices (0 to kVivuRAZSimMaxDevices). Devices that stay keep their content
 * and keys; new ones start as on first use, with the first free port keys. */
VIVURAZ_API int32_t VivuRAZSim_Attach(int32_t count);

/* Attaches a new device with the key `key` (null: the first free port key), its configuration
 * EEPROM holding the 128 bytes of `table` (null: erased). kVivuRAZErrorArgument when the key is
 * not valid or attached already, or kVivuRAZSimMaxDevices devices are attached. */
VIVURAZ_API int32_t VivuRAZSim_Plug(const char* key, const unsigned char* table);

/* Detaches the device with the key. Its board is kept, as one pulled from its socket keeps its
 * EEPROMs (vivuraz-sim plug KEY --again seats it again). kVivuRAZErrorArgument when no device
 * has the key. */
VIVURAZ_API int32_t VivuRAZSim_Unplug(const char* key);

/* Timing in millionths of the datasheet times: 0 off (as on first use), 1000000 the datasheet,
 * at most 100000000. */
VIVURAZ_API int32_t VivuRAZSim_SetTiming(int32_t millionths);

/* Makes the next `times` calls of `operation` (or all, with kVivuRAZSimAlways) return `code`
 * (nonzero) and change nothing. Only calls whose arguments pass the library's checks count.
 * A failing OpenDev still fills the record. Replaces an earlier fault of the same operation.
 * Such a fault comes before the EEPROM faults below: a call it fails is not counted by them. */
VIVURAZ_API int32_t VivuRAZSim_SetFault(int32_t operation, int32_t code, int32_t times);

/* The EEPROM faults, as a real EEPROM has them, so that a write can be verified by reading it
 * back. Each is for one EEPROM, `operation` kVivuRAZSimConfig or kVivuRAZSimFirmware, and lasts
 * for the next `times` calls it counts (or all, with kVivuRAZSimAlways); it counts only calls of
 * the direction it applies to whose arguments pass the library's checks. Each replaces an
 * earlier fault of its kind for that EEPROM; VivuRAZSim_ClearFaults ends them all. */

/* Writes (direction 1) return 0 but store the byte at `offset` (0 or more) with its lowest bit
 * flipped, as a stuck bit would; an offset at or past the bytes written changes the last one
 * written, and a firmware write of 0 bytes has nothing to change. Reads are not affected. */
VIVURAZ_API int32_t VivuRAZSim_SetCorruptWrite(int32_t operation, int32_t offset, int32_t times);

/* Writes (direction 1) return 0 but store only their first `length` bytes (0 or more; all of
 * them when that is the write's length or more), as a write cut short. The configuration
 * EEPROM keeps its previous bytes from `length` on; the firmware EEPROM holds an image of
 * `length` bytes, so a read reads 0xFF past it. With a corrupt write as well, the byte changed
 * is one of those stored. Reads are not affected. */
VIVURAZ_API int32_t VivuRAZSim_SetShortWrite(int32_t operation, int32_t length, int32_t times);

/* Reads (direction 0) return `code` (nonzero) and fill nothing. Writes are not affected. */
VIVURAZ_API int32_t VivuRAZSim_SetReadbackFault(int32_t operation, int32_t code, int32_t times);

/* Makes the next `times` register reads (or all, with kVivuRAZSimAlways) return 0 and fill
 * nothing; 0 ends it. */
VIVURAZ_API int32_t VivuRAZSim_SetEmptyReads(int32_t times);

/* Ends every scripted fault (EEPROM faults included) and empty read. */
VIVURAZ_API int32_t VivuRAZSim_ClearFaults(void);

/* Sets the six firmware version bytes of the device `device` (a reference, 1 to the count). */
VIVURAZ_API int32_t VivuRAZSim_SetVersion(int32_t device, const unsigned char* bytes);

/* Switches the journal on (nonzero) or off. While on, every call of the six library functions
 * adds one line: the function's name, the arguments that matter as key=value, "-> " and the
 * result, e.g. "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 -> 0". */
VIVURAZ_API int32_t VivuRAZSim_SetJournal(int32_t on);

/* Empties the journal. */
VIVURAZ_API int32_t VivuRAZSim_ClearJournal(void);

/* Copies the journal's text (lines ended by "\n") into `buffer` of `size` bytes, cut to fit and
 * zero-terminated when size is above 0. Returns the text's full length, or a negative status. */
VIVURAZ_API int32_t VivuRAZSim_ReadJournal(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* VIVURAZ_VIVURAZ_SIM_H */
