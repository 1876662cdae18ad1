/*
 * Both classes push onto Qt's stack of override cursors and pop in their destructors, so they must
 * end in reverse order; CursorPause pushes an arrow only when the top cursor is a wait cursor.
 */
#include "platform/qt/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::qt {

BusyCursor::BusyCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

CursorPause::CursorPause() {
    const QCursor* current = QGuiApplication::overrideCursor();
    paused = current != nullptr && current->shape() == Qt::WaitCursor;
    if (paused) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
}

CursorPause::~CursorPause() {
    if (paused) {
        QGuiApplication::restoreOverrideCursor();
    }
}

}  // namespace platform::qt
