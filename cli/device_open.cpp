#include "cli/device_open.h"

#include "cli/exit_code.h"

namespace cli {

std::string DeviceName(int number) {
    return "device " + std::to_string(number);
}

std::unique_ptr<programming::DeviceSession> OpenDevice(int number) {
    auto session =
        std::make_unique<programming::DeviceSession>(programming::UnloadPolicy::UnloadAtEnd);
    if (session->Open(static_cast<std::size_t>(number - 1)) == programming::OpenStatus::Opened) {
        return session;
    }
    const device::OpenedDevices& found = session->Found();
    if (found.status != 0) {
        throw Failure(ExitCode::NoDevice, "the device library can't open its devices (status " +
                                              std::to_string(found.status) + ")");
    }
    if (found.devices.empty()) {
        throw Failure(ExitCode::NoDevice, "no device is attached");
    }
    throw Failure(ExitCode::NoDevice,
                  DeviceName(number) + " is not attached (" + std::to_string(found.devices.size()) +
                      (found.devices.size() == 1 ? " device" : " devices") + " attached)");
}

}  // namespace cli
