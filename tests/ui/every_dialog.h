#pragma once

// The program's three dialogs, built and shown side by side, for tests that check something of
// every dialog at once (captions that fit, a first paint without image format plugins).

#include <QTest>
#include <array>

#include "tests/support/scripted_prompts.h"
#include "ui/about_dialog.h"
#include "ui/debug_dialog.h"
#include "ui/main_dialog.h"

namespace testsupport {

struct EveryDialog {
    ScriptedPrompts prompts;
    ui::CMorlindDlg mainDialog{prompts};
    ui::CAboutDlg about;
    ui::CdebugDlg registers{prompts};

    // Creates and shows each dialog, waiting until it is on screen.
    std::array<platform::qt::Dialog*, 3> Shown() {
        const std::array<platform::qt::Dialog*, 3> dialogs{&mainDialog, &about, &registers};
        for (platform::qt::Dialog* dialog : dialogs) {
            dialog->Create();
            dialog->show();
            [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(dialog);
        }
        return dialogs;
    }
};

}  // namespace testsupport
