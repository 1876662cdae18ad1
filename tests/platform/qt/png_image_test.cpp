// Reading the program's PNG pictures: decoded to the size they are shown at, from their "@2x"
// twin on a screen with more device pixels than logical ones, and null for a missing file.

#include "platform/qt/png_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

const QColor kPlain(200, 30, 30);
const QColor kTwin(30, 30, 200);

QString WritePng(const std::filesystem::path& path, int size, const QColor& colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString name = QString::fromStdString(path.string());
    EXPECT_TRUE(image.save(name, "PNG"));
    return name;
}

TEST(ReadPngPixmap, DecodesTheImageForTheScreensPixelRatio) {
    testsupport::TempDir folder;
    const QString withTwin = WritePng(folder / "pic.png", 10, kPlain);
    WritePng(folder / "pic@2x.png", 20, kTwin);
    const QString alone = WritePng(folder / "alone.png", 10, kPlain);
    struct Case {
        QString path;
        QSize shown;
        qreal ratio;
        QSize devicePixels;
        QColor colour;
    };
    for (const Case& c :
         {Case{withTwin, {8, 8}, 1.0, {8, 8}, kPlain}, Case{withTwin, {8, 8}, 2.0, {16, 16}, kTwin},
          Case{withTwin, {}, 1.0, {10, 10}, kPlain}, Case{alone, {8, 8}, 2.0, {16, 16}, kPlain}}) {
        SCOPED_TRACE(c.path.toStdString() + " at " + std::to_string(c.ratio));
        const QPixmap pixmap = platform::qt::ReadPngPixmap(c.path, c.shown, c.ratio);
        EXPECT_EQ(pixmap.size(), c.devicePixels);
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        EXPECT_EQ(pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2).rgb(),
                  c.colour.rgb());
    }
}

TEST(ReadPngPixmap, MissingOrNonPngFileGivesANullPixmap) {
    testsupport::TempDir folder;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString bmp = QString::fromStdString((folder / "pic.png").string());
    ASSERT_TRUE(image.save(bmp, "BMP"));
    EXPECT_TRUE(platform::qt::ReadPngPixmap(bmp).isNull());
    EXPECT_TRUE(platform::qt::ReadPngPixmap(QString::fromStdString((folder / "none.png").string()))
                    .isNull());
}

}  // namespace
