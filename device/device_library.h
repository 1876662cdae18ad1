#pragma once

// The binding to the device library (vivuraz.h). A LibrarySession loads the library for one
// operation and unloads it at its end as the operation's policy says; it hands out a Device only
// when the library reports one that can be used, so no access is made without it. The access
// calls return the library's status code (0 success).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DeviceList;

namespace device {

inline constexpr std::size_t kConfigEEPROMSize = 128;

// The library's status code: 0 success, anything else the library's reason.
using Status = std::int32_t;
using DeviceReference = std::int32_t;

// The library's status for a device that is not attached (any more).
inline constexpr Status kStatusNoSuchDevice = -2;

// An opened device: a reference from the record that VivuRAZLib_OpenDev filled, and its key.
class Device {
  public:
    DeviceReference Reference() const { return reference; }

    // The name the device keeps while it is attached, as the library reports it in the record's
    // library part (a USB port path, a chip's id); for a library that reports none, the device's
    // place in the record, "1" on. Keys are 1 to 15 letters, digits, '.', '_' or '-', so they
    // can name a file, a JSON value or a terminal line as they are.
    const std::string& Key() const { return key; }

    // Zero-fills `buffer`, then reads buffer.size() registers from `address` on into it.
    Status ReadRegisters(std::uint16_t address, std::span<std::uint8_t> buffer) const;
    // The same into `buffer` as it stands: what the library leaves alone keeps its value.
    Status ReadRegistersOver(std::uint16_t address, std::span<std::uint8_t> buffer) const;

    // Writes one register: the value travels in the length argument, with no buffer.
    Status WriteRegister(std::uint16_t address, std::uint8_t value) const;

    Status WriteConfigEEPROM(std::span<const std::uint8_t, kConfigEEPROMSize> table) const;
    // Reads the configuration EEPROM (direction 0) into `table`, zero-filled first.
    Status ReadConfigEEPROM(std::span<std::uint8_t, kConfigEEPROMSize> table) const;

    // Writes the whole firmware image; its size is the length sent.
    Status WriteFirmwareEEPROM(std::span<const std::uint8_t> image) const;
    // Reads the first buffer.size() bytes of the firmware EEPROM, zero-filled first.
    Status ReadFirmwareEEPROM(std::span<std::uint8_t> buffer) const;

  private:
    friend std::vector<Device> DevicesInRecord(const DeviceList& list);
    Device(DeviceReference reference, std::string key)
        : reference(reference), key(std::move(key)) {}

    DeviceReference reference;
    std::string key;
};

// The devices a record filled by VivuRAZLib_OpenDev lists: the first, then the further ones of
// its library part, each with its key. Keys are taken from the library part only when it
// carries the tag "keys" and a valid key, different from the others, for every device;
// otherwise every device is keyed by its place.
std::vector<Device> DevicesInRecord(const DeviceList& list);

enum class UnloadPolicy {
    // Unload when the session ends, also when an exception ends it (Show FW Version, downloads).
    UnloadAtEnd,
    // Never unload: the library stays loaded after the session (READ and WRITE of the register
    // dialog).
    KeepLoaded,
};

// What VivuRAZLib_OpenDev reported.
struct OpenedDevices {
    Status status = 0;
    std::int32_t count = 0;
    // The first device, then those the record's library part lists after it (this project's
    // library lists every further device there; another library may list none). Empty when no
    // device can be used: a nonzero status or a count of 0 or below.
    std::vector<Device> devices;

    // The device with the key; nothing when none has it.
    std::optional<Device> Find(std::string_view key) const;
};

class LibrarySession {
  public:
    // Calls VivuRAZLib_Load; its result is not looked at. Throws LibraryUnavailable
    // (library_functions.h) when the device library can't be loaded or lacks a function, which
    // happens only where it is loaded at run time (Windows).
    explicit LibrarySession(UnloadPolicy policy);
    // Calls VivuRAZLib_Unload under UnloadPolicy::UnloadAtEnd.
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // Calls VivuRAZLib_OpenDev.
    OpenedDevices OpenDevices();

    // Calls VivuRAZLib_OpenDev. The first device found, when the call returns 0 and the count is
    // above 0; nothing otherwise.
    std::optional<Device> OpenFirstDevice();

  private:
    UnloadPolicy policy;
};

}  // namespace device
