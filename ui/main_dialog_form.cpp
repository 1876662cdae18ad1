// Load and Save and Load: the form's fields to and from the configuration model.

#include <QFile>

#include "config/ini_reader.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace ui {

namespace {
std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}
}  // namespace

void CMorlindDlg::OnLoad() {
    const std::string path = QFile::encodeName(iniPathBox.Text()).toStdString();
    const config::LoadResult result = config::LoadIniFile(path, table, form);
    for (const config::Assignment& value : result.assignments) {
        ApplyLoadedValue(value.field, QString::fromStdString(value.text), value.selectIndex);
    }
    if (result.refusal) {
        ShowRefusal(*result.refusal, prompts);
    }
}

void CMorlindDlg::OnSaveAndLoad() {
    RunSaveAndLoad(ReadFormInput(), State());
}

config::FormInput CMorlindDlg::ReadFormInput() const {
    config::FormInput input;
    input.vendorId = Utf8(vendorIdEdit.Text());
    input.productId = Utf8(productIdEdit.Text());
    input.deviceRevision = Utf8(deviceRevisionEdit.Text());
    input.serialNumber = Utf8(serialNumberEdit.Text());
    input.manufacturerString = Utf8(manufacturerEdit.Text());
    input.productString = Utf8(productStringEdit.Text());
    input.speedIndex = speedList.SelectedIndex();
    input.speedText = input.speedIndex >= 0 ? Utf8(speedList.ItemText(input.speedIndex)) : "";
    input.languageIndex = languageList.SelectedIndex();
    input.powerIndex = powerList.SelectedIndex();
    return input;
}

void CMorlindDlg::ApplyLoadedValue(const config::FormField& field, const QString& text,
                                   int selectIndex) {
    platform::qt::Control control = Item(ControlFor(field));
    if (selectIndex >= 0) {
        control.Select(selectIndex);
    } else {
        control.SetText(text);
    }
}

}  // namespace ui
