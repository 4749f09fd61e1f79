// Window pictures written as files: the GIF colour table, and a save over an
// old file that fails on a full disk.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "model/movie/gif_writer.h"
#include "small_file_system.h"

namespace {

// Shaded balls of three colours on black, as a crystal view draws atoms.
QImage shadedBalls()
{
    QImage picture(240, 120, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(200, 40, 40), QColor(60, 90, 220), QColor(210, 210, 210)};
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(40 + 80 * i, 60);
        QRadialGradient shade(centre - QPointF(12, 12), 50);
        shade.setColorAt(0, Qt::white);
        shade.setColorAt(0.3, colours[i]);
        shade.setColorAt(1, Qt::black);
        painter.setBrush(shade);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, 38, 38);
    }
    return picture;
}

QSet<QRgb> coloursOf(const QImage& image)
{
    QSet<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y));
    return colours;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(PictureFiles, GifKeepsTheShadingOfABall)
{
    QTemporaryDir folder;
    const QImage picture = shadedBalls();
    ASSERT_GT(coloursOf(picture).size(), 256);
    const QString path = folder.filePath("balls.gif");
    QString reason;
    ASSERT_TRUE(writePictureFile(picture, path, &reason)) << reason.toStdString();

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "gif");
    const QImage back = reader.read();
    ASSERT_EQ(back.size(), picture.size());
    const int used = coloursOf(back).size();
    EXPECT_GT(used, 200);
    EXPECT_LE(used, 256);
    // Every pixel stays near its colour: no rings of one colour across a ball.
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y), b = back.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, d);
            sum += d;
        }
    EXPECT_LE(worst, 24);
    EXPECT_LT(sum / (picture.width() * picture.height()), 2.0);

    // A picture of few colours keeps them exactly.
    QImage flat(50, 20, QImage::Format_RGB32);
    flat.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 50; ++x)
        flat.setPixel(x, 10, qRgb(x * 5, 0, 255 - x * 5));
    ASSERT_TRUE(writePictureFile(flat, path));
    EXPECT_EQ(QImageReader(path).read().convertToFormat(QImage::Format_RGB32), flat);
    EXPECT_EQ(gifColorTable(flat).size(), 51);
}

// The new picture is written beside the old file and renamed over it only
// when it is whole: a full disk keeps the old file and says why.
TEST(PictureFiles, FailedSaveKeepsTheOldFile)
{
    SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root in a privileged container)";
    const QImage picture = shadedBalls();
    for (const char* name : {"window.png", "window.gif", "window.tif"}) {
        SCOPED_TRACE(name);
        const QString path = disk.path(name);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the previous picture");
        old.close();
        ASSERT_TRUE(disk.fill());
        QString reason;
        EXPECT_FALSE(writePictureFile(picture, path, &reason));
        EXPECT_EQ(reason, "No space left on device");
        EXPECT_EQ(contents(path), "the previous picture");
        ASSERT_TRUE(disk.unfill());
        EXPECT_EQ(QDir(disk.path(".")).entryList(QDir::Files | QDir::Hidden), QStringList{name})
            << "a temporary file was left";
        QFile::remove(path);
    }
}

TEST(PictureFiles, UnknownFormatIsNamed)
{
    QTemporaryDir folder;
    QString reason;
    EXPECT_FALSE(writePictureFile(shadedBalls(), folder.filePath("window.xyzzy"), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath("window.xyzzy")));
}

} // namespace
