#include "programming/device_session.h"

#include <cassert>

namespace programming {

DeviceSession::DeviceSession(UnloadPolicy policy) : library(policy) {}

OpenStatus DeviceSession::Open(std::size_t index) {
    found = library.OpenDevices();
    device.reset();
    if (index >= found.devices.size()) {
        return OpenStatus::NoDevice;
    }
    device = found.devices[index];
    return OpenStatus::Opened;
}

const device::Device& DeviceSession::Opened() const {
    assert(device && "an access needs an open device");
    return *device;
}

Status DeviceSession::WriteConfig(const config::ConfigTable& table) const {
    return Opened().WriteConfigEEPROM(table.bytes);
}

Status DeviceSession::WriteFirmware(std::span<const std::uint8_t> image) const {
    return Opened().WriteFirmwareEEPROM(image);
}

ReadResult<config::ConfigTable> DeviceSession::ReadConfig() const {
    ReadResult<config::ConfigTable> result;
    result.status = Opened().ReadConfigEEPROM(result.bytes.bytes);
    return result;
}

ReadResult<std::vector<std::uint8_t>> DeviceSession::ReadFirmware(std::size_t length) const {
    ReadResult<std::vector<std::uint8_t>> result;
    result.bytes.resize(length);
    result.status = Opened().ReadFirmwareEEPROM(result.bytes);
    return result;
}

ReadResult<FirmwareVersion> DeviceSession::ReadFirmwareVersion() const {
    ReadResult<FirmwareVersion> result;
    result.status = Opened().ReadRegisters(kFirmwareVersionAddress, result.bytes);
    return result;
}

ReadResult<std::vector<std::uint8_t>> DeviceSession::ReadRegisters(std::uint16_t address,
                                                                   std::size_t length) const {
    ReadResult<std::vector<std::uint8_t>> result;
    result.bytes.resize(length);
    result.status = Opened().ReadRegisters(address, result.bytes);
    return result;
}

Status DeviceSession::WriteRegister(std::uint16_t address, std::uint8_t value) const {
    return Opened().WriteRegister(address, value);
}

}  // namespace programming
