#include "ui/firmware_version_procedure.h"

#include <cstdio>

#include "ui/desktop_messages.h"

namespace ui {
namespace {

using platform::BoxType;

void QueryFirmwareVersion(platform::Prompts& prompts) {
    programming::DeviceSession session(programming::UnloadPolicy::UnloadAtEnd);
    if (session.Open() != programming::OpenStatus::Opened) {
        prompts.DialogBox(messages::kOpenDevFail, messages::kErrorCaption, BoxType::Error);
        return;
    }
    const auto version = session.ReadFirmwareVersion();
    if (!version.Succeeded()) {
        prompts.ApplicationBox(messages::WithStatus(messages::kAccessFailed, version.status),
                               BoxType::Error);
        return;
    }
    prompts.DialogBox(FormatFirmwareVersion(version.bytes), messages::kInformationCaption,
                      BoxType::Exclamation);
}

}  // namespace

std::string FormatFirmwareVersion(const programming::FirmwareVersion& bytes) {
    char text[3 * programming::kFirmwareVersionLength] = {};
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

void RunShowFwVersion(platform::Prompts& prompts) {
    try {
        QueryFirmwareVersion(prompts);  // the session unloads the library on every way out
    } catch (...) {
        // Nothing is shown for an exception; the library has been unloaded all the same.
    }
}

}  // namespace ui
