/*
 * Builds the main dialog: it binds the controls with their length limits, fills the fields and
 * choice lists from the start-up form state, and routes clicks and the path boxes' drop-downs
 * through a table of control ids to handlers kept in the sibling files. When minimised it paints
 * the centred application icon, and an About entry added to the system menu opens the About box.
 */
#include "ui/main_dialog.h"

#include <QPainter>
#include <QStyle>

#include "config/field_text.h"
#include "ui/about_dialog.h"
#include "ui/control_ids.h"
#include "ui/main_dialog_template.h"
#include "ui/resources.h"

namespace ui {

using platform::qt::Event;
using platform::qt::Handle;
using platform::qt::MessageEntry;

// Each entry ties one control id and one event to one member handler through the Handle template;
// only button clicks and the two path boxes' drop-downs are listed.
const MessageEntry CMorlindDlg::kMessageMap[] = {
    {kIniBrowseButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnBrowseIni>},
    {kBinBrowseButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnBrowseBin>},
    {kLoadButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnLoad>},
    {kIniPathBox, Event::DropDown, &Handle<CMorlindDlg, &CMorlindDlg::OnDropDownIniPath>},
    {kBinPathBox, Event::DropDown, &Handle<CMorlindDlg, &CMorlindDlg::OnDropDownBinPath>},
    {kSaveAndLoadButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnSaveAndLoad>},
    {kClearButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnClear>},
    {kUpdateConfigurationFirmwareButton, Event::Clicked,
     &Handle<CMorlindDlg, &CMorlindDlg::OnUpdateConfigurationFirmware>},
    {kUpdateFirmwareButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnUpdateFirmware>},
    {kUpdateConfigurationButton, Event::Clicked,
     &Handle<CMorlindDlg, &CMorlindDlg::OnUpdateConfiguration>},
    {kDebugButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnDebug>},
    {kShowFwVersionButton, Event::Clicked, &Handle<CMorlindDlg, &CMorlindDlg::OnShowFwVersion>},
};

// The icon is loaded once here and reused for both window icons, the minimised paint and the drag
// icon.
CMorlindDlg::CMorlindDlg(platform::Prompts& prompts, QWidget* parent)
    : Dialog(MainDialogTemplate(), parent), prompts(prompts), appIcon(LoadAppIcon()) {}

CMorlindDlg::~CMorlindDlg() = default;

std::span<const MessageEntry> CMorlindDlg::GetMessageMap() const {
    return kMessageMap;
}

// Each edit is bound before its text is exchanged; the number after each text is its character
// limit, for example four characters each for the vendor ID, product ID and revision.
void CMorlindDlg::DoDataExchange(platform::qt::DataExchange& exchange) {
    Dialog::DoDataExchange(exchange);
    exchange.Bind(kLanguageList, languageList);
    exchange.Bind(kIniPathBox, iniPathBox);
    exchange.Bind(kSpeedList, speedList);
    exchange.Bind(kBinPathBox, binPathBox);
    exchange.Bind(kPowerList, powerList);
    exchange.Bind(kDeviceRevisionEdit, deviceRevisionEdit);
    exchange.Bind(kManufacturerEdit, manufacturerEdit);
    exchange.Bind(kProductIdEdit, productIdEdit);
    exchange.Bind(kProductStringEdit, productStringEdit);
    exchange.Bind(kSerialNumberEdit, serialNumberEdit);
    exchange.Bind(kVendorIdEdit, vendorIdEdit);
    exchange.Text(kDeviceRevisionEdit, deviceRevisionText, 4);
    exchange.Text(kManufacturerEdit, manufacturerText, 44);
    exchange.Text(kProductIdEdit, productIdText, 4);
    exchange.Text(kProductStringEdit, productStringText, 48);
    exchange.Text(kSerialNumberEdit, serialNumberText, 20);
    exchange.Text(kVendorIdEdit, vendorIdText, 4);
}

bool CMorlindDlg::OnInitDialog() {
    Dialog::OnInitDialog();  // 1: the data exchange empties the fields and sets their limits
    AppendAboutEntry();      // 2
    SetIcon(appIcon, true);  // 3
    SetIcon(appIcon, false);
    // 4: the lists are picked from, the path boxes and edit fields are typed into.
    for (platform::qt::Control* list : {&languageList, &speedList, &powerList}) {
        list->SetReadOnly(true);
    }
    for (platform::qt::Control* field :
         {&iniPathBox, &binPathBox, &vendorIdEdit, &productIdEdit, &deviceRevisionEdit,
          &serialNumberEdit, &manufacturerEdit, &productStringEdit}) {
        field->SetReadOnly(false);
    }
    // A field holds one byte per character, so a character with no one-byte form can't be
    // typed or pasted into it.
    for (platform::qt::Control* field :
         {&vendorIdEdit, &productIdEdit, &deviceRevisionEdit, &serialNumberEdit, &manufacturerEdit,
          &productStringEdit}) {
        field->SetCharacterFilter(config::IsFieldCharacter);
    }
    // ShowStartupDefaults sets form, which FillChoiceLists reads to choose each list's selection,
    // so swapping these two calls would select from the old form state.
    ShowStartupDefaults();                                // 5 to 7
    FillChoiceLists();                                    // 8 to 10, after the defaults
    flags = {};                                           // 11
    setWindowTitle(QString::fromUtf8(kMainDialogTitle));  // 12
    return true;                                          // 13: focus on the Vendor ID field
}

void CMorlindDlg::AppendAboutEntry() {
    platform::qt::SystemMenu* menu = GetSystemMenu();
    // Without a system menu, or with an empty About string, neither the separator nor the entry is
    // added, so the About command can't be chosen.
    if (menu == nullptr) {
        return;
    }
    const QString about = LoadResourceString(kAboutBoxString);
    if (!about.isEmpty()) {
        menu->AppendSeparator();
        menu->AppendItem(kAboutCommand, about);
    }
}

void CMorlindDlg::ShowStartupDefaults() {
    form = config::StartupFormState();
    const config::FormInput shown = config::FormOf(form);
    for (const config::TextFieldRule& rule : config::kTextFieldRules) {
        // Each text field shows its start-up bytes one character per byte, in the control that
        // ControlFor gives for the rule's field.
        Item(ControlFor(rule.field)).SetText(FieldText(config::TextOf(shown, rule.field)));
    }
}

void CMorlindDlg::FillChoiceLists() {
    // Each list shows the start-up value's choice.
    const config::FormInput shown = config::FormOf(form);
    languageList.AddItem(QStringLiteral("English"));
    languageList.Select(shown.languageIndex);
    // The list sorts them: Full (0), High (1), Super (2).
    for (const char* speed : {"Super", "High", "Full"}) {
        speedList.AddItem(QString::fromLatin1(speed));
    }
    // Select takes the position in the sorted list, so index 1 picks High whatever order the items
    // were added in.
    speedList.Select(shown.speedIndex);
    powerList.AddItem(QStringLiteral("Self"));
    powerList.Select(shown.powerIndex);
}

void CMorlindDlg::OnClear() {
    // Only the INI path and the six text edits are emptied; the bin path and the three lists keep
    // their values.
    for (platform::qt::Control* field :
         {&iniPathBox, &vendorIdEdit, &productIdEdit, &deviceRevisionEdit, &serialNumberEdit,
          &manufacturerEdit, &productStringEdit}) {
        field->SetText(QString());
    }
    // Drops the record of the last passing commit; commitOnly is left as it was.
    flags.commitSucceeded = 0;
}

void CMorlindDlg::OnSysCommand(unsigned command, std::intptr_t parameter) {
    // The low four bits of the command are masked off before the comparison; every other command
    // goes to the base dialog.
    if ((command & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.DoModal();
        return;
    }
    Dialog::OnSysCommand(command, parameter);
}

void CMorlindDlg::OnPaint() {
    if (!isMinimized()) {
        Dialog::OnPaint();
        return;
    }
    QPainter painter(this);
    painter.eraseRect(rect());
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    // Centres the icon and rounds the half up: a 33-pixel-wide client area with a 32-pixel icon
    // gives (33 - 32 + 1) / 2 = 1.
    const int x = (width() - iconSize + 1) / 2;
    const int y = (height() - iconSize + 1) / 2;
    painter.drawPixmap(x, y, appIcon.pixmap(iconSize, iconSize));
}

}  // namespace ui
