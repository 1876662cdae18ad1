// "Show FW Version" against the real device library: the box for each outcome and the calls of
// each press, the library unloaded every time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scripted_prompts.h"
#include "tests/vivuraz/sim_fixture.h"
#include "ui/firmware_version_procedure.h"
#include "vivuraz/vivuraz_sim.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::AppErrorBox;
using testsupport::ErrorBox;
using testsupport::ExclamationBox;
using testsupport::ShownBox;

using simtest::kLoad;
using simtest::kUnload;

// Expected journal line for the version read: six bytes from register address 0x07F0 of device 1,
// with the call's result appended, so VersionRead(-1) ends in "-> -1".
std::string VersionRead(int result) {
    return "VivuRAZLib_Q4870_AccessRegister device=1 direction=0 address=0x07F0 length=6 -> " +
           std::to_string(result);
}

class FirmwareVersionTest : public simtest::SimTest {
  protected:
    // Journaling is on before any test body, so the two-press and throwing tests record their
    // calls without arranging anything.
    FirmwareVersionTest() { VivuRAZSim_SetJournal(1); }
    testsupport::ScriptedPrompts prompts;
};

struct VersionCase {
    std::string name;
    std::function<void()> arrange;
    ShownBox box;
    std::vector<std::string> journal;
};

TEST_F(FirmwareVersionTest, OneBoxPerOutcomeAndAlwaysUnloaded) {
    // Each byte is shown as two lower-case hex digits with a space between, so 0xAB reads "ab" and
    // 0x7F reads "7f".
    const unsigned char version[] = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x7F};
    const std::string& open = simtest::kOpen;
    // When the open fails, the journal has no version read but still ends with the unload. A
    // failed read shows its code signed, so -1 appears as "(-1)".
    const std::vector<VersionCase> cases = {
        {"version shown in lower case",
         [&] { VivuRAZSim_SetVersion(1, version); },
         ExclamationBox("01 ab 00 ff 10 7f"),
         {kLoad, open, VersionRead(0), kUnload}},
        {"read filling nothing",
         [] { VivuRAZSim_SetEmptyReads(1); },
         ExclamationBox("00 00 00 00 00 00"),
         {kLoad, open, VersionRead(0), kUnload}},
        {"failed read, code shown signed",
         [] { VivuRAZSim_SetFault(kVivuRAZSimRegister, -1, 1); },
         AppErrorBox("Access Device is Failed ! (-1)"),
         {kLoad, open, VersionRead(-1), kUnload}},
        {"no device attached",
         [] { VivuRAZSim_Attach(0); },
         ErrorBox("OpenDev Fail"),
         {kLoad, "VivuRAZLib_OpenDev count=0 device=0 -> 0", kUnload}},
        {"open failing with a device",
         [] { VivuRAZSim_SetFault(kVivuRAZSimOpen, 3, 1); },
         ErrorBox("OpenDev Fail"),
         {kLoad, "VivuRAZLib_OpenDev count=1 device=1 -> 3", kUnload}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset simulator with journaling switched on again before its own
        // arrange step, so no fault, attachment or version carries over from the case before.
        VivuRAZSim_Reset();
        VivuRAZSim_SetJournal(1);
        c.arrange();
        prompts.Clear();
        ui::RunShowFwVersion(prompts);
        // Exactly one box per press, whatever the outcome.
        EXPECT_THAT(prompts.boxes, ElementsAre(c.box));
        EXPECT_THAT(simtest::JournalLines(), ElementsAreArray(c.journal));
    }
}

// No reset between the presses: each press loads and unloads the library on its own, and both read
// the simulator's default version.
TEST_F(FirmwareVersionTest, TwoPressesMakeTwoFullSequences) {
    ui::RunShowFwVersion(prompts);
    ui::RunShowFwVersion(prompts);
    const std::string& open = simtest::kOpen;
    EXPECT_THAT(simtest::JournalLines(), ElementsAre(kLoad, open, VersionRead(0), kUnload, kLoad,
                                                     open, VersionRead(0), kUnload));
    EXPECT_THAT(prompts.Texts(), ElementsAre("01 75 00 0a b2 ff", "01 75 00 0a b2 ff"));
}

// An exception from the box (the window functions report exhausted memory that way) leaves
// the handler silently, after the library was unloaded.
class ThrowingPrompts : public testsupport::ScriptedPrompts {
  public:
    void DialogBox(std::string_view, std::string_view, platform::BoxType) override {
        throw std::bad_alloc();
    }
};

// The box throws on its only call; the press must swallow the exception, and the journal's last
// line must still be the unload.
TEST_F(FirmwareVersionTest, AnExceptionIsDroppedAfterUnloading) {
    ThrowingPrompts throwing;
    EXPECT_NO_THROW(ui::RunShowFwVersion(throwing));
    EXPECT_EQ(simtest::JournalLines().back(), kUnload);
}

}  // namespace
