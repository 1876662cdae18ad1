/*
 * Each operation picks its action by the widget's kind; a widget of no handled kind does nothing
 * and answers an empty text, 0, -1 or false. The widget is held through a QPointer, so once it is
 * deleted every call meets null and acts as for an unknown id. Items are added through
 * InsertKeepingSelection, so adding never changes what is selected or typed.
 */
#include "platform/qt/control.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include "platform/qt/combo_box.h"
#include "platform/qt/limited_line_edit.h"

#include <utility>

namespace platform::qt {

namespace {

ComboBox* AsList(QWidget* widget) {
    return qobject_cast<ComboBox*>(widget);
}

// LimitedLineEdit declares no Q_OBJECT, so it has no meta-object of its own for qobject_cast to
// match; dynamic_cast finds it.
LimitedLineEdit* AsEdit(QWidget* widget) {
    return dynamic_cast<LimitedLineEdit*>(widget);
}

// Adding to a list selects nothing and leaves a path box's text alone; QComboBox would select
// the first item put into an empty list.
void InsertKeepingSelection(ComboBox& list, int position, const QString& text) {
    // Example: an empty editable list showing the typed "fw.bin" gets an item; Qt makes that item
    // current and shows its text, so the index is set back to -1 and "fw.bin" is restored.
    const bool hadSelection = list.currentIndex() != -1;
    const QString editText = list.isEditable() ? list.currentText() : QString();
    list.insertItem(position, text);
    if (!hadSelection) {
        list.setCurrentIndex(-1);
        if (list.isEditable()) {
            list.setEditText(editText);
        }
    }
}

}  // namespace

QString Control::Text() const {
    if (auto* edit = AsEdit(widget)) {
        return edit->text();
    }
    if (auto* list = AsList(widget)) {
        return list->currentText();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title();
    }
    return {};
}

void Control::SetText(const QString& text) {
    if (auto* edit = AsEdit(widget)) {
        edit->SetProgramText(text);
    } else if (auto* list = AsList(widget)) {
        // A list that isn't editable shows its selected item, which setting text leaves alone.
        if (list->isEditable()) {
            list->setEditText(text);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    }
}

void Control::SetLimit(int limit) {
    if (auto* edit = AsEdit(widget)) {
        edit->SetTypingLimit(limit);
    }
}

void Control::SetCharacterFilter(std::function<bool(char32_t)> accepts) {
    if (auto* edit = AsEdit(widget)) {
        edit->SetCharacterFilter(std::move(accepts));
    }
}

// Any widget other than an edit field answers 0, the same as an edit field without a limit.
int Control::Limit() const {
    auto* edit = AsEdit(widget);
    return edit != nullptr ? edit->TypingLimit() : 0;
}

void Control::SetReadOnly(bool readOnly) {
    if (auto* edit = AsEdit(widget)) {
        edit->setReadOnly(readOnly);
    } else if (auto* list = AsList(widget); list != nullptr && list->isEditable()) {
        list->lineEdit()->setReadOnly(readOnly);
    }
    // A choice list has no text field: it is read-only by nature.
}

int Control::AddItem(const QString& text) {
    auto* list = AsList(widget);
    if (list == nullptr) {
        return -1;
    }
    // The list itself chooses the index through AddPosition; the item goes there without changing
    // the selection, and that index is returned.
    const int position = list->AddPosition(text);
    InsertKeepingSelection(*list, position, text);
    return position;
}

int Control::InsertItem(int position, const QString& text) {
    auto* list = AsList(widget);
    // Position count is allowed and appends. Example with 3 items: -1 becomes 3 and appends, 3
    // appends too, 4 or -2 is refused with -1.
    if (list == nullptr || position < -1 || position > list->count()) {
        return -1;
    }
    if (position == -1) {
        position = list->count();
    }
    InsertKeepingSelection(*list, position, text);
    return position;
}

bool Control::DeleteItem(int position) {
    auto* list = AsList(widget);
    if (list == nullptr || position < 0 || position >= list->count()) {
        return false;
    }
    list->removeItem(position);
    return true;
}

void Control::ResetContent() {
    if (auto* list = AsList(widget)) {
        list->clear();
        // An editable list's typed text is emptied as well, so neither items nor text remain.
        if (list->isEditable()) {
            list->clearEditText();
        }
    }
}

bool Control::Select(int index) {
    auto* list = AsList(widget);
    if (list == nullptr) {
        return false;
    }
    // Example with 2 items: Select(1) selects it and returns true; Select(5) or Select(-1) clears
    // the selection and any typed text and returns false.
    const bool exists = index >= 0 && index < list->count();
    list->setCurrentIndex(exists ? index : -1);
    if (!exists && list->isEditable()) {
        list->clearEditText();
    }
    return exists;
}

int Control::SelectedIndex() const {
    auto* list = AsList(widget);
    return list != nullptr ? list->currentIndex() : -1;
}

QString Control::ItemText(int index) const {
    auto* list = AsList(widget);
    return list != nullptr ? list->itemText(index) : QString();
}

int Control::Count() const {
    auto* list = AsList(widget);
    return list != nullptr ? list->count() : 0;
}

}  // namespace platform::qt
