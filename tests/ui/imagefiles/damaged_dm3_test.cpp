#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <random>
#include <string>

#include "dm3_writer.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/open_image_file.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

// DM3 files damaged after (or before) their pixel data, as acquired files
// are when a copy breaks off or a disk block is lost: what was read before
// the damage opens with its calibration, the byte scan remains the last
// resort, and either way one message names the file, says where the damage
// lies and what was opened.

namespace {

// Acquired-looking pixels: a smooth background with detector noise.
template <typename T>
QByteArray noisy(std::size_t n, double level, double noise, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> jitter(0.0, noise);
    return dm3::values<T>(n, [&](std::size_t i) { return level + 0.002 * double(i % 4099) + jitter(random); });
}

// A 66-plane int16 series of 64 x 65 pixels of 0.2 nm, its planes 1 apart.
dm3::Image stack()
{
    dm3::Image s;
    s.dataType = 1;
    s.elementType = 2;
    s.dims = {64, 65, 66};
    s.data = noisy<std::int16_t>(64 * 65 * 66, 1200.0, 35.0, 1);
    s.scales = {0.2f, 0.2f, 1.0f};
    s.unitList = {"nm", "nm", ""};
    return s;
}

// A float image with rectangular pixels: 1 nm across, 2 angstroms down.
dm3::Image floatImage()
{
    dm3::Image f;
    f.dataType = 2;
    f.elementType = 6;
    f.dims = {128, 96};
    f.data = noisy<float>(128 * 96, 0.8, 0.05, 2);
    f.scales = {1.0f, 2.0f};
    f.unitList = {"nm", "\xC5"};
    return f;
}

// An energy-loss spectrum: 2048 channels of 0.1 eV from 240 eV (the file's
// origin is the channel of 0 eV).
dm3::Image spectrum()
{
    dm3::Image e;
    e.dataType = 2;
    e.elementType = 6;
    e.dims = {2048, 1};
    e.data = noisy<float>(2048, 5000.0, 70.0, 3);
    e.scale = 0.1f;
    e.origin = -2400.0f;
    e.units = "eV";
    return e;
}

QByteArray written(const dm3::Image& image)
{
    dm3::Options options;
    options.documentTags = 80; // some 7 KB of tags after the image
    return dm3::write({image}, options);
}

void putWord(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (24 - 8 * i));
}

// Where the value of a data tag's first info word (its type) lies.
qsizetype typeWordOf(const QByteArray& bytes, const char* tag)
{
    return bytes.indexOf(QByteArray(tag) + "%%%%") + qsizetype(std::strlen(tag)) + 8;
}

QByteArray withTagType(QByteArray bytes, const char* tag, std::uint32_t type)
{
    putWord(bytes, typeWordOf(bytes, tag), type);
    return bytes;
}

// The Data array's element count: the third info word.
QByteArray withDataCount(QByteArray bytes, std::uint32_t count)
{
    putWord(bytes, typeWordOf(bytes, "Data") + 8, count);
    return bytes;
}

QByteArray withGroupCount(QByteArray bytes, const char* group, std::uint32_t count)
{
    putWord(bytes, group ? bytes.indexOf(group) + qsizetype(std::strlen(group)) + 2 : 14, count);
    return bytes;
}

// The whole tree inside groups nested 10,000 deep.
QByteArray wrapped(const QByteArray& whole)
{
    QByteArray out = whole.left(12) + QByteArray("\x01\x00\x00\x00\x00\x01", 6);
    for (int i = 0; i < 10000; ++i)
        out += QByteArray("\x14\x00\x01g\x01\x00", 6) +
               (i < 9999 ? QByteArray("\x00\x00\x00\x01", 4) : whole.mid(14, 4)); // the innermost: the root's count
    return out + whole.mid(18);
}

const QString kBefore = QStringLiteral("Quarvex read the tags before it and opens what they describe: ");
const QString kScanned = QStringLiteral("Quarvex could not read the tag tree past it and opens what a search of the "
                                        "file for the image's tags found: ");
const QString kScanNote =
    QStringLiteral(" Such a search reads the first axis's scale alone, for every axis, and no origin.");

TEST(DamagedDM3, WhatWasReadBeforeTheDamageOpensAndOneMessageSaysSo)
{
    const QByteArray series = written(stack()), image = written(floatImage()), energy = written(spectrum());
    const QString size = QString::number(image.size());
    const auto at = [](qsizetype byte) { return QString::number(byte); };
    struct Case {
        const char* file;
        QByteArray bytes;
        int width, height, planes;
        float pixelX, pixelY;
        int unitCode;
        float xOrigin;
        QString where;   // in the message's first sentence
        QString outcome; // the message's end
    };
    const QString floatKept = kBefore + "an image of 128 x 96 pixels of 1 nm by 0.2 nm.";
    const QString floatScanned = kScanned + "an image of 128 x 96 pixels of 1 nm." + kScanNote;
    const Case cases[] = {
        {"stack_cut_3kb.dm3", series.left(series.size() - 3072), 64, 65, 66, 0.2f, 0.2f, kUnitNanometre, 0.0f,
         "of the 80 of the group \"DocumentTags\"",
         kBefore + "a stack of 66 images of 64 x 65 pixels of 0.2 nm."},
        {"float_tags_cut.dm3", image.left(image.indexOf("ImageTags") + 40), 128, 96, 1, 1.0f, 0.2f, kUnitNanometre,
         0.0f, "of the 2 of the group \"ImageList.1.ImageTags.Acquisition\"", floatKept},
        {"root_count.dm3", withGroupCount(image, nullptr, 0x80000000u), 128, 96, 1, 1.0f, 0.2f, kUnitNanometre, 0.0f,
         "The file ends at byte " + size + ", inside tag 4 (at byte " + at(image.size() - 8) +
             ") of the 2147483648 of the root group",
         floatKept},
        {"imagelist_count.dm3", withGroupCount(image, "ImageList", 0x80000000u), 128, 96, 1, 1.0f, 0.2f,
         kUnitNanometre, 0.0f,
         "The file ends at byte " + size + ", inside tag 3 (at byte " + at(image.size() - 8) +
             ") of the 2147483648 of the group \"ImageList\"",
         floatKept},
        {"data_count.dm3", withDataCount(image, 0x80000000u), 128, 96, 1, 1.0f, 1.0f, kUnitNanometre, 0.0f,
         "The array's 2147483648 values run past the end of the file (" + size + " bytes) at the tag \"Data\" (byte " +
             at(typeWordOf(image, "Data") + 12) + ")",
         floatScanned},
        {"type_ffffffff.dm3", withTagType(image, "Binning", 0xFFFFFFFFu), 128, 96, 1, 1.0f, 0.2f, kUnitNanometre,
         0.0f,
         "Unknown tag type 4294967295 at the tag \"Binning\" (byte " + at(typeWordOf(image, "Binning")) + ")",
         floatKept},
        {"type_99.dm3", withTagType(image, "DisplayCalibratedUnits", 99), 128, 96, 1, 1.0f, 1.0f, kUnitNanometre,
         0.0f,
         "Unknown tag type 99 at the tag \"DisplayCalibratedUnits\" (byte " +
             at(typeWordOf(image, "DisplayCalibratedUnits")) + ")",
         floatScanned},
        {"nested.dm3", wrapped(image), 128, 96, 1, 1.0f, 1.0f, kUnitNanometre, 0.0f,
         "Its tags are nested more than 64 deep (the group at byte ", floatScanned},
        {"stack_data_count.dm3", withDataCount(series, 0x80000000u), 64, 65, 1, 0.2f, 0.2f, kUnitNanometre, 0.0f,
         "at the tag \"Data\"", kScanned + "an image of 64 x 65 pixels of 0.2 nm." + kScanNote},
        {"spectrum_cut.dm3", energy.left(energy.indexOf("ImageTags") + 40), 2048, 1, 1, 0.1f, 0.1f,
         kUnitElectronVolts, 240.0f, "of the 2 of the group \"ImageList.1.ImageTags.Acquisition\"",
         kBefore + "a spectrum of 2048 channels of 0.1 eV from 240 eV."},
        // The scan knows no energy unit and no origin: the message says what it opened.
        {"spectrum_type_99.dm3", withTagType(energy, "DisplayCalibratedUnits", 99), 2048, 1, 1, 0.1f, 0.1f,
         kUnitPixels, 0.0f, "Unknown tag type 99 at the tag \"DisplayCalibratedUnits\"",
         kScanned + "a spectrum of 2048 channels of 0.1 (no unit)." + kScanNote},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(dm3::save(path, c.bytes));
        scriptedUi().clear();
        TImage* opened = openImageFile(path);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->width, c.width);
        EXPECT_EQ(opened->height, c.height);
        const auto* member = dynamic_cast<TStackImage*>(opened);
        EXPECT_EQ(member && member->stack ? member->stack->imageCount() : 1, c.planes);
        EXPECT_FLOAT_EQ(opened->pixelSizeX, c.pixelX);
        EXPECT_FLOAT_EQ(opened->pixelSizeY, c.pixelY);
        EXPECT_EQ(opened->unitCode, c.unitCode);
        EXPECT_NEAR(opened->xOrigin, c.xOrigin, 1e-3);
        // The pixels are the file's, from the first value on.
        const char* values = c.bytes.constData() + typeWordOf(c.bytes, "Data") + 12;
        float first = 0.0f;
        if (c.width == 64) { // the int16 series
            std::int16_t v = 0;
            std::memcpy(&v, values, 2);
            first = v;
        } else {
            std::memcpy(&first, values, 4);
        }
        EXPECT_FLOAT_EQ(opened->store->data[0], first);

        ASSERT_EQ(scriptedUi().messages().size(), 1);
        const QString message = scriptedUi().messages()[0];
        EXPECT_TRUE(message.startsWith(QDir::toNativeSeparators(path) + ": ")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.where)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(".\n" + c.outcome)) << message.toStdString();
        releaseReadImage(opened);
    }
}

} // namespace
