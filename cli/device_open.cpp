#include "cli/device_open.h"

#include "cli/problem_text.h"

namespace cli {

std::string DeviceName(int number) {
    return "device " + std::to_string(number);
}

Failure AccessFailure(programming::Status status, int device, const std::string& what) {
    if (status == device::kStatusNoSuchDevice) {
        return Failure(ExitCode::NoDevice, DeviceName(device) +
                                               " is no longer attached: the library could not " +
                                               what + " (status " + std::to_string(status) + ")");
    }
    return Failure(ExitCode::LibraryFailed, DeviceName(device) + ": the library refused to " +
                                                what + " (status " + std::to_string(status) + ")");
}

std::unique_ptr<programming::DeviceSession> OpenDevice(int number) {
    auto session =
        std::make_unique<programming::DeviceSession>(programming::UnloadPolicy::UnloadAtEnd);
    if (const platform::Result<void> opened = session->OpenNumbered(number); !opened) {
        throw FailureOf(opened.error());
    }
    return session;
}

}  // namespace cli
