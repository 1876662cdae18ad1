// Load and Save and Load on the real dialog: every box they show, in order, and what reaches
// the form, the table and the INI file.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "config/config_table.h"
#include "tests/ui/main_dialog_fixture.h"
#include "ui/control_ids.h"

namespace {

using testsupport::AppErrorBox;
using testsupport::ErrorBox;
using testsupport::MainDialogTest;
using testsupport::ShownBox;
using namespace ui;

// The filter Save and Load passes to its save dialog; the test that saves the form as typed checks
// it.
constexpr const char* kFilter = "Config File (*.ini)|*.ini||";

class FormTest : public MainDialogTest {
  protected:
    // Writes form.ini into dir and loads it by its bare name, which resolves to that file only
    // while dir is the current directory.
    void LoadText(const std::string& content) {
        testsupport::WriteText(dir / "form.ini", content);
        LoadPath("form.ini");
    }
    // Puts the path in the INI box and presses Load; an empty or missing path gets the "can't be
    // readed" box.
    void LoadPath(const QString& path) {
        SetText(kIniPathBox, path);
        Click(kLoadButton);
    }
    // The 16-bit word the committed table holds at offset.
    std::uint16_t Word(std::size_t offset) const { return config::ReadWord(dialog.table, offset); }
};

TEST_F(FormTest, LoadShowsEveryAcceptedValueAndSealsTheTable) {
    dialog.flags.commitSucceeded = 1;
    // Keys match in any case, and a line may use a space instead of "=". A bare LF ends a line as
    // CRLF does, a blank line is skipped, and the last line needs no break.
    LoadText(
        "[USB_CONFIG]\r\nVendor_ID = 1a2b\r\nproduct_id=1234\r\n\r\ndevice_revision 0210\n"
        "serial_number = 0123456789ab\r\nmanufacturer_string = Two Words\r\n"
        "product_string = Widget\r\nhighest_speed = HIGH\r\nlanguage_id = english\r\n"
        "power_mode = self");
    EXPECT_TRUE(prompts.boxes.empty());
    // Hex IDs are shown upper case (1a2b becomes 1A2B), but the serial number keeps its case. A
    // space ends a value, so "Two Words" keeps only "Two", and choices are shown in their list's
    // own spelling.
    const std::pair<int, const char*> shown[] = {
        {kVendorIdEdit, "1A2B"},       {kProductIdEdit, "1234"},
        {kDeviceRevisionEdit, "0210"}, {kSerialNumberEdit, "0123456789ab"},
        {kManufacturerEdit, "Two"},    {kProductStringEdit, "Widget"},
        {kSpeedList, "High"},          {kLanguageList, "English"},
        {kPowerList, "Self"},
    };
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(Text(id), text) << id;
    }
    EXPECT_EQ(Word(config::kVendorIdOffset), 0x1A2B);
    EXPECT_EQ(Word(config::kDeviceRevisionOffset), 0x0210);
    EXPECT_EQ(dialog.table.bytes[config::kHighestSpeedOffset], config::kSpeedHigh);
    EXPECT_TRUE(config::IsConfigTableSealed(dialog.table));
    EXPECT_EQ(dialog.flags.commitSucceeded, 1);  // Load leaves the flags alone
}

TEST_F(FormTest, LoadShowsEachRefusalInItsOwnBox) {
    const std::string head = "[usb_config]\r\n";
    struct Case {
        std::string content;
        ShownBox box;
    };
    const Case cases[] = {
        {"usb_config\r\n", ErrorBox("The ini file is invalid !")},
        {"", ErrorBox("The ini file is invalid !")},
        {head + "vendor_id = 1234\r\nbogus = 1\r\n",
         AppErrorBox("Configuration string of line 3 in ini file is invalid !")},
        {head + "vendor_id = 0x1A\r\n",
         ErrorBox("Vendor ID is invalid ! (Character in the range 0~9 and A~F)")},
        {head + "vendor_id = 1A2\r\n", ErrorBox("Vendor ID is invalid ! (Contain 4 characters)")},
        {head + "product_id = 12G4\r\n",
         ErrorBox("Product ID is invalid ! (Character in the range 0~9 and A~F)")},
        {head + "product_id = 123\r\n", ErrorBox("Product ID is invalid ! (Contain 4 charaters)")},
        {head + "device_revision = 01A0\r\n",
         ErrorBox("Device Revision is invalid ! (Character in the range 0~9)")},
        {head + "device_revision = 100\r\n",
         ErrorBox("Device Revision is invalid ! (Contain 4 charaters)")},
        {head + "serial_number = 0123456789AG\r\n",
         ErrorBox("Serial Number is invalid ! ( Character in the range 0~9 and A~F)")},
        {head + "serial_number = 01234567890\r\n",
         ErrorBox("Serial Number is invalid ! (From 12 to 20 characters)")},
        {head + "manufacturer_string = " + std::string(45, 'm') + "\r\n",
         ErrorBox("Manufacturer String[45] is invalid ! (At most 44 characters)")},
        {head + "product_string = " + std::string(49, 'p') + "\r\n",
         ErrorBox("Product String[49] is invalid ! (At most 48 characters)")},
        {head + "highest_speed = low\r\n",
         ErrorBox("\"Highest USB Speed\" : Unknown Choice ! (In ini file)")},
        {head + "language_id = german\r\n",
         ErrorBox("\"Language ID\" : Unknown Choice ! (In ini file)")},
        {head + "power_mode = bus\r\n",
         ErrorBox("\"Power Mode\" : Unknown Choice ! (In ini file)")},
    };
    // Whatever the refusal, each load shows exactly one box and the table stays sealed.
    for (const Case& c : cases) {
        prompts.Clear();
        LoadText(c.content);
        EXPECT_EQ(prompts.boxes, std::vector<ShownBox>{c.box}) << c.content;
        EXPECT_TRUE(config::IsConfigTableSealed(dialog.table)) << c.content;
    }
    prompts.Clear();
    // A missing file and an empty path both give the same read box.
    LoadPath(QStringLiteral("no-such.ini"));
    EXPECT_EQ(prompts.boxes, std::vector<ShownBox>{ErrorBox("The ini file can't be readed !")});
    prompts.Clear();
    LoadPath(QString());
    EXPECT_EQ(prompts.boxes, std::vector<ShownBox>{ErrorBox("The ini file can't be readed !")});
}

TEST_F(FormTest, ARefusalOnLineFiveKeepsLinesTwoToFour) {
    LoadText(
        "[usb_config]\r\nvendor_id = 1A2B\r\nproduct_id = 4321\r\ndevice_revision = 0200\r\n"
        "serial_number = XYZ\r\nmanufacturer_string = Later\r\n");
    EXPECT_EQ(prompts.Texts(),
              std::vector<std::string>{
                  "Serial Number is invalid ! ( Character in the range 0~9 and A~F)"});
    EXPECT_EQ(Text(kVendorIdEdit), "1A2B");
    EXPECT_EQ(Text(kProductIdEdit), "4321");
    EXPECT_EQ(Text(kDeviceRevisionEdit), "0200");
    EXPECT_EQ(Text(kSerialNumberEdit), "0123456789ABCDEF");
    EXPECT_EQ(Text(kManufacturerEdit), "Brelcom");
    EXPECT_EQ(Word(config::kProductIdOffset), 0x4321);
    EXPECT_EQ(Word(config::kDeviceRevisionOffset), 0x0200);
    // The refused line leaves the table's serial bytes, which lie before the vendor ID, erased at
    // 0xFF.
    for (std::size_t i = config::kSerialOffset; i < config::kVendorIdOffset; ++i) {
        EXPECT_EQ(dialog.table.bytes[i], 0xFF) << i;
    }
    EXPECT_TRUE(config::IsConfigTableSealed(dialog.table));
}

TEST_F(FormTest, SaveAndLoadWritesTheFormAsTyped) {
    // Typed key by key; the saved file keeps the lower case as typed.
    Type(kVendorIdEdit, QStringLiteral("1a2b"));
    prompts.AnswerFileDialog((dir / "saved.ini").string());
    Click(kSaveAndLoadButton);
    EXPECT_TRUE(prompts.boxes.empty());
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_TRUE(prompts.fileDialogs[0].save);
    EXPECT_EQ(prompts.fileDialogs[0].filter, kFilter);
    // Keys are written in lower case in this order, with CRLF between lines and none after the
    // last. No language or power mode line is written.
    const std::string expected =
        "[usb_config]\r\nvendor_id = 1a2b\r\nproduct_id = 55AA\r\ndevice_revision = 0100\r\n"
        "serial_number = 0123456789ABCDEF\r\nmanufacturer_string = Brelcom\r\n"
        "product_string = BR4870\r\nhighest_speed = Super";
    const auto bytes = testsupport::ReadBytes(dir / "saved.ini");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_TRUE(config::IsConfigTableSealed(dialog.table));
    EXPECT_EQ(dialog.flags.commitSucceeded, 0);  // a saving commit leaves the flag as it was
}

TEST_F(FormTest, SaveAndLoadTellsWhyNothingWasSaved) {
    // A folder with the chosen name makes the final replace fail, and the reason for that failure
    // is quoted in the box.
    std::filesystem::create_directory(dir / "taken.ini");
    const std::string taken = (dir / "taken.ini").string();
    struct Case {
        std::optional<std::string> answer;
        std::vector<ShownBox> boxes;
    };
    // Cancelling shows a box, and an empty answer saves nothing without any box. A path inside a
    // folder that doesn't exist can't be opened.
    const Case cases[] = {
        {std::nullopt, {ErrorBox("You must to name the ini file !")}},
        {"", {}},
        {(dir / "missing" / "x.ini").string(), {ErrorBox("Can't open an ini file !")}},
        {taken,
         {ErrorBox("Can't save the ini file " + taken +
                   " ! (replacing the file failed: Is a directory)")}},
    };
    for (const Case& c : cases) {
        prompts.Clear();
        prompts.AnswerFileDialog(c.answer);
        Click(kSaveAndLoadButton);
        EXPECT_EQ(prompts.boxes, c.boxes) << c.answer.value_or("<cancel>");
        EXPECT_TRUE(config::IsConfigTableSealed(dialog.table));  // the commit stands
    }
    // Only taken.ini is in dir afterwards: no case left a file or a partial save behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(FormTest, TheCommitRefusesTheFirstBadFieldWithoutAFileDialog) {
    // é has a one-byte form, so 45 of them are 45 bytes, one over the manufacturer limit.
    const QString oneByteLetter = QString::fromUtf8("é");
    struct Case {
        int id;
        QString text;
        std::string message;
    };
    const Case cases[] = {
        {kVendorIdEdit, "12G", "Vendor ID is invalid ! (Contain 4 characters)"},
        {kVendorIdEdit, "12G4", "Vendor ID is invalid ! (Character in the range 0~9 and A~F)"},
        {kProductIdEdit, "123", "Product ID is invalid ! (Contain 4 charaters)"},
        {kProductIdEdit, "x234", "Product ID is invalid ! (Character in the range 0~9 and A~F)"},
        {kDeviceRevisionEdit, "1", "Device Revision is invalid ! (Contain 4 charaters)"},
        {kDeviceRevisionEdit, "01A0", "Device Revision is invalid ! (Character in the range 0~9)"},
        {kSerialNumberEdit, "0123456789G", "Serial Number is invalid ! (From 12 to 20 characters)"},
        {kSerialNumberEdit, "0123456789AG",
         "Serial Number is invalid ! (Character in the range 0~9 and A~F)"},
        // Text the program puts in is not held to the typing limit; each letter is one byte.
        {kManufacturerEdit, oneByteLetter.repeated(45),
         "Manufacturer String is invalid ! (At most 44 characters)"},
        {kProductStringEdit, oneByteLetter.repeated(49),
         "Product String is invalid ! (At most 48 characters)"},
    };
    // Each case gets a fresh dialog, so the bad field is the only one refused; the other fields
    // keep start-up values, which commit on their own, as the commit-only test shows.
    for (const Case& c : cases) {
        CMorlindDlg fresh(prompts);
        fresh.Create();
        fresh.show();
        fresh.flags.commitSucceeded = 1;
        fresh.Item(c.id).SetText(c.text);
        prompts.Clear();
        QTest::mouseClick(fresh.ItemWidget(kSaveAndLoadButton), Qt::LeftButton);
        // Unlike Load's boxes, the commit's messages for the strings carry no length in brackets.
        EXPECT_EQ(prompts.boxes, std::vector<ShownBox>{ErrorBox(c.message)}) << c.message;
        EXPECT_TRUE(prompts.fileDialogs.empty());
        // A refused commit clears commitSucceeded from 1 and leaves the fresh table unsealed, and
        // no file dialog opens.
        EXPECT_EQ(fresh.flags.commitSucceeded, 0);
        EXPECT_FALSE(config::IsConfigTableSealed(fresh.table));
    }
}

TEST_F(FormTest, CommitOnlyReportsInTheFlagAndNeverAsksForAFile) {
    dialog.flags.commitOnly = 1;
    // Called directly, as a download does: with commitOnly set, the start-up form commits, the
    // flag is set and the vendor word is written.
    dialog.OnSaveAndLoad();
    EXPECT_EQ(dialog.flags.commitSucceeded, 1);
    EXPECT_EQ(Word(config::kVendorIdOffset), 0xE1D0);
    EXPECT_TRUE(config::IsConfigTableSealed(dialog.table));

    // Clear empties the form, so the next commit refuses the empty vendor ID with its length box
    // and opens no file dialog.
    Click(kClearButton);
    dialog.OnSaveAndLoad();
    EXPECT_EQ(dialog.flags.commitSucceeded, 0);
    EXPECT_EQ(prompts.Texts(),
              std::vector<std::string>{"Vendor ID is invalid ! (Contain 4 characters)"});
    EXPECT_TRUE(prompts.fileDialogs.empty());
    EXPECT_EQ(dialog.flags.commitOnly, 1);  // the caller's to reset
}

TEST_F(FormTest, ASavedFormLoadsBackToTheSameTableShowingUpperCase) {
    Type(kVendorIdEdit, QStringLiteral("1a2b"));
    Type(kManufacturerEdit, QStringLiteral("Maker"));
    prompts.AnswerFileDialog((dir / "round.ini").string());
    Click(kSaveAndLoadButton);
    // The table committed by the save, kept to compare after the reload.
    const config::ConfigTable saved = dialog.table;

    Click(kClearButton);
    // Clearing and then loading the saved file must rebuild the same table, with the lower-case
    // vendor ID shown upper case.
    LoadPath(QStringLiteral("round.ini"));
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(Text(kVendorIdEdit), "1A2B");
    EXPECT_EQ(Text(kManufacturerEdit), "Maker");
    EXPECT_EQ(dialog.table, saved);
}

// One character is one byte: every byte an INI value holds reaches the form, the committed
// table and the saved file unchanged.
TEST_F(FormTest, EveryByteOfAValueSurvivesLoadCommitAndSave) {
    struct Case {
        const char* name;
        std::string value;     // after "manufacturer_string = "
        std::string expected;  // the field's bytes
        QString shown;
    };
    // A space ends the value. Each other byte tried, from 0x7E to 0xFF, is kept and shown as the
    // character of the same number, so the two bytes C3 A9 show as two characters, not as é.
    const Case cases[] = {
        {"space, which ends the value", "Caf\x20x", "Caf", QStringLiteral("Caf")},
        {"tilde", "Caf\x7E", "Caf\x7E", QStringLiteral("Caf~")},
        {"delete", "Caf\x7F", "Caf\x7F", QString::fromUcs4(U"Caf\u007F")},
        {"0x80", "Caf\x80", "Caf\x80", QString::fromUcs4(U"Caf\u0080")},
        {"no-break space", "Caf\xA0", "Caf\xA0", QString::fromUcs4(U"Caf\u00A0")},
        {"e acute", "Caf\xE9", "Caf\xE9", QString::fromUcs4(U"Caf\u00E9")},
        {"0xFF", "Caf\xFF", "Caf\xFF", QString::fromUcs4(U"Caf\u00FF")},
        {"a UTF-8 pair, two bytes", "Caf\xC3\xA9", "Caf\xC3\xA9",
         QString::fromUcs4(U"Caf\u00C3\u00A9")},
        {"44 bytes of 0xE9", std::string(44, '\xE9'), std::string(44, '\xE9'),
         QString(44, QChar(0xE9))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        // Each value loads without a box, so 44 bytes is within the limit.
        LoadText("[usb_config]\r\nmanufacturer_string = " + c.value + "\r\n");
        EXPECT_TRUE(prompts.boxes.empty());
        EXPECT_EQ(Text(kManufacturerEdit), c.shown);

        const std::string saved = (dir / "saved.ini").string();
        prompts.AnswerFileDialog(saved);
        Click(kSaveAndLoadButton);
        EXPECT_TRUE(prompts.boxes.empty());
        std::string field(c.expected);
        // In the table the field is the value's bytes padded with 0xFF to kManufacturerWidth, up
        // to where the product string starts.
        field.resize(config::kManufacturerWidth, '\xFF');
        EXPECT_EQ(std::string(dialog.table.bytes.begin() + config::kManufacturerOffset,
                              dialog.table.bytes.begin() + config::kProductOffset),
                  field);
        const auto bytes = testsupport::ReadBytes(saved);
        // The saved line holds the same bytes between the key and the CRLF.
        EXPECT_NE(std::string(bytes.begin(), bytes.end())
                      .find("\r\nmanufacturer_string = " + c.expected + "\r\n"),
                  std::string::npos);
    }
}

// A character with no one-byte form is refused as it is typed or pasted, as characters beyond
// the typing limit are; the others go in.
TEST_F(FormTest, CharactersBeyondOneByteCantBeTypedOrPasted) {
    // é has a one-byte form; € and 中 do not, so they are dropped and "Caféx" remains.
    const QString mixed = QString::fromUcs4(U"Caf\u00E9\u20AC\u4E2Dx");
    for (const int id : {kManufacturerEdit, kProductStringEdit, kSerialNumberEdit}) {
        // Typed key by key; QTest's key names cover ASCII only, so each key carries its text.
        SetText(id, QString());
        Widget(id)->setFocus();
        for (const char32_t character : mixed.toUcs4()) {
            // Key code 0 with the character as its text, so the edit sees only the text.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(&character, 1));
            QApplication::sendEvent(Widget(id), &key);
        }
        // All three edits, the serial number's included, keep é and x from typing; only the two
        // characters without a one-byte form are lost.
        EXPECT_EQ(Text(id), QString::fromUcs4(U"Caf\u00E9x")) << id;

        auto* edit = qobject_cast<QLineEdit*>(Widget(id));
        ASSERT_NE(edit, nullptr);
        edit->clear();
        // Pasting the same string through the clipboard must filter it the same way.
        QApplication::clipboard()->setText(mixed);
        edit->setFocus();
        edit->paste();
        EXPECT_EQ(Text(id), QString::fromUcs4(U"Caf\u00E9x")) << id;
    }
}

}  // namespace
