#pragma once

// One use of the device library: load it, open a device, make the accesses an operation needs,
// and unload it as the operation's policy says. Every access returns the library's status code
// with what it read; nothing is shown and nothing is decided here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "config/config_table.h"
#include "device/device_library.h"

namespace programming {

using device::Status;
using device::UnloadPolicy;

// The six firmware version bytes live in the register space from this address on.
inline constexpr std::uint16_t kFirmwareVersionAddress = 0x07F0;
inline constexpr std::size_t kFirmwareVersionLength = 6;
using FirmwareVersion = std::array<std::uint8_t, kFirmwareVersionLength>;

enum class OpenStatus {
    Opened,
    // The library reported no device that can be used (a nonzero status, or no device), or
    // there is no device of the asked number.
    NoDevice,
};

// What a read returned: the library's status and, when it is 0, the bytes.
template <typename Bytes>
struct ReadResult {
    Status status = 0;
    Bytes bytes{};

    bool Succeeded() const { return status == 0; }
};

class DeviceSession {
  public:
    // Loads the library (VivuRAZLib_Load, whose result is not looked at).
    explicit DeviceSession(UnloadPolicy policy);

    // Opens the library's devices and picks the one at `index` (0: the first, the one every
    // desktop operation uses).
    OpenStatus Open(std::size_t index = 0);

    // What the last Open found: the library's status and its count of devices.
    const device::OpenedDevices& Found() const { return found; }

    // The accesses below need an open device.
    Status WriteConfig(const config::ConfigTable& table) const;
    Status WriteFirmware(std::span<const std::uint8_t> image) const;
    ReadResult<config::ConfigTable> ReadConfig() const;
    ReadResult<std::vector<std::uint8_t>> ReadFirmware(std::size_t length) const;
    ReadResult<FirmwareVersion> ReadFirmwareVersion() const;
    ReadResult<std::vector<std::uint8_t>> ReadRegisters(std::uint16_t address,
                                                        std::size_t length) const;
    Status WriteRegister(std::uint16_t address, std::uint8_t value) const;

  private:
    const device::Device& Opened() const;

    device::LibrarySession library;
    device::OpenedDevices found;
    std::optional<device::Device> device;
};

}  // namespace programming
