#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/mrc_reader.h"
#include "ui/imagefiles/open_mrc_file_dialog.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// A MODE 1 file of nz sections of nx x ny, values (x + 3 y + 7 z) - 100.
QString writeMode1(const QString& path, int nx, int ny, int nz, float cellX, float cellY)
{
    MrcHeader h;
    h.setInt(MrcHeader::kNX, nx);
    h.setInt(MrcHeader::kNY, ny);
    h.setInt(MrcHeader::kNZ, nz);
    h.setInt(MrcHeader::kMode, 1);
    h.setFloat(MrcHeader::kCellX, cellX);
    h.setFloat(MrcHeader::kCellY, cellY);
    h.setFloat(MrcHeader::kCellZ, float(nz));
    std::vector<std::int16_t> v;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.push_back(std::int16_t(x + 3 * y + 7 * z - 100));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
    f.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * 2));
    return path;
}

void chooseVolume(QDialog* d)
{
    EXPECT_EQ(d->objectName(), "TOpenMRCFileDialog");
    EXPECT_TRUE(d->findChild<QRadioButton*>("imageStack")->isChecked());
    d->findChild<QRadioButton*>("image3D")->setChecked(true);
    d->accept();
}

TEST(MrcReader, OneSectionIsACalibratedImage)
{
    QTemporaryDir dir;
    const QString path = writeMode1(dir.filePath("one.mrc"), 512, 512, 1, 1024.0f, 512.0f);
    std::unique_ptr<TImage> image(readMrcFile(path));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dynamic_cast<TStackImage*>(image.get()), nullptr);
    EXPECT_EQ(image->width, 512);
    EXPECT_FALSE(image->isComplex);
    EXPECT_FLOAT_EQ(image->pixelSizeX, 2.0f);
    EXPECT_FLOAT_EQ(image->pixelSizeY, 1.0f);
    EXPECT_FLOAT_EQ(image->calibratedWidth, 1024.0f);
    EXPECT_EQ(image->unitCode, kUnitAngstrom);
    EXPECT_STREQ(image->unitX, "A");
    EXPECT_STREQ(image->unitY, "A");
    EXPECT_EQ(image->fileType, kImageFileRawFloat);
    EXPECT_EQ(image->filePath, path);
    EXPECT_EQ(image->name, "one");
    EXPECT_FLOAT_EQ(image->store->data[0], -100.0f);
    EXPECT_FLOAT_EQ(image->store->data[512 * 511 + 511], 511 + 3 * 511 - 100.0f);
    EXPECT_TRUE(scriptedUi().calls.empty());
}

TEST(MrcReader, NoSectionsGiveOneMessage)
{
    QTemporaryDir dir;
    const QString path = writeMode1(dir.filePath("none.mrc"), 8, 8, 0, 8, 8);
    EXPECT_EQ(readMrcFile(path), nullptr);
    EXPECT_EQ(readMrcFile(dir.filePath("missing.mrc")), nullptr);
    EXPECT_EQ(scriptedUi().messages(), QStringList({QDir::toNativeSeparators(path) + ": it holds no sections",
                                                    "Unable to open " + dir.filePath("missing.mrc")}));
}

TEST(MrcReader, SeveralSectionsAskForStackOrVolume)
{
    QTemporaryDir dir;
    const QString path = writeMode1(dir.filePath("hundred.mrc"), 8, 6, 100, 16, 12);

    EXPECT_EQ(readMrcFile(path), nullptr); // cancelled
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "dialog");

    scriptedUi().queueDialog(chooseVolume);
    TImage* image = readMrcFile(path);
    auto* section = dynamic_cast<TSectionImage*>(image);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->fileType, kImageFileMrc);
    ASSERT_NE(section->volume, nullptr);
    EXPECT_EQ(section->volume->nz, 100);
    EXPECT_FLOAT_EQ(section->store->data[0], -100.0f); // the first section
    releaseReadImage(image);

    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    image = readMrcFile(path);
    auto* member = dynamic_cast<TStackImage*>(image);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->fileType, kImageFileMrc);
    ASSERT_NE(member->stack, nullptr);
    EXPECT_EQ(member->stack->imageCount(), 100);
    EXPECT_EQ(member->stack->imageAt(0), member);
    EXPECT_FLOAT_EQ(member->stack->imageAt(99)->store->data[0], 7 * 99 - 100.0f);
    releaseReadImage(image);
}

// The committed MRC references: single sections read to their values in
// x, y, z order with mrcfile's voxel sizes, several sections open as
// stacks, and a malformed file gives one message naming it and the reason.
TEST(MrcReader, ReadsEveryReference)
{
    const auto lines = expectedLines("mrc_expected.txt");
    ASSERT_GE(lines.size(), 20u);
    for (const QStringList& f : lines) {
        SCOPED_TRACE(f[0].toStdString());
        scriptedUi().clear();
        const bool several = f[1] != "none" && f[3].toInt() > 1;
        if (several)
            scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
        TImage* image = readMrcFile(dataPath(f[0]));
        if (f[1] == "none") {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(scriptedUi().messages(),
                      QStringList{QDir::toNativeSeparators(dataPath(f[0])) + ": " + restOf(f, 2)});
            continue;
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, f[1].toInt());
        EXPECT_EQ(image->height, f[2].toInt());
        EXPECT_EQ(image->isComplex, f[4] == "1");
        EXPECT_FLOAT_EQ(image->pixelSizeX, f[5].toFloat());
        EXPECT_FLOAT_EQ(image->pixelSizeY, f[6].toFloat());
        EXPECT_FLOAT_EQ(image->calibratedWidth, f[5].toFloat() * f[1].toFloat());
        EXPECT_EQ(image->unitCode, kUnitAngstrom);
        if (several) {
            auto* member = dynamic_cast<TStackImage*>(image);
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->stack->imageCount(), f[3].toInt());
            EXPECT_FLOAT_EQ(member->store->data[0], f[11].toFloat());
        } else {
            expectFloats(*image, f[9].toLong(), f[10].toDouble(), f[11].toDouble(), f[12].toDouble());
        }
        releaseReadImage(image);
    }
}

} // namespace
