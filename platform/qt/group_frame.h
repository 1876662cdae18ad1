#pragma once

// A group box as the dialog templates mean it: an etched rectangle with its caption in the
// top line, framing the controls placed over it. It is a QGroupBox in all but its painting, so
// its caption, accessibility and text handling stay Qt's.
//
// It paints itself because the widget styles draw a group box's frame from a picture among
// Qt's resources that they load by file name without naming its format; Qt then loads every
// image format plugin to ask whether it reads the picture, which costs the first paint of a
// dialog some milliseconds. The etched line is drawn in the palette's colours instead.

#include <QGroupBox>

namespace platform::qt {

class GroupFrame : public QGroupBox {
  public:
    GroupFrame(const QString& title, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform::qt
