#include "platform/qt/png_image.h"

#include <QImageReader>

namespace platform::qt {

QPixmap ReadPngPixmap(const QString& path, QSize size, qreal ratio) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    if (size.isValid()) {
        reader.setScaledSize(size * ratio);
    }
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace platform::qt
