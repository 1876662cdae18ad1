#include "cli/device_open.h"

#include "cli/problem_text.h"

namespace cli {

std::string DeviceName(int number) {
    return "device " + std::to_string(number);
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
