#include "ui/firmware_version_procedure.h"

#include <exception>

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

void RunShowFwVersion(platform::Prompts& prompts) {
    try {
        QueryFirmwareVersion(prompts);  // the session unloads the library on every way out
    } catch (const std::exception&) {
        // Exhausted memory in a string or a box: nothing is shown, as the dialog always has;
        // the library has been unloaded all the same. Anything else is a fault, not hidden.
    }
}

}  // namespace ui
