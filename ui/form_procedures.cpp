/*
 * Runs Save and Load on the dialog's state and shows each refusal in the box that its caption
 * picks.
 */
#include "ui/form_procedures.h"

#include <utility>

#include "config/form_commit.h"
#include "config/ini_writer.h"

namespace ui {

void ShowRefusal(const config::Refusal& refusal, platform::Prompts& prompts) {
    if (refusal.caption == config::RefusalCaption::Application) {
        prompts.ApplicationBox(refusal.message, platform::BoxType::Error);
    } else {
        prompts.DialogBox(refusal.message, config::kErrorCaption, platform::BoxType::Error);
    }
}

void RunSaveAndLoad(const config::FormInput& input, DialogState state) {
    // The form state and the table take the commit's result before the refusal is checked, so even
    // a refused commit leaves them as the commit returned them; DialogState holds references, so
    // the dialog itself sees these changes.
    config::FormCommit commit = config::CommitForm(input, state.form);
    state.form = std::move(commit.configuration);
    state.table = commit.table;
    if (commit.refusal) {
        state.flags.commitSucceeded = 0;
        ShowRefusal(*commit.refusal, state.prompts);
        return;
    }
    if (state.flags.commitOnly == 1) {
        state.flags.commitSucceeded = 1;  // the download that asked goes on with the table
        return;
    }
    const std::optional<std::string> chosen = state.prompts.AskSaveFileName(config::kIniFileFilter);
    if (const auto refusal = config::SaveIniFile(chosen, input)) {
        ShowRefusal(*refusal, state.prompts);
    }
}

}  // namespace ui
