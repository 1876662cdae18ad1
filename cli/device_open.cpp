#include "cli/device_open.h"

#include <algorithm>
#include <cctype>

#include "cli/problem_text.h"

namespace cli {
namespace {

constexpr std::size_t kMaxChoiceLength = 15;

bool Digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string DeviceName(int number) {
    return "device " + std::to_string(number);
}

Failure AccessFailure(programming::Status status, const std::string& device,
                      const std::string& what) {
    if (status == device::kStatusNoSuchDevice) {
        return Failure(ExitCode::NoDevice, device +
                                               " is no longer attached: the library could not " +
                                               what + " (status " + std::to_string(status) + ")");
    }
    return Failure(ExitCode::LibraryFailed, device + ": the library refused to " + what +
                                                " (status " + std::to_string(status) + ")");
}

std::string CheckDeviceChoice(const std::string& text) {
    if (Digits(text)) {
        return text.size() <= 6 && std::stoi(text) >= 1
                   ? ""
                   : "a device's place is a number from 1 to 999999";
    }
    const bool key = !text.empty() && text.size() <= kMaxChoiceLength &&
                     std::isalnum(static_cast<unsigned char>(text.front())) != 0 &&
                     std::all_of(text.begin(), text.end(), [](unsigned char c) {
                         return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
                     });
    return key ? ""
               : "a device is named by its place, from 1, or by its key: 1 to 15 letters, "
                 "digits, '.', '_' or '-' (see `morlind-cli devices`)";
}

nlohmann::json DeviceLabel::Members() const {
    return {{"device", place}, {"key", key}};
}

DeviceLabel LabelOf(const programming::DeviceSession& session, std::string name) {
    const device::OpenedDevices& found = session.Found();
    const device::Device& current = session.Current();
    const auto at = std::find_if(found.devices.begin(), found.devices.end(),
                                 [&](const device::Device& d) { return d.Key() == current.Key(); });
    return DeviceLabel{static_cast<int>(at - found.devices.begin()) + 1, current.Key(),
                       std::move(name)};
}

OpenedDevice OpenDevice(const std::string& choice) {
    OpenedDevice opened;
    opened.session =
        std::make_unique<programming::DeviceSession>(programming::UnloadPolicy::UnloadAtEnd);
    const bool byPlace = choice.empty() || Digits(choice);
    const platform::Result<void> done =
        byPlace ? opened.session->OpenNumbered(choice.empty() ? 1 : std::stoi(choice))
                : opened.session->OpenKeyed(choice);
    if (!done) {
        throw FailureOf(done.error());
    }
    opened.label = LabelOf(*opened.session, "device " + (choice.empty() ? "1" : choice));
    return opened;
}

}  // namespace cli
