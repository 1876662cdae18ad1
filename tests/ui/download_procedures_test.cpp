// The three download procedures end to end: the boxes in order, the calls made (journal), what
// the simulated EEPROMs hold afterwards, the working files left behind and the flags reset.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "config/form_commit.h"
#include "platform/device_lock.h"
#include "tests/ui/download_test_fixture.h"
#include "ui/form_procedures.h"
#include "vivuraz/vivuraz_sim.h"

namespace downloadtest {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::AppErrorBox;
using testsupport::ErrorBox;
using testsupport::InformationBox;
using testsupport::ShownBox;

using simtest::kLoad;
using simtest::kOpen;
using simtest::kUnload;

// Expected journal line for a 128-byte write (direction=1) to device 1's config EEPROM; the text
// must match the simulator's journal character for character.
std::string ConfigWrite(int result) {
    return "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=1 length=128 -> " +
           std::to_string(result);
}

// The read-back (direction=0) that follows each successful config write.
std::string ConfigRead(int result) {
    return "VivuRAZLib_Q4870_AccessConfigEEPROM device=1 direction=0 length=128 -> " +
           std::to_string(result);
}

// The firmware length follows the image; the image built from "abc" gives length=7.
std::string FirmwareRead(std::size_t length, int result) {
    return "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=0 length=" +
           std::to_string(length) + " -> " + std::to_string(result);
}

std::string FirmwareWrite(std::size_t length, int result) {
    return "VivuRAZLib_Q4870_AccessFirmwareEEPROM device=1 direction=1 length=" +
           std::to_string(length) + " -> " + std::to_string(result);
}

// Boxes of the two procedures that also send firmware; Update Configuration alone shows "Finish
// Downloading Configuration !" instead.
const ShownBox kTableDone = InformationBox("Finish Downloading Configuration Table !");
const ShownBox kFirmwareDone = InformationBox("Finish Downloading Firmware !");

class DownloadProceduresTest : public DownloadTest {
  protected:
    // Each procedure, whether it succeeds or fails, leaves all three flags at zero; checked after
    // every press.
    void ExpectFlagsReset() const {
        EXPECT_EQ(flags.commitOnly, 0);
        EXPECT_EQ(flags.commitSucceeded, 0);
        EXPECT_EQ(flags.firmwareImageBuilt, 0);
    }
};

// Predicts the combined working files, which hold the 128-byte table followed by the image.
Bytes Join(const Bytes& front, const Bytes& back) {
    Bytes joined = front;
    joined.insert(joined.end(), back.begin(), back.end());
    return joined;
}

TEST_F(DownloadProceduresTest, UpdateConfigurationSendsTheCommittedSealedTable) {
    Press(Button::Configuration);
    // One box, and each write is followed by a read-back of the same 128 bytes before the unload.
    EXPECT_THAT(prompts.boxes, ElementsAre(InformationBox("Finish Downloading Configuration !")));
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(kLoad, kOpen, ConfigWrite(0), ConfigRead(0), kUnload));
    const auto committed = CommittedTable();
    ASSERT_TRUE(config::IsConfigTableSealed(committed));
    // The procedure's own table equals what CommittedTable builds, so it commits the form the same
    // way.
    EXPECT_EQ(table, committed);
    EXPECT_THAT(ConfigEEPROM(1), ElementsAreArray(committed.bytes));
    EXPECT_THAT(WorkingFiles(), IsEmpty());  // no INI file, no image
    ExpectFlagsReset();
}

TEST_F(DownloadProceduresTest, UpdateConfigurationFirmwareSendsTableThenImage) {
    GiveRawFile(kRawAbc);
    Press(Button::ConfigurationFirmware);
    EXPECT_THAT(prompts.boxes, ElementsAre(kTableDone, kFirmwareDone));
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(kLoad, kOpen, ConfigWrite(0), ConfigRead(0), FirmwareWrite(7, 0),
                            FirmwareRead(7, 0), kUnload));
    const auto committedTable = CommittedTable();
    // Copied into Bytes so it can be compared with the EEPROM contents and joined with the image.
    const Bytes committed(committedTable.bytes.begin(), committedTable.bytes.end());
    EXPECT_EQ(ConfigEEPROM(1), committed);
    EXPECT_EQ(FirmwareEEPROM(1, 7), kImageAbc);
    // Sorted names: the combined file, the built image, and the raw file that was given.
    EXPECT_THAT(WorkingFiles(), ElementsAre("Config_Rom.bin", "TempBinData.bin", "firmware.bin"));
    EXPECT_EQ(testsupport::ReadBytes(work / "TempBinData.bin"), kImageAbc);
    // 128 table bytes followed by the 7-byte image, 135 bytes in all.
    EXPECT_EQ(testsupport::ReadBytes(work / "Config_Rom.bin"), Join(committed, kImageAbc));
    ExpectFlagsReset();
}

TEST_F(DownloadProceduresTest, UpdateFirmwareErasesTheConfigurationAndIgnoresTheForm) {
    input.vendorId = "12G4";  // refused by a commit; this procedure never commits
    GiveRawFile(kRawAbc);
    Press(Button::Firmware);
    EXPECT_THAT(prompts.boxes, ElementsAre(kTableDone, kFirmwareDone));
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(kLoad, kOpen, ConfigWrite(0), ConfigRead(0), FirmwareWrite(7, 0),
                            FirmwareRead(7, 0), kUnload));
    // The erased table is 128 bytes of 0xFF; this procedure sets its table to that instead of
    // committing the form.
    const Bytes erased(128, 0xFF);
    EXPECT_THAT(table.bytes, Each(0xFF));
    EXPECT_EQ(ConfigEEPROM(1), erased);
    EXPECT_EQ(FirmwareEEPROM(1, 7), kImageAbc);
    // Here the combined file is named UnConfig_Rom.bin rather than Config_Rom.bin.
    EXPECT_THAT(WorkingFiles(), ElementsAre("TempBinData.bin", "UnConfig_Rom.bin", "firmware.bin"));
    EXPECT_EQ(testsupport::ReadBytes(work / "UnConfig_Rom.bin"), Join(erased, kImageAbc));
    EXPECT_EQ(flags.firmwareImageBuilt, 0);
}

// A configuration that an earlier download put on the device, to see what a later one changes.
void ConfigureDevice(const Bytes& table) {
    // Copied because the library call takes a writable pointer.
    Bytes bytes = table;
    VivuRAZLib_Load();
    // Same arguments as in ConfigWrite: device 1, direction 1, 128 bytes.
    VivuRAZLib_Q4870_AccessConfigEEPROM(1, 1, bytes.data(), 128);
    VivuRAZLib_Unload();
    // Clears the journal so these setup calls are not part of what the test checks later.
    VivuRAZSim_ClearJournal();
}

// One device situation, checked against all three buttons; the two firmware procedures share boxes
// and journal.
struct DeviceCase {
    std::string name;
    std::function<void()> arrange;
    std::vector<ShownBox> configurationBoxes;  // Update Configuration
    std::vector<ShownBox> firmwareBoxes;       // the two firmware procedures
    std::vector<std::string> firmwareJournal;  // the two firmware procedures
};

TEST_F(DownloadProceduresTest, DeviceResultsShownInOrderAndTheLibraryUnloaded) {
    // No device or a failed open stop with no EEPROM access; a failed config write skips its
    // read-back yet the firmware is still sent; a failed firmware write skips its read-back.
    const std::vector<DeviceCase> cases = {
        {"no device attached",
         [] { VivuRAZSim_Attach(0); },
         {ErrorBox("Device not found !")},
         {ErrorBox("Device not found !")},
         {kLoad, "VivuRAZLib_OpenDev count=0 device=0 -> 0", kUnload}},
        {"open failing",
         [] { VivuRAZSim_SetFault(kVivuRAZSimOpen, -7, 1); },
         {ErrorBox("Device not found !")},
         {ErrorBox("Device not found !")},
         {kLoad, "VivuRAZLib_OpenDev count=0 device=0 -> -7", kUnload}},
        {"configuration write returning 5",
         [] { VivuRAZSim_SetFault(kVivuRAZSimConfig, 5, 1); },
         {AppErrorBox("Downloading Configuration is Failed ! (5)")},
         {AppErrorBox("Downloading Configuration is Failed ! (5)"), kFirmwareDone},
         {kLoad, kOpen, ConfigWrite(5), FirmwareWrite(7, 0), FirmwareRead(7, 0), kUnload}},
        {"firmware write returning -1",
         [] { VivuRAZSim_SetFault(kVivuRAZSimFirmware, -1, 1); },
         {InformationBox("Finish Downloading Configuration !")},
         {kTableDone, AppErrorBox("Downloading Firmware is Failed ! (-1)")},
         {kLoad, kOpen, ConfigWrite(0), ConfigRead(0), FirmwareWrite(7, -1), kUnload}},
    };
    // Given once; the files from each press stay across the loop, which the final WorkingFiles
    // check relies on.
    GiveRawFile(kRawAbc);
    for (const auto& c : cases) {
        for (const Button button :
             {Button::Configuration, Button::Firmware, Button::ConfigurationFirmware}) {
            SCOPED_TRACE(c.name + ", " + Name(button));
            // Each press starts from a reset simulator with the journal on and only this case's
            // fault arranged.
            VivuRAZSim_Reset();
            VivuRAZSim_SetJournal(1);
            c.arrange();
            prompts.Clear();
            Press(button);
            // Update Firmware and Update Configuration / Firmware expect the same boxes and
            // journal in every case.
            const bool firmware = button != Button::Configuration;
            EXPECT_THAT(prompts.boxes,
                        ElementsAreArray(firmware ? c.firmwareBoxes : c.configurationBoxes));
            if (firmware) {
                EXPECT_THAT(simtest::JournalLines(), ElementsAreArray(c.firmwareJournal));
            } else {
                // Update Configuration's journal is not compared in full, only that it ends by
                // unloading the library.
                EXPECT_EQ(simtest::JournalLines().back(), kUnload);
            }
            ExpectFlagsReset();
        }
    }
    // The files are written before the device is looked for.
    EXPECT_THAT(WorkingFiles(), ElementsAre("Config_Rom.bin", "TempBinData.bin", "UnConfig_Rom.bin",
                                            "firmware.bin"));
}

struct PreparationCase {
    std::string name;
    std::function<void()> arrange;
    std::string message;
    std::vector<std::string> filesAfter;
};

TEST_F(DownloadProceduresTest, FirmwarePreparationRefusalsSendNothing) {
    // Five bytes unlike kImageAbc, so the test can tell the left-over file was not rewritten.
    const Bytes olderImage = {0x01, 0x00, 0x11, 0x5A, 0x11};
    // Each case is refused during preparation: empty path, unreadable raw file with or without a
    // left-over image, or a raw file of 65536 bytes.
    const std::vector<PreparationCase> cases = {
        {"empty Bin File Directory box", [] {}, "Can't open the bin file !", {}},
        {"missing raw file, no image left over",
         [this] { binText = (work / "missing.bin").string(); },
         "The bin file can't be readed !",
         {}},
        {"missing raw file, an older image left over",
         [&] {
             binText = (work / "missing.bin").string();
             testsupport::WriteBytes(work / "TempBinData.bin", olderImage);
         },
         "Can't load the firmware !",
         {"TempBinData.bin"}},
        {"raw file over 65535 bytes",
         [this] { GiveRawFile(Bytes(65536, 0x00)); },
         "The bin file is too large ! (At most 65535 bytes)",
         {"firmware.bin"}},
    };
    for (const auto& c : cases) {
        for (const Button button : {Button::Firmware, Button::ConfigurationFirmware}) {
            SCOPED_TRACE(c.name + ", " + Name(button));
            // Empties the working folder so files from the previous case are not counted.
            for (const auto& name : WorkingFiles()) {
                std::filesystem::remove(work / name);
            }
            // Resets path and table so each arrange step starts from an empty Bin File Directory
            // box and a default table.
            binText.clear();
            table = config::ConfigTable{};
            c.arrange();
            prompts.Clear();
            VivuRAZSim_ClearJournal();
            Press(button);
            EXPECT_THAT(prompts.boxes, ElementsAre(ErrorBox(c.message)));
            // A preparation refusal makes no library call at all, not even the load.
            EXPECT_THAT(simtest::JournalLines(), IsEmpty());
            EXPECT_THAT(WorkingFiles(), ElementsAreArray(c.filesAfter));
            // Only the left-over-image case starts with TempBinData.bin; its bytes must survive
            // the refusal.
            if (!c.filesAfter.empty() && c.filesAfter.front() == "TempBinData.bin") {
                EXPECT_EQ(testsupport::ReadBytes(work / "TempBinData.bin"), olderImage);
            }
            ExpectFlagsReset();
        }
    }
}

TEST_F(DownloadProceduresTest, RefusedFieldThenCantLoadAndNoLibraryCall) {
    // "G" lies outside 0~9 and A~F, so the commit refuses this field.
    input.vendorId = "12G4";
    GiveRawFile(kRawAbc);
    for (const Button button : {Button::Configuration, Button::ConfigurationFirmware}) {
        SCOPED_TRACE(Name(button));
        prompts.Clear();
        Press(button);
        // The field's own refusal comes first, then the procedure's refusal.
        EXPECT_THAT(prompts.boxes,
                    ElementsAre(ErrorBox("Vendor ID is invalid ! (Character in the range 0~9 and "
                                         "A~F)"),
                                ErrorBox("Can't load the configuration !")));
        ExpectFlagsReset();
    }
    EXPECT_THAT(simtest::JournalLines(), IsEmpty());
    // Only the raw file: the refused commit comes before any working file is written.
    EXPECT_THAT(WorkingFiles(), ElementsAre("firmware.bin"));
}

TEST_F(DownloadProceduresTest, AfterADownloadSaveAndLoadAsksForTheFileAgain) {
    // With `binText` empty the procedure stops at its first check.
    Press(Button::ConfigurationFirmware);  // empty Bin File Directory box
    EXPECT_THAT(prompts.boxes, ElementsAre(ErrorBox("Can't open the bin file !")));
    ui::RunSaveAndLoad(input, {table, form, flags, prompts});
    // After a download, Save and Load opens exactly one save dialog.
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_TRUE(prompts.fileDialogs[0].save);
}

TEST_F(DownloadProceduresTest, OnlyTheFirstOfTwoDevicesIsWritten) {
    // With two devices attached the journal shows count=2 but device=1 opened.
    VivuRAZSim_Attach(2);
    const Bytes erased(128, 0xFF);
    GiveRawFile(kRawAbc);
    Press(Button::ConfigurationFirmware);
    EXPECT_THAT(simtest::JournalLines(),
                ElementsAre(kLoad, "VivuRAZLib_OpenDev count=2 device=1 -> 0", ConfigWrite(0),
                            ConfigRead(0), FirmwareWrite(7, 0), FirmwareRead(7, 0), kUnload));
    EXPECT_EQ(FirmwareEEPROM(1, 7), kImageAbc);
    // The second device keeps its erased EEPROMs.
    EXPECT_EQ(ConfigEEPROM(2), erased);
    EXPECT_EQ(FirmwareEEPROM(2, 7), Bytes(7, 0xFF));
}

TEST_F(DownloadProceduresTest, ABoardHeldByAnotherProgramIsNotWritten) {
    // The pipe lets the child report whether it took the lock before the parent presses.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // The child holds the lock on "1-1" for "line1.st4" until it is killed.
        const auto lock = platform::LockDevice("1-1", "line1.st4");
        [[maybe_unused]] const ssize_t told = ::write(ready[1], lock ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the child writes; 'y' means it holds the lock.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');

    GiveRawFile(kRawAbc);
    Press(Button::ConfigurationFirmware);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // The box names the device, the holder's process id and its line.
    EXPECT_THAT(prompts.boxes, ElementsAre(ErrorBox("device 1-1 is busy (held by " +
                                                    std::to_string(holder) + " on line1.st4)")));
    // The library is loaded and the device opened, but no EEPROM is accessed before the unload.
    EXPECT_THAT(simtest::JournalLines(), ElementsAre(kLoad, kOpen, kUnload));
    EXPECT_EQ(ConfigEEPROM(1), Bytes(128, 0xFF));
    EXPECT_EQ(FirmwareEEPROM(1, 7), Bytes(7, 0xFF));

    // Its holder gone, the board is free again.
    prompts.boxes.clear();
    // With the child killed and reaped, the same press succeeds.
    Press(Button::ConfigurationFirmware);
    EXPECT_THAT(prompts.boxes, ElementsAre(kTableDone, kFirmwareDone));
}

TEST_F(DownloadProceduresTest, AnEarlierConfigurationIsReplacedByTheErasedTable) {
    // Puts a committed table on the device first, so the check shows Update Firmware overwrote it
    // with the erased table.
    const auto committed = CommittedTable();
    ConfigureDevice(Bytes(committed.bytes.begin(), committed.bytes.end()));
    GiveRawFile(kRawAbc);
    Press(Button::Firmware);
    EXPECT_EQ(ConfigEEPROM(1), Bytes(128, 0xFF));
}

// The window functions report exhausted memory by an exception; a box that throws one stands
// for it here, while the library is loaded.
class ThrowingPrompts : public testsupport::ScriptedPrompts {
  public:
    // Every box throws, so the first box shown after the config read-back ends the procedure.
    void DialogBox(std::string_view, std::string_view, platform::BoxType) override {
        throw std::bad_alloc();
    }
};

TEST_F(DownloadProceduresTest, AnExceptionEndsTheProcedureSilentlyAfterUnloading) {
    GiveRawFile(kRawAbc);
    ThrowingPrompts throwing;
    for (const Button button :
         {Button::Configuration, Button::Firmware, Button::ConfigurationFirmware}) {
        SCOPED_TRACE(Name(button));
        VivuRAZSim_ClearJournal();
        // The exception does not leave Press.
        EXPECT_NO_THROW(Press(button, throwing));
        // For each button the journal stops after the config read-back, so no firmware is sent,
        // and still ends with the unload.
        EXPECT_THAT(simtest::JournalLines(),
                    ElementsAre(kLoad, kOpen, ConfigWrite(0), ConfigRead(0), kUnload));
        ExpectFlagsReset();
    }
}

}  // namespace
}  // namespace downloadtest
