#pragma once

// The main dialog's "Save and Load" as a procedure on values: the form's texts come in, the
// dialog's table and form state are changed, and every outcome is shown through the person's
// boxes. The download procedures run it as their form commit.

#include "config/config_table.h"
#include "config/form_input.h"
#include "config/form_state.h"
#include "config/refusal.h"
#include "platform/prompts.h"
#include "ui/download_flags.h"

namespace ui {

// What the main dialog's procedures work on: its table, its form state, its three flags and the
// person who answers the boxes.
struct DialogState {
    config::ConfigTable& table;
    config::FormState& form;
    DownloadFlags& flags;
    platform::Prompts& prompts;
};

// A refusal of Load, the commit or the save as its box: the dialog's "Error" box or the
// application's box, with the error icon.
void ShowRefusal(const config::Refusal& refusal, platform::Prompts& prompts);

// Commits `input` into the form state, and the table from it. A refused field shows its box and
// sets commitSucceeded to 0.
// With commitOnly at 1 (a download asked) a passing commit sets commitSucceeded to 1 and ends;
// otherwise it asks for the INI file's name and saves the form there. commitOnly is never
// changed here.
void RunSaveAndLoad(const config::FormInput& input, DialogState state);

}  // namespace ui
