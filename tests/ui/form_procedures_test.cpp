// "Save and Load" as the dialog and the downloads run it: which flags it sets, when it asks for
// a file name and which boxes it shows.

#include "ui/form_procedures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "config/config_table.h"
#include "config/form_input.h"
#include "config/form_state.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ErrorBox;

struct SaveAndLoadTest : testing::Test {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir inDir{dir.path()};
    testsupport::ScriptedPrompts prompts;
    config::ConfigTable table;
    config::FormState form = config::StartupFormState();
    ui::DownloadFlags flags;
    config::FormInput input = config::StartupFormInput();

    void Run() { ui::RunSaveAndLoad(input, {table, form, flags, prompts}); }
};

// Pressed by the user, a passing commit leaves commitSucceeded as it was and asks for a file.
TEST_F(SaveAndLoadTest, PressedByTheUserItKeepsTheFlagAndAsksForTheFile) {
    for (const std::uint8_t before : {0, 1}) {
        flags.commitSucceeded = before;
        prompts.Clear();
        Run();
        EXPECT_EQ(flags.commitSucceeded, before);
        EXPECT_EQ(prompts.fileDialogs.size(), 1u);
        EXPECT_THAT(prompts.Texts(), ElementsAre("You must to name the ini file !"));
        EXPECT_TRUE(config::IsConfigTableSealed(table));
    }
}

// Asked by a download, a passing commit sets commitSucceeded and asks nothing; commitOnly stays
// the caller's to reset.
TEST_F(SaveAndLoadTest, AskedByADownloadItReportsInTheFlagOnly) {
    flags.commitOnly = 1;
    Run();
    EXPECT_EQ(flags.commitSucceeded, 1);
    EXPECT_EQ(flags.commitOnly, 1);
    EXPECT_THAT(prompts.fileDialogs, IsEmpty());
    EXPECT_THAT(prompts.boxes, IsEmpty());
}

TEST_F(SaveAndLoadTest, ARefusedFieldShowsItsBoxAndClearsTheFlagInBothModes) {
    input.vendorId = "";
    for (const std::uint8_t commitOnly : {0, 1}) {
        flags.commitOnly = commitOnly;
        flags.commitSucceeded = 1;
        prompts.Clear();
        Run();
        EXPECT_EQ(flags.commitSucceeded, 0);
        EXPECT_EQ(flags.commitOnly, commitOnly);
        EXPECT_THAT(prompts.boxes,
                    ElementsAre(ErrorBox("Vendor ID is invalid ! (Contain 4 characters)")));
        EXPECT_THAT(prompts.fileDialogs, IsEmpty());
    }
}

}  // namespace
