// The main dialog's device buttons end to end, with real widgets on the offscreen platform, the
// real simulated controller and the working files in a temporary current directory: each
// handler reaches its procedure with the right boxes, and the DEBUG button opens a new, empty
// register dialog each time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_table.h"
#include "tests/platform/qt/modal_watcher.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_dir.h"
#include "tests/vivuraz/sim_fixture.h"
#include "ui/control_ids.h"
#include "ui/debug_dialog.h"
#include "ui/debug_dialog_template.h"
#include "ui/main_dialog.h"
#include "vivuraz/vivuraz.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::ErrorBox;
using testsupport::ExclamationBox;
using testsupport::InformationBox;
using Bytes = std::vector<std::uint8_t>;

const Bytes kImageAbc = {0x03, 0x00, 0x61, 0x62, 0x63, 0x5A, 0x26};

class MainDialogDeviceTest : public simtest::SimTest {
  protected:
    MainDialogDeviceTest() {
        dialog.Create();
        dialog.show();
    }

    void Click(int id) { QTest::mouseClick(dialog.ItemWidget(id), Qt::LeftButton); }

    // Types the raw firmware file's path into the "Bin File Directory" box.
    void PickRawFile(const Bytes& raw) {
        // The file lands in the temporary current directory, and its full path is typed key by key
        // into the box's line edit. A failed ASSERT leaves only this helper.
        testsupport::WriteBytes(work / "firmware.bin", raw);
        auto* box = qobject_cast<QComboBox*>(dialog.ItemWidget(ui::kBinPathBox));
        ASSERT_TRUE(box && box->lineEdit());
        QTest::keyClicks(box->lineEdit(), QString::fromStdString((work / "firmware.bin").string()));
    }

    // Reads back the 128 configuration EEPROM bytes of device 1 through the library, loading it
    // first; a nonzero result fails the test.
    Bytes ConfigEEPROM() const {
        Bytes content(128);
        VivuRAZLib_Load();
        EXPECT_EQ(VivuRAZLib_Q4870_AccessConfigEEPROM(1, 0, content.data(), 128), 0);
        return content;
    }

    // Members are built in this order: the directory exists before it becomes current, and the
    // dialog gets prompts that are already built. Teardown runs in reverse, so the dialog goes
    // first and the old directory is back before the temporary one is removed.
    testsupport::TempDir work;
    testsupport::ScopedCurrentDir inWork{work.path()};
    testsupport::ScriptedPrompts prompts;
    ui::CMorlindDlg dialog{prompts};
};

TEST_F(MainDialogDeviceTest, UpdateConfigurationSendsTheFormsSealedTable) {
    Click(ui::kUpdateConfigurationButton);
    EXPECT_THAT(prompts.boxes, ElementsAre(InformationBox("Finish Downloading Configuration !")));
    EXPECT_TRUE(config::IsConfigTableSealed(dialog.table));
    // The EEPROM must hold exactly the sealed table's bytes.
    EXPECT_THAT(ConfigEEPROM(), ElementsAreArray(dialog.table.bytes));
}

// A person whose boxes come while a download is under way: the pointer they had each time.
class CursorWatchingPrompts : public testsupport::ScriptedPrompts {
  public:
    void DialogBox(std::string_view text, std::string_view caption,
                   platform::BoxType type) override {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // With no override cursor set, Arrow is recorded, so any box shown without the wait cursor
        // fails the Each check below.
        shapes.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
        ScriptedPrompts::DialogBox(text, caption, type);
    }
    std::vector<Qt::CursorShape> shapes;
};

// Each download keeps the wait cursor up from the click to its end (the real boxes lift it for
// themselves), and the usual pointer is back afterwards.
TEST_F(MainDialogDeviceTest, EachDownloadShowsTheWaitCursorUntilItEnds) {
    PickRawFile(kImageAbc);
    // Each button gets a dialog of its own, built on a watching person, with the path set straight
    // into its box.
    for (const int button : {ui::kUpdateConfigurationButton, ui::kUpdateFirmwareButton,
                             ui::kUpdateConfigurationFirmwareButton}) {
        CursorWatchingPrompts person;
        ui::CMorlindDlg own{person};
        own.Create();
        own.show();
        auto* binPath = qobject_cast<QComboBox*>(own.ItemWidget(ui::kBinPathBox));
        ASSERT_TRUE(binPath && binPath->lineEdit());
        binPath->lineEdit()->setText(QString::fromStdString((work / "firmware.bin").string()));
        QTest::mouseClick(own.ItemWidget(button), Qt::LeftButton);
        // Without this check, an empty list of boxes would pass the Each check.
        EXPECT_FALSE(person.shapes.empty()) << button;
        EXPECT_THAT(person.shapes, Each(Qt::WaitCursor)) << button;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << button;
    }
}

TEST_F(MainDialogDeviceTest, ARefusedFieldStopsUpdateConfiguration) {
    auto* vendor = dialog.ItemWidget(ui::kVendorIdEdit);
    // The edit is emptied first so the keystrokes replace the start-up value. G is not a hex
    // digit, so the commit refuses and the download stops.
    dialog.Item(ui::kVendorIdEdit).SetText({});
    QTest::keyClicks(vendor, "12G4");
    Click(ui::kUpdateConfigurationButton);
    EXPECT_THAT(prompts.boxes,
                ElementsAre(ErrorBox("Vendor ID is invalid ! (Character in the range 0~9 and A~F)"),
                            ErrorBox("Can't load the configuration !")));
    // Nothing was written: the EEPROM keeps its erased 0xFF bytes.
    EXPECT_THAT(ConfigEEPROM(), Each(0xFF));
}

TEST_F(MainDialogDeviceTest, UpdateConfigurationFirmwareThenSaveAndLoadAsksForTheFileAgain) {
    PickRawFile({0x61, 0x62, 0x63});
    Click(ui::kUpdateConfigurationFirmwareButton);
    EXPECT_THAT(prompts.Texts(), ElementsAre("Finish Downloading Configuration Table !",
                                             "Finish Downloading Firmware !"));
    Bytes rom(dialog.table.bytes.begin(), dialog.table.bytes.end());
    rom.insert(rom.end(), kImageAbc.begin(), kImageAbc.end());
    EXPECT_EQ(testsupport::ReadBytes(work / "Config_Rom.bin"), rom);

    prompts.Clear();
    // The download used Save and Load commit-only, yet a press by the user must still open a save
    // dialog. With no answer scripted, that dialog counts as cancelled.
    Click(ui::kSaveAndLoadButton);  // the person cancels the save dialog
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_TRUE(prompts.fileDialogs[0].save);
    EXPECT_THAT(prompts.boxes, ElementsAre(ErrorBox("You must to name the ini file !")));
}

TEST_F(MainDialogDeviceTest, UpdateFirmwareLeavesTheTableErased) {
    PickRawFile({0x61, 0x62, 0x63});
    Click(ui::kUpdateFirmwareButton);
    EXPECT_THAT(prompts.Texts(), ElementsAre("Finish Downloading Configuration Table !",
                                             "Finish Downloading Firmware !"));
    // The dialog's table and the EEPROM both stay all 0xFF. UnConfig_Rom.bin is as long as the
    // 128-byte table plus the 7-byte image, 135 bytes in all.
    EXPECT_THAT(dialog.table.bytes, Each(0xFF));
    EXPECT_THAT(ConfigEEPROM(), Each(0xFF));
    EXPECT_EQ(testsupport::ReadBytes(work / "UnConfig_Rom.bin").size(), 128u + kImageAbc.size());
}

TEST_F(MainDialogDeviceTest, ShowFwVersionShowsTheSixBytes) {
    Click(ui::kShowFwVersionButton);
    EXPECT_THAT(prompts.boxes, ElementsAre(ExclamationBox("01 75 00 0a b2 ff")));
}

// What one opening of the register dialog showed.
struct Opening {
    bool fieldsEmpty = false;
    std::string gridAfterRead;
};

TEST_F(MainDialogDeviceTest, DebugOpensANewEmptyRegisterDialogEachTime) {
    std::vector<Opening> openings;
    // Runs for each modal window and must press OK, or the DEBUG click would not return. A failed
    // cast leaves only this lambda, and the count check below then fails.
    testsupport::ModalWatcher watcher([&openings](QWidget& modal) {
        auto* debug = dynamic_cast<ui::CdebugDlg*>(&modal);
        ASSERT_NE(debug, nullptr);
        Opening seen;
        seen.fieldsEmpty = true;
        for (const int id : {ui::kReadAddressEdit, ui::kReadLengthEdit, ui::kWriteAddressEdit,
                             ui::kWriteValueEdit, ui::kRegisterGrid}) {
            seen.fieldsEmpty = seen.fieldsEmpty && debug->Item(id).Text().isEmpty();
        }
        QTest::keyClicks(debug->ItemWidget(ui::kReadAddressEdit), "7F0");
        QTest::keyClicks(debug->ItemWidget(ui::kReadLengthEdit), "6");
        QTest::mouseClick(debug->ItemWidget(ui::kReadButton), Qt::LeftButton);
        // Six bytes as two upper-case digits with single spaces take 6 × 2 + 5 = 17 characters, so
        // only the bytes read are compared.
        seen.gridAfterRead = debug->Item(ui::kRegisterGrid).Text().left(17).toStdString();
        openings.push_back(seen);
        QTest::mouseClick(debug->ItemWidget(platform::qt::kIdOk), Qt::LeftButton);
    });
    Click(ui::kDebugButton);
    Click(ui::kDebugButton);
    ASSERT_EQ(openings.size(), 2u);
    for (const Opening& opening : openings) {
        // Both openings starting empty shows the second is a new dialog, not the first one with
        // its typed fields.
        EXPECT_TRUE(opening.fieldsEmpty);
        EXPECT_EQ(opening.gridAfterRead, "01 75 00 0A B2 FF");
    }
    EXPECT_TRUE(prompts.boxes.empty());
}

}  // namespace
