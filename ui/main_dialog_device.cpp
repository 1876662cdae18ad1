// The buttons that reach the device: the three downloads, the firmware version query and the
// register debug dialog. The procedures get the form's texts and the firmware path as values,
// and the dialog's table and form state to work on.

#include <QFile>

#include "platform/qt/busy_cursor.h"
#include "platform/qt/qt_prompts.h"
#include "ui/debug_dialog.h"
#include "ui/download_procedures.h"
#include "ui/firmware_version_procedure.h"
#include "ui/main_dialog.h"

namespace ui {

DialogState CMorlindDlg::State() {
    return DialogState{table, form, flags, prompts};
}

std::string CMorlindDlg::BinFilePath() const {
    return QFile::encodeName(binPathBox.Text()).toStdString();
}

// A download writes for seconds without taking input: the wait cursor shows it, lifted for each
// box the procedure shows.
void CMorlindDlg::OnUpdateConfigurationFirmware() {
    const platform::qt::BusyCursor busy;
    RunUpdateConfigurationFirmware(ReadFormInput(), BinFilePath(), State());
}

void CMorlindDlg::OnUpdateFirmware() {
    const platform::qt::BusyCursor busy;
    RunUpdateFirmware(BinFilePath(), State());
}

void CMorlindDlg::OnUpdateConfiguration() {
    const platform::qt::BusyCursor busy;
    RunUpdateConfiguration(ReadFormInput(), State());
}

void CMorlindDlg::OnShowFwVersion() {
    RunShowFwVersion(prompts);
}

void CMorlindDlg::OnDebug() {
    // Real boxes of the register dialog belong to it, so that they come up over it; boxes that
    // are not real (a test's) go where the main dialog's go.
    platform::qt::QtPrompts ownBoxes;
    const bool realBoxes = dynamic_cast<platform::qt::QtPrompts*>(&prompts) != nullptr;
    CdebugDlg dialog(realBoxes ? ownBoxes : prompts);
    ownBoxes.SetOwner(&dialog);
    dialog.DoModal();
}

}  // namespace ui
