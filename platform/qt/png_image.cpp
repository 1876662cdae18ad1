#include "platform/qt/png_image.h"

#include <QFile>
#include <QImageReader>

namespace platform::qt {

namespace {

// The file to decode for drawing at `ratio`: the image's twin drawn at twice the size
// ("logo@2x.png" beside "logo.png") when the screen has more than one device pixel per
// logical pixel and there is one. Decoding the larger one for a plain screen only to shrink
// it would cost four times the pixels.
QString SourceFor(const QString& path, qreal ratio) {
    constexpr QLatin1StringView kSuffix(".png");
    if (ratio > 1.0 && path.endsWith(kSuffix)) {
        QString twin = path.chopped(kSuffix.size()) + QLatin1StringView("@2x") + kSuffix;
        if (QFile::exists(twin)) {
            return twin;
        }
    }
    return path;
}

}  // namespace

QPixmap ReadPngPixmap(const QString& path, QSize size, qreal ratio) {
    QImageReader reader(SourceFor(path, ratio), "png");
    reader.setAutoDetectImageFormat(false);
    if (size.isValid()) {
        reader.setScaledSize(size * ratio);
    }
    QPixmap pixmap = QPixmap::fromImage(reader.read());
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace platform::qt
