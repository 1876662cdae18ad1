/*
 * An icon whose PNG files are decoded only when first drawn. ImageFor picks the first image at
 * least as large as the request, else the last; with images listed smallest first this is the
 * smallest one that is not too small. Decoded pixmaps are cached per engine, keyed by image size.
 */
#include "platform/qt/deferred_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <map>
#include <vector>

#include "platform/qt/png_image.h"

namespace platform::qt {

namespace {

class DeferredIconEngine : public QIconEngine {
  public:
    explicit DeferredIconEngine(std::vector<IconImage> images) : images(std::move(images)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // Example with sizes 16, 32, 48: a 24x24 request decodes the 32 image and scales it down
        // to 24; a 64x64 request gets the 48 image unscaled. Modes other than Normal get the
        // style's generated look.
        const IconImage* image = ImageFor(size);
        if (image == nullptr) {
            return {};
        }
        QPixmap pixmap = Decoded(*image);
        if (pixmap.width() > size.width() || pixmap.height() > size.height()) {
            pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const IconImage* image = ImageFor(size);
        if (image == nullptr) {
            return {};
        }
        const QSize imageSize(image->size, image->size);
        // Bounded by the request in the same way that pixmap() scales down, so a 24 request over a
        // 32 image answers 24x24.
        return imageSize.boundedTo(size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const IconImage& image : images) {
            sizes.append(QSize(image.size, image.size));
        }
        return sizes;
    }

    bool isNull() override { return images.empty(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // The copy also takes the cache of decoded pixmaps.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

  private:
    const IconImage* ImageFor(const QSize& size) const {
        // The larger side decides: a 20x40 request wants at least 40.
        const int wanted = qMax(size.width(), size.height());
        for (const IconImage& image : images) {
            if (image.size >= wanted) {
                return &image;
            }
        }
        return images.empty() ? nullptr : &images.back();
    }

    QPixmap Decoded(const IconImage& image) {
        auto found = decoded.find(image.size);
        // A failed decode is cached too, so the file is not read again; two images of the same
        // size share the first one decoded.
        if (found == decoded.end()) {
            found = decoded.emplace(image.size, ReadPngPixmap(image.path)).first;
        }
        return found->second;
    }

    std::vector<IconImage> images;
    std::map<int, QPixmap> decoded;
};

}  // namespace

QIcon DeferredIcon(std::span<const IconImage> images) {
    // The span is copied so the engine owns its list; the QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine({images.begin(), images.end()}));
}

}  // namespace platform::qt
