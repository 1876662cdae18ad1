#include "ui/download_procedures.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "image/rom_image.h"
#include "programming/device_access.h"
#include "programming/download.h"
#include "programming/firmware_preparation.h"
#include "ui/desktop_messages.h"

namespace ui {
namespace {

using platform::BoxType;

// Runs the form commit in its validate-only mode; true when every field passed. commitOnly
// stays set until the procedure ends.
bool CommitForm(const config::FormInput& input, DialogState state) {
    state.flags.commitOnly = 1;
    RunSaveAndLoad(input, state);
    return state.flags.commitSucceeded == 1;
}

void ShowError(DialogState state, std::string_view text) {
    state.prompts.DialogBox(text, messages::kErrorCaption, BoxType::Error);
}

// The texts of one EEPROM write's outcome.
struct WriteTexts {
    std::string_view success;
    std::string_view failed;        // the write returned a code
    std::string_view verifyFailed;  // the bytes read back differ
};

void ShowResult(DialogState state, const programming::WriteOutcome& outcome,
                const WriteTexts& texts) {
    if (outcome.status != 0) {
        state.prompts.ApplicationBox(messages::WithStatus(texts.failed, outcome.status),
                                     BoxType::Error);
    } else if (outcome.verification == programming::Verification::Differs) {
        state.prompts.ApplicationBox(
            messages::WithNumber(texts.verifyFailed, static_cast<long long>(outcome.firstMismatch)),
            BoxType::Error);
    } else {
        // Verified, or a library that can't read back: such a library never could verify, and
        // the boxes stay as they always were.
        state.prompts.DialogBox(texts.success, messages::kInformationCaption, BoxType::Information);
    }
}

// The firmware image to send, or nothing after the box that says why there is none.
std::optional<std::vector<std::uint8_t>> PrepareFirmware(const std::string& binFileText,
                                                         DialogState state) {
    programming::FirmwarePreparation prepared = programming::PrepareFirmwareImage(binFileText);
    state.flags.firmwareImageBuilt = prepared.imageBuilt ? 1 : 0;
    if (!prepared.image) {
        ShowError(state, messages::ErrorBoxText(prepared.image.error()));
        return std::nullopt;
    }
    return std::move(*prepared.image);
}

// Load, open the first device, write the table and, when there is one, the firmware image
// whatever the table write returned, unload. The session unloads also when an exception ends
// the section.
void RunDeviceSection(DialogState state, std::string_view configurationSuccessText,
                      const std::vector<std::uint8_t>* firmwareImage,
                      programming::WriteCheck check) {
    // Another program writing the same board would interleave its writes with these: the
    // first device is opened under its lock, held to the end of the section.
    const auto device = programming::OpenLockedDevice("", {});
    if (!device) {
        ShowError(state, device.error().kind == platform::ProblemKind::NoDevice
                             ? std::string_view(messages::kDeviceNotFound)
                             : std::string_view(device.error().detail));
        return;
    }
    const programming::DeviceSession& session = *device->session;
    const WriteTexts configTexts{configurationSuccessText, messages::kConfigurationFailed,
                                 messages::kConfigurationVerifyFailed};
    const WriteTexts firmwareTexts{messages::kFinishFirmware, messages::kFirmwareFailed,
                                   messages::kFirmwareVerifyFailed};
    const std::span<const std::uint8_t> image = firmwareImage != nullptr
                                                    ? std::span<const std::uint8_t>(*firmwareImage)
                                                    : std::span<const std::uint8_t>();
    // Each step's box comes up before the next step writes, as the person sees it happen.
    for (const programming::DownloadStep& step :
         programming::PlanDownload(&state.table, image, firmwareImage != nullptr)) {
        const programming::StepReport report = programming::RunStep(session, step, check);
        ShowResult(state, report.outcome,
                   report.eeprom == programming::Eeprom::Config ? configTexts : firmwareTexts);
    }
}

void UpdateConfiguration(const config::FormInput& input, DialogState state,
                         programming::WriteCheck check) {
    if (!CommitForm(input, state)) {
        ShowError(state, messages::kCantLoadConfiguration);
        return;
    }
    RunDeviceSection(state, messages::kFinishConfiguration, nullptr, check);
}

void UpdateFirmware(const std::string& binFileText, DialogState state,
                    programming::WriteCheck check) {
    const auto firmwareImage = PrepareFirmware(binFileText, state);
    if (!firmwareImage) {
        return;
    }
    // The ROM file of an unconfigured device carries the erased table, whatever the dialog's.
    image::WriteRomImage(*firmwareImage, image::kUnConfigRomName, state.table.bytes);
    config::EraseConfigTable(state.table);  // the device becomes unconfigured
    RunDeviceSection(state, messages::kFinishConfigurationTable, &*firmwareImage, check);
}

void UpdateConfigurationFirmware(const config::FormInput& input, const std::string& binFileText,
                                 DialogState state, programming::WriteCheck check) {
    if (!CommitForm(input, state)) {
        ShowError(state, messages::kCantLoadConfiguration);
        return;
    }
    const auto firmwareImage = PrepareFirmware(binFileText, state);
    if (!firmwareImage) {
        return;
    }
    // The table just committed: the form can't have changed since, so committing it again for
    // the ROM file would give the same bytes.
    image::WriteRomImage(*firmwareImage, image::kConfigRomName, state.table.bytes);
    RunDeviceSection(state, messages::kFinishConfigurationTable, &*firmwareImage, check);
}

// Runs a procedure to its end. An exception of the standard library (exhausted memory in a
// string or a box) ends it without a box, as the dialog always has; the library session and the
// image buffer have been released on the way out. Anything else is a fault and is not hidden.
template <typename Procedure>
void RunGuarded(Procedure procedure) {
    try {
        procedure();
    } catch (const std::exception&) {
        // The procedure ends as after any other failure, with its flags reset.
    }
}

}  // namespace

void RunUpdateConfiguration(const config::FormInput& input, DialogState state,
                            programming::WriteCheck check) {
    RunGuarded([&] { UpdateConfiguration(input, state, check); });
    state.flags.commitOnly = 0;
    state.flags.commitSucceeded = 0;
}

void RunUpdateFirmware(const std::string& binFileText, DialogState state,
                       programming::WriteCheck check) {
    RunGuarded([&] { UpdateFirmware(binFileText, state, check); });
    state.flags.firmwareImageBuilt = 0;
}

void RunUpdateConfigurationFirmware(const config::FormInput& input, const std::string& binFileText,
                                    DialogState state, programming::WriteCheck check) {
    RunGuarded([&] { UpdateConfigurationFirmware(input, binFileText, state, check); });
    state.flags.commitOnly = 0;
    state.flags.commitSucceeded = 0;
    state.flags.firmwareImageBuilt = 0;
}

}  // namespace ui
