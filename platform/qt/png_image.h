#pragma once

// The program's own pictures are PNG files among its Qt resources. They are read with the
// format named, so that Qt doesn't first load every image format plugin it has (GIF, ICO, JPEG
// and their libraries) to ask each whether it can read the file: that asking costs a start-up
// more than the decoding itself.

#include <QPixmap>
#include <QSize>
#include <QString>

namespace platform::qt {

// The PNG image at `path` as a pixmap of `size` logical pixels drawn at `ratio` device pixels
// per logical pixel: decoded straight to that size, neither kept larger nor scaled again at
// each paint. An invalid `size` keeps the image's own size. Above one device pixel per logical
// pixel, the image's "@2x" twin is decoded where there is one. Null when the file can't be read.
QPixmap ReadPngPixmap(const QString& path, QSize size = {}, qreal ratio = 1.0);

}  // namespace platform::qt
