/*
 * The register debug dialog: its message map sends the Write and Read buttons' clicks to OnWrite
 * and OnRead, and DoDataExchange ties the four edits and the grid area to their template controls.
 * OnInitDialog sets the grid up with the header labels found by their captions. Each read or write
 * turns the edits' texts into UTF-8 and hands them, with the prompts given at construction, to the
 * register procedures; a read's result is shown in the same grid label.
 */
#include "ui/debug_dialog.h"

#include <QLabel>
#include <string>

#include "ui/debug_dialog_template.h"
#include "ui/register_grid_view.h"
#include "ui/register_procedures.h"

namespace ui {

namespace {

using platform::qt::Event;
using platform::qt::Handle;
using platform::qt::MessageEntry;

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// The header labels have no identifier; the template's captions find them.
QLabel* LabelWithText(const QWidget& dialog, const char* text) {
    // The first label whose text equals the caption is taken; with none, SetUpRegisterGrid
    // receives a null header.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8(text)) {
            return label;
        }
    }
    return nullptr;
}

}  // namespace

const MessageEntry CdebugDlg::kMessageMap[] = {
    {kWriteButton, Event::Clicked, &Handle<CdebugDlg, &CdebugDlg::OnWrite>},
    {kReadButton, Event::Clicked, &Handle<CdebugDlg, &CdebugDlg::OnRead>},
};

CdebugDlg::CdebugDlg(platform::Prompts& prompts, QWidget* parent)
    : Dialog(DebugDialogTemplate(), parent), prompts(prompts) {}

CdebugDlg::~CdebugDlg() = default;

std::span<const MessageEntry> CdebugDlg::GetMessageMap() const {
    return kMessageMap;
}

void CdebugDlg::DoDataExchange(platform::qt::DataExchange& exchange) {
    Dialog::DoDataExchange(exchange);
    exchange.Bind(kReadAddressEdit, readAddressEdit);
    exchange.Bind(kReadLengthEdit, readLengthEdit);
    exchange.Bind(kWriteAddressEdit, writeAddressEdit);
    exchange.Bind(kWriteValueEdit, writeValueEdit);
    exchange.Bind(kRegisterGrid, gridArea);
}

bool CdebugDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The grid is set up only when the bound control is a QLabel; otherwise the dialog opens
    // without one.
    if (auto* grid = qobject_cast<QLabel*>(gridArea.Widget())) {
        SetUpRegisterGrid(*grid, LabelWithText(*this, kGridColumnHeader),
                          LabelWithText(*this, kGridRowHeader));
    }
    return true;
}

// OK closes the dialog just as Cancel does.
void CdebugDlg::OnOK() {
    OnCancel();
}

void CdebugDlg::OnRead() {
    const auto grid =
        RunRegisterRead(Utf8(readAddressEdit.Text()), Utf8(readLengthEdit.Text()), prompts);
    auto* gridLabel = qobject_cast<QLabel*>(gridArea.Widget());
    // A read that gives no grid leaves the grid shown before in place.
    if (grid && gridLabel != nullptr) {
        ShowRegisterGrid(*gridLabel, QString::fromStdString(*grid));
    }
}

void CdebugDlg::OnWrite() {
    RunRegisterWrite(Utf8(writeAddressEdit.Text()), Utf8(writeValueEdit.Text()), prompts);
}

}  // namespace ui
