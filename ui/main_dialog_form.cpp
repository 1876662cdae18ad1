// Load and Save and Load: the form's fields to and from the configuration model.

#include <QFile>

#include "config/field_text.h"
#include "config/ini_reader.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace ui {

namespace {
// The form's text as field bytes. The fields take no character without a one-byte form, and
// the speed items are plain ASCII, so nothing is left out here.
std::string Bytes(const QString& text) {
    return config::FieldBytesFromText(text.toUtf8().toStdString()).bytes;
}
}  // namespace

QString FieldText(std::string_view bytes) {
    return QString::fromStdString(config::TextFromFieldBytes(bytes));
}

void CMorlindDlg::OnLoad() {
    const std::string path = QFile::encodeName(iniPathBox.Text()).toStdString();
    const config::LoadResult result = config::LoadIniFile(path, table, form);
    for (const config::Assignment& value : result.assignments) {
        ApplyLoadedValue(value.field, FieldText(value.text), value.selectIndex);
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
    input.vendorId = Bytes(vendorIdEdit.Text());
    input.productId = Bytes(productIdEdit.Text());
    input.deviceRevision = Bytes(deviceRevisionEdit.Text());
    input.serialNumber = Bytes(serialNumberEdit.Text());
    input.manufacturerString = Bytes(manufacturerEdit.Text());
    input.productString = Bytes(productStringEdit.Text());
    input.speedIndex = speedList.SelectedIndex();
    input.speedText = input.speedIndex >= 0 ? Bytes(speedList.ItemText(input.speedIndex)) : "";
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
