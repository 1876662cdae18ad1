/*
 * FitMaxLength keeps QLineEdit's maximum at the larger of the typing limit (Qt's largest length
 * when there is none) and the current length, after each user edit and after program text. A
 * validator drops refused characters from user edits.
 */
#include "platform/qt/limited_line_edit.h"

#include <QValidator>
#include <algorithm>
#include <utility>

namespace platform::qt {

namespace {
constexpr int kQtLargestLength = 32767;

// Takes the characters the filter refuses out of every edit the user makes; the cursor keeps
// its place among the characters that stay. Text set by the program is not validated by Qt.
class FilterValidator : public QValidator {
  public:
    FilterValidator(LimitedLineEdit::CharacterFilter accepts, QObject* parent)
        : QValidator(parent), accepts(std::move(accepts)) {}

    // Example, digits only: "1a23" with the cursor at 3 (after "2") becomes "123" with the cursor
    // at 2, still after "2". Positions count UTF-16 units, as the cursor does.
    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int keptBeforeCursor = 0;
        int at = 0;
        for (const char32_t character : input.toUcs4()) {
            const QString units = QString::fromUcs4(&character, 1);
            if (accepts(character)) {
                kept += units;
                if (at < pos) {
                    keptBeforeCursor += static_cast<int>(units.size());
                }
            }
            at += static_cast<int>(units.size());
        }
        input = kept;
        pos = keptBeforeCursor;
        return Acceptable;
    }

  private:
    LimitedLineEdit::CharacterFilter accepts;
};
}  // namespace

LimitedLineEdit::LimitedLineEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires only for the user's edits, not for setText.
    connect(this, &QLineEdit::textEdited, this, [this] { FitMaxLength(); });
}

void LimitedLineEdit::SetTypingLimit(int limit) {
    typingLimit = std::max(limit, 0);
    FitMaxLength();
}

void LimitedLineEdit::SetCharacterFilter(CharacterFilter accepts) {
    setValidator(accepts ? new FilterValidator(std::move(accepts), this) : nullptr);
}

void LimitedLineEdit::SetProgramText(const QString& text) {
    // Raised first so setText cannot cut the text. Example: limit 8 and 12 characters set gives a
    // maximum of 12; when the user deletes down to 7, the maximum falls back to 8.
    setMaxLength(std::max(static_cast<int>(text.size()), kQtLargestLength));
    setText(text);
    FitMaxLength();
}

void LimitedLineEdit::FitMaxLength() {
    const int limit = typingLimit == 0 ? kQtLargestLength : typingLimit;
    setMaxLength(std::max(limit, static_cast<int>(text().size())));
}

}  // namespace platform::qt
