/*
 * Runs the dialog's register read and write. Each checks its fields in order and stops at the
 * first refusal with an error box, then opens a new device session and makes one access. Field
 * refusals use DialogBox with the error caption, while access failures use ApplicationBox with the
 * status added to the text. Only a successful read yields grid text.
 */
#include "ui/register_procedures.h"

#include "programming/device_session.h"
#include "ui/desktop_messages.h"
#include "ui/register_fields.h"
#include "ui/register_grid.h"

namespace ui {
namespace {

using platform::BoxType;

void ShowError(platform::Prompts& prompts, std::string_view text) {
    prompts.DialogBox(text, messages::kErrorCaption, BoxType::Error);
}

void ShowAccessFailed(platform::Prompts& prompts, programming::Status status) {
    prompts.ApplicationBox(messages::WithStatus(messages::kAccessFailed, status), BoxType::Error);
}

}  // namespace

std::optional<std::string> RunRegisterRead(std::string_view addressText,
                                           std::string_view lengthText,
                                           platform::Prompts& prompts) {
    const auto address = RegisterAddressField(addressText);
    if (!address) {
        ShowError(prompts, messages::kInvalidAddress);
        return std::nullopt;
    }
    // The address is checked first, so when both fields are wrong only the invalid-address box
    // appears.
    const auto length = RegisterLengthField(lengthText);
    if (!length) {
        ShowError(prompts, messages::kInvalidLength);
        return std::nullopt;
    }

    // The session is local, so it ends with this call on every path out.
    programming::DeviceSession session(programming::UnloadPolicy::KeepLoaded);
    if (session.Open() != programming::OpenStatus::Opened) {
        ShowError(prompts, messages::kOpenDevFail);
        return std::nullopt;
    }
    // The whole length is read; the grid shows as many of the bytes as it has cells for.
    const auto read = session.ReadRegisters(*address, *length);
    if (!read.Succeeded()) {
        ShowAccessFailed(prompts, read.status);
        return std::nullopt;
    }
    return RegisterGridText(read.bytes);
}

void RunRegisterWrite(std::string_view addressText, std::string_view valueText,
                      platform::Prompts& prompts) {
    const auto address = RegisterAddressField(addressText);
    if (!address) {
        ShowError(prompts, messages::kInvalidAddress);
        return;
    }
    // The value's refusal shares the read length's text.
    const auto value = RegisterValueField(valueText);
    if (!value) {
        ShowError(prompts, messages::kInvalidLength);
        return;
    }

    programming::DeviceSession session(programming::UnloadPolicy::KeepLoaded);
    if (session.Open() != programming::OpenStatus::Opened) {
        return;
    }
    // Any nonzero status counts as a failed write and is reported together with that status.
    if (const programming::Status status = session.WriteRegister(*address, *value); status != 0) {
        ShowAccessFailed(prompts, status);
    }
}

}  // namespace ui
