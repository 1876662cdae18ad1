#include "platform/qt/group_frame.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace platform::qt {

namespace {

// Free space between the caption and the line it interrupts, in pixels on each side.
constexpr int kCaptionGap = 2;

}  // namespace

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void GroupFrame::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QRect caption =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    // The caption stands a character in from the corner, so the corner stays drawn.
    const int indent = fontMetrics().averageCharWidth();
    caption.translate(isRightToLeft() ? -indent : indent, 0);
    QRect frame = rect();
    QPainter painter(this);
    if (!title().isEmpty()) {
        // The top line runs through the middle of the caption, which interrupts it.
        frame.setTop(caption.center().y());
        painter.setClipRegion(QRegion(rect()) - caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0));
    }
    qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
    painter.setClipping(false);
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    flags |= style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) ? Qt::TextShowMnemonic
                                                                             : Qt::TextHideMnemonic;
    style()->drawItemText(&painter, caption, flags, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

}  // namespace platform::qt
