/*
 * Writes small MRC files into temporary folders, reads them back with readMrcFile and checks the
 * pixels, the calibration and the messages; committed reference files are read against a table of
 * expected figures. The user's part is played by scriptedUi(), which records dialogs and messages:
 * a test queues a dialog script before the read that needs it and looks at the record afterwards.
 * That record is shared by successive reads, so the loops clear it before each case. Files with
 * one section open without a question, while those with several ask whether to open a stack or a
 * volume, and the tests tell the results apart by dynamic_cast.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cmath>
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
    // The grid sizes kMX, kMY and kMZ are not set here, unlike in writeMap. The tests still expect
    // cell length over pixel count as the pixel size, such as 1024 / 512 = 2.
    MrcHeader h;
    h.setInt(MrcHeader::kNX, nx);
    h.setInt(MrcHeader::kNY, ny);
    h.setInt(MrcHeader::kNZ, nz);
    h.setInt(MrcHeader::kMode, 1);
    h.setFloat(MrcHeader::kCellX, cellX);
    h.setFloat(MrcHeader::kCellY, cellY);
    h.setFloat(MrcHeader::kCellZ, float(nz));
    std::vector<std::int16_t> v;
    // x runs fastest, then y, then z, so the value at (x, y) of a section lies at index y * nx +
    // x. With nz = 0 nothing is added and the file is the header alone.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.push_back(std::int16_t(x + 3 * y + 7 * z - 100));
    // f is closed by its destructor on return, so the bytes are on disk before a caller hands the
    // path to the reader.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
    f.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * 2));
    return path;
}

// A script for queueDialog that picks the volume. It first checks that the stack is the
// preselected choice, which the scripts that merely accept the dialog rely on.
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
    // A unique_ptr is enough for this plain image; the tests that may get a stack member or a
    // volume's section call releaseReadImage instead.
    std::unique_ptr<TImage> image(readMrcFile(path));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dynamic_cast<TStackImage*>(image.get()), nullptr);
    EXPECT_EQ(image->width, 512);
    EXPECT_FALSE(image->isComplex);
    EXPECT_FLOAT_EQ(image->pixelSizeX, 2.0f);
    EXPECT_FLOAT_EQ(image->pixelSizeY, 1.0f);
    EXPECT_FLOAT_EQ(image->calibratedWidth, 1024.0f);
    EXPECT_EQ(image->unitCode, kUnitAngstrom);
    EXPECT_STREQ(image->unitX, "\u00c5");
    EXPECT_STREQ(image->unitY, "\u00c5");
    // A single section is expected as kImageFileRawFloat, whereas stacks and volumes below carry
    // kImageFileMrc.
    EXPECT_EQ(image->fileType, kImageFileRawFloat);
    EXPECT_EQ(image->filePath, path);
    EXPECT_EQ(image->name, "one");
    EXPECT_FLOAT_EQ(image->store->data[0], -100.0f);
    // The last pixel, x = y = 511: 511 + 1533 - 100 = 1944. A wrong row length or a shifted start
    // would show here even if the first pixel were right.
    EXPECT_FLOAT_EQ(image->store->data[512 * 511 + 511], 511 + 3 * 511 - 100.0f);
    // Neither a dialog nor a message: one section leaves nothing to choose.
    EXPECT_TRUE(scriptedUi().calls.empty());
}

TEST(MrcReader, NoSectionsGiveOneMessage)
{
    QTemporaryDir dir;
    const QString path = writeMode1(dir.filePath("none.mrc"), 8, 8, 0, 8, 8);
    EXPECT_EQ(readMrcFile(path), nullptr);
    // This file was never written. The record is not cleared between the two reads, so both
    // messages are compared together, in the order of the calls.
    EXPECT_EQ(readMrcFile(dir.filePath("missing.mrc")), nullptr);
    // A file that cannot be opened says why.
    EXPECT_EQ(scriptedUi().messages(),
              QStringList({QDir::toNativeSeparators(path) + ": it holds no sections",
                           QDir::toNativeSeparators(dir.filePath("missing.mrc")) + ": it cannot be read: No such file or directory"}));
    EXPECT_EQ(scriptedUi().calls.back().title, "Unable to open file");
}

TEST(MrcReader, SeveralSectionsAskForStackOrVolume)
{
    QTemporaryDir dir;
    const QString path = writeMode1(dir.filePath("hundred.mrc"), 8, 6, 100, 16, 12);

    // With no script queued the dialog counts as cancelled. It is still recorded, and it is the
    // sole call, so cancelling brings no message.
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

    // Accepting without touching the buttons keeps the preselected stack.
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    image = readMrcFile(path);
    auto* member = dynamic_cast<TStackImage*>(image);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->fileType, kImageFileMrc);
    ASSERT_NE(member->stack, nullptr);
    EXPECT_EQ(member->stack->imageCount(), 100);
    // The image returned is the stack's own first member, not a separate copy of it.
    EXPECT_EQ(member->stack->imageAt(0), member);
    // Section 99 starts at 7 * 99 - 100 = 593, which shows that the sections keep their order in
    // the file.
    EXPECT_FLOAT_EQ(member->stack->imageAt(99)->store->data[0], 7 * 99 - 100.0f);
    releaseReadImage(image);
}

// A movie's cell often gives no spacing between its frames (cell Z 0): its
// images are then no distance apart, where 1 A was made up and a save as
// TIFF said it could not hold "1 A between images". Cell lengths below 0
// calibrate nothing and are told; a cell of 0 is how files give no
// calibration, and says nothing.
TEST(MrcReader, TheCellGivesOnlyWhatItHolds)
{
    QTemporaryDir dir;
    const QString negative = QStringLiteral(
        ": its cell gives the lengths X = -5 \u00C5 and Y = -5 \u00C5, which are no lengths: Quarvex takes no "
        "calibration from them.");
    // The step is cell Z over the number of sections: 8 / 4 = 2 for spaced.mrc. In tilted.mrc only
    // Z is negative, so the step is dropped and told while X and Y still calibrate the image.
    const struct {
        const char* name;
        int sections;
        float x, y, z;
        float step;       // between the images of a stack, 0: none given
        bool calibrated;  // in angstroms
        QString message;  // after the path; none: silent
    } cases[] = {
        {"movie.mrc", 4, -5, -5, 0, 0, false, negative},
        {"frames.mrc", 4, 0, 0, 0, 0, false, {}},
        {"calibrated.mrc", 4, 16, 12, 0, 0, true, {}},
        {"spaced.mrc", 4, 16, 12, 8, 2, true, {}},
        {"tilted.mrc", 4, 16, 12, -3, 0, true,
         ": its cell gives the length Z = -3 \u00C5, which is no length: Quarvex takes no calibration from it."},
        {"one.mrc", 1, -5, -5, 0, 0, false, negative},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeMode1(dir.filePath(c.name), 8, 6, c.sections, c.x, c.y);
        {
            // ReadWrite keeps the bytes already there, where WriteOnly alone would truncate the
            // file. writeMode1 has stored the section count as cell Z, and the case's own value
            // replaces it at that byte offset. The inner scope closes the file before it is read.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(MrcHeader::kCellZ));
            f.write(reinterpret_cast<const char*>(&c.z), 4);
        }
        scriptedUi().clear();
        // A single section opens no dialog, so a script queued for it would go unused.
        if (c.sections > 1)
            scriptedUi().queueDialog([](QDialog* d) { d->accept(); }); // a stack
        TImage* image = readMrcFile(path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(scriptedUi().messages(),
                  c.message.isEmpty() ? QStringList() : QStringList{QDir::toNativeSeparators(path) + c.message});
        EXPECT_EQ(image->unitCode, c.calibrated ? kUnitAngstrom : kUnitPixels);
        if (auto* member = dynamic_cast<TStackImage*>(image)) {
            // Without a spacing from the file the step is 1 in pixel units, so the unit has to be
            // checked too: the number alone could pass for 1 angstrom.
            EXPECT_FLOAT_EQ(member->stack->step, c.step > 0 ? c.step : 1.0f);
            EXPECT_STREQ(member->stack->unitZ, unitTextX(c.step > 0 ? kUnitAngstrom : kUnitPixels));
        }
        // What a TIFF cannot hold is only what the file gave.
        const QStringList lost = contentsLeftOut(*image, kImageFileTiffFloat);
        EXPECT_EQ(lost.join(' ').contains("between images"), c.step > 0) << lost.join(" | ").toStdString();
        // An uncalibrated image loses nothing as a TIFF. A calibrated one does even without a
        // spacing, as in calibrated.mrc, so the two checks differ.
        EXPECT_EQ(!lost.isEmpty(), c.calibrated) << lost.join(" | ").toStdString();
        releaseReadImage(image);
    }
}

// The committed MRC references: single sections read to their values in
// x, y, z order with mrcfile's voxel sizes, several sections open as
// stacks, and a malformed file gives one message naming it and the reason.
TEST(MrcReader, ReadsEveryReference)
{
    const auto lines = expectedLines("mrc_expected.txt");
    // Keeps a missing or shortened table from passing through a loop that checks little or
    // nothing.
    ASSERT_GE(lines.size(), 20u);
    for (const QStringList& f : lines) {
        SCOPED_TRACE(f[0].toStdString());
        scriptedUi().clear();
        // "none" is tested first because such a line holds the words of the reason from column 2
        // on, so its column 3 is no section count.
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
            // For a stack just the first value of the first section is compared, with column 11; a
            // single section is checked against columns 9 to 12.
            EXPECT_FLOAT_EQ(member->store->data[0], f[11].toFloat());
        } else {
            expectFloats(*image, f[9].toLong(), f[10].toDouble(), f[11].toDouble(), f[12].toDouble());
        }
        releaseReadImage(image);
    }
}

// A map as an electron-density database serves it: 20 x 20 x 20 floats of
// 11.4 A, a blob on noise, after an extended header of 240 bytes whose
// length the header gives as `nsymbt`; `trailing` bytes follow the data.
QString writeMap(const QString& path, int nsymbt, int trailing)
{
    // nsymbt goes into the header only, and 240 bytes of extended header are written whatever it
    // says. A value other than 240 thus makes a header that disagrees with its file.
    const int n = 20;
    MrcHeader h;
    for (const int size : {MrcHeader::kNX, MrcHeader::kNY, MrcHeader::kNZ, MrcHeader::kMX, MrcHeader::kMY,
                           MrcHeader::kMZ})
        h.setInt(size, n);
    h.setInt(MrcHeader::kMode, 2);
    // The cell is 11.4 * 20 = 228 long, which over 20 voxels gives back 11.4 each.
    for (const int cell : {MrcHeader::kCellX, MrcHeader::kCellY, MrcHeader::kCellZ})
        h.setFloat(cell, 11.4f * n);
    h.setInt(MrcHeader::kNsymbt, nsymbt);
    std::vector<float> v;
    std::uint32_t noise = 12345;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, and the fixed start value makes the noise
                // the same on each run.
                noise = noise * 1664525u + 1013904223u;
                const float r2 = float((x - 10) * (x - 10) + (y - 9) * (y - 9) + (z - 11) * (z - 11));
                // The blob peaks at 3 at (10, 9, 11) and falls to about 1.82 three voxels away,
                // where r2 = 9. The upper 24 bits of the noise scale to 0 up to 1, giving -0.1 to
                // 0.1.
                v.push_back(3.0f * std::exp(-r2 / 18.0f) + float(noise >> 8) / float(1 << 24) * 0.2f - 0.1f);
            }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
    f.write(QByteArray(240, 'S')); // symmetry records as text
    f.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * sizeof(float)));
    f.write(QByteArray(trailing, '\0'));
    return path;
}

// Bytes beyond what the header accounts for are told (an extended header
// length set too low places every value early); the file still opens as
// its header describes. A file whose size matches says nothing.
TEST(MrcReader, BytesBeyondTheDataAreTold)
{
    QTemporaryDir dir;
    // The data are 20 * 20 * 20 floats of 4 bytes, 32000 in all. Lowering the extended header from
    // 240 to 96 leaves 240 - 96 = 144 bytes over.
    const auto told = [](const QString& path, int extra, int nsymbt, int data) {
        return QDir::toNativeSeparators(path) +
               QStringLiteral(": it holds %1 bytes more than its header and data account for (1024 bytes of "
                              "header, %2 of extended header and %3 of data), so the image may be misplaced. "
                              "Quarvex opened it as its header describes.")
                   .arg(extra)
                   .arg(nsymbt)
                   .arg(data);
    };
    const struct {
        const char* what;
        QString path;
        bool volume;
        QString message; // none: silent
    } cases[] = {
        {"intact map", writeMap(dir.filePath("intact.map"), 240, 0), true, {}},
        {"extended header length lowered by 144", writeMap(dir.filePath("lowered.map"), 96, 0), true,
         told(dir.filePath("lowered.map"), 144, 96, 32000)},
        {"map with trailing bytes", writeMap(dir.filePath("trailing.mrc"), 240, 7), true,
         told(dir.filePath("trailing.mrc"), 7, 240, 32000)},
        {"one section and a line feed", writeMode1(dir.filePath("one.mrc"), 5, 3, 1, 10, 6), false,
         QDir::toNativeSeparators(dir.filePath("one.mrc")) +
             ": it holds 1 byte more than its header and data account for (1024 bytes of header, 0 of extended "
             "header and 30 of data), so the image may be misplaced. Quarvex opened it as its header describes."},
    };
    // The table above has already written one.mrc with exactly 5 * 3 * 2 = 30 bytes of data; this
    // adds the one byte too many. It is closed before the loop so that the reader sees it.
    QFile one(dir.filePath("one.mrc"));
    ASSERT_TRUE(one.open(QIODevice::Append));
    one.write("\n");
    one.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scriptedUi().clear();
        if (c.volume)
            scriptedUi().queueDialog(chooseVolume);
        TImage* image = readMrcFile(c.path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(scriptedUi().messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // The single-section case is no TSectionImage and skips these checks.
        if (auto* section = dynamic_cast<TSectionImage*>(image)) {
            EXPECT_EQ(section->volume->nz, 20);
            EXPECT_FLOAT_EQ(section->volume->voxelSize[2], 11.4f);
            // Read where the header says the data begin.
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            MrcHeader h;
            std::memcpy(h.header, f.read(MrcHeader::kBytes).constData(), MrcHeader::kBytes);
            // The offset comes from the file's own header, so for lowered.map it falls among the
            // 'S' bytes. The volume must start with that same misplaced value, which shows that
            // the reader follows the header and does not correct it.
            f.seek(h.dataOffset());
            float first = 0;
            f.read(reinterpret_cast<char*>(&first), sizeof first);
            EXPECT_EQ(section->volume->volume->data[0], first);
        }
        releaseReadImage(image);
    }
}

} // namespace
