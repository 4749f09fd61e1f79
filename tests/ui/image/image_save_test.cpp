/*
 * Writes images, volumes and stacks into a temporary folder and checks both the bytes on disk and
 * what the object in memory holds afterwards. Small helpers read a file back and reinterpret its
 * bytes as numbers, so the expected values can be worked out by hand. Tests share the fixture's
 * folder, which is new for each test, and a global microscope wavelength, which a test sets before
 * it checks a header label made from it. Order inside a test matters, because a save can change
 * the image's path, its modified flag or even its pixels, and the next step starts from that
 * state.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/frame/log_window.h"
#include "model/crystal/microscope.h"
#include "model/image/checked_output.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "ui/image/image_window.h"
#include "model/image/mrc_header.h"

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does. A test that has
// to tell the two apart also asks for the file's existence or size.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the bytes instead of casting the pointer, since data at an offset need not be aligned for
// T. A remainder is dropped: 9 bytes read as float give 2 values. The offset must not exceed the
// size, because the count is computed as an unsigned number. Values are taken in the byte order of
// the machine.
template <typename T>
std::vector<T> valuesOf(const QByteArray& bytes, int offset = 0)
{
    std::vector<T> v((bytes.size() - offset) / sizeof(T));
    std::memcpy(v.data(), bytes.constData() + offset, v.size() * sizeof(T));
    return v;
}

// Takes a copy, so a snapshot made before an operation can be compared with the store after it.
std::vector<float> pixelsOf(const TImage& image)
{
    return std::vector<float>(image.store->data, image.store->data + image.store->floatCount());
}

// Calls the object's handler directly, without a window or the event loop, and returns its answer:
// true when the key was used. The event lives on the stack and is valid only during the call.
bool press(TObject& object, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    return object.keyPress(&event, false);
}

// GoogleTest builds a new fixture for each test, and QTemporaryDir deletes its folder with
// everything in it on destruction, so equal file names in two tests cannot collide.
class ImageSaving : public ::testing::Test
{
protected:
    // Only joins the names and creates nothing; a test that writes into a subfolder has to make it
    // first.
    QString path(const QString& name) { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ImageSaving, TextRowsOfRealAndComplexImages)
{
    const float real[4] = {1, 2, 3, 4};
    TImage image(2, 2, real, 90.0f, kPixelFloat);
    // save() has no arguments: destination and format come from the image, so both are set before
    // the call.
    image.filePath = path("real.txt");
    image.fileType = kImageFileText;
    ASSERT_TRUE(image.save());
    // In the real layout the tab stands before each number; in the complex layout below it follows
    // each number, the last one included.
    EXPECT_EQ(contentOf(path("real.txt")), QByteArray("\t1.0\t2.0\n\t3.0\t4.0\n"));
    EXPECT_FALSE(image.isModified);

    // A complex image has one text layout, whether Save As or Save writes it.
    const float pairs[4] = {1, -1, 0.5f, 2};
    // Two pixels, 1 - 1i and 0.5 + 2i, which give one row of four numbers with the real part
    // first.
    TImage complex(2, 1, pairs, 90.0f, kPixelComplexFloat);
    ASSERT_TRUE(complex.saveAs(path("as.txt"), kImageFileText, false));
    EXPECT_EQ(contentOf(path("as.txt")), QByteArray("1.0\t-1.0\t0.5\t2.0\t\n"));
    complex.fileType = kImageFileText;
    // Without the removal, the contents left by saveAs would satisfy the last check even if save()
    // wrote nothing.
    QFile::remove(path("as.txt"));
    ASSERT_TRUE(complex.save()); // saveAs made as.txt its file
    EXPECT_EQ(contentOf(path("as.txt")), QByteArray("1.0\t-1.0\t0.5\t2.0\t\n"));
}

TEST_F(ImageSaving, RawExportScalesOnlyWhereTheTableSays)
{
    std::vector<float> ramp(101);
    for (int i = 0; i <= 100; ++i)
        ramp[i] = float(i);
    TImage small(101, 1, ramp.data(), 90.0f, kPixelFloat);
    // The ramp ends at 100 and fits the signed byte's limit of 127, so the values go out
    // unchanged.
    ASSERT_TRUE(small.exportRawData(path("small.raw"), kPixelInt8, false));
    const std::vector<std::int8_t> unscaled = valuesOf<std::int8_t>(contentOf(path("small.raw")));
    ASSERT_EQ(unscaled.size(), 101u);
    EXPECT_EQ(unscaled[100], 100);
    EXPECT_EQ(unscaled[37], 37);

    for (float& v : ramp)
        v *= 10.0f; // 0 .. 1000
    TImage large(101, 1, ramp.data(), 90.0f, kPixelFloat);
    ASSERT_TRUE(large.exportRawData(path("large.raw"), kPixelInt8, false));
    const std::vector<std::int8_t> scaled = valuesOf<std::int8_t>(contentOf(path("large.raw")));
    // The top value 1000 maps to 127 and fractions are cut off, not rounded: entry 55 is 550 * 127
    // / 1000 = 69.85 and is written as 69.
    for (int i : {0, 37, 55, 100})
        EXPECT_EQ(scaled[i], std::int8_t(std::trunc(ramp[i] * 127.0 / 1000.0))) << i;

    // Byte swapping by element width; an unknown type gives an empty file.
    ASSERT_TRUE(large.exportRawData(path("swapped.raw"), kPixelInt16, true));
    const QByteArray swapped = contentOf(path("swapped.raw"));
    const std::int16_t top = std::int16_t(32767);
    // Entry 100, the top of the ramp, starts at byte 200. It is scaled to 32767 (0x7FFF), so after
    // swapping 0x7F comes first, where the unswapped little-endian order has 0xFF.
    EXPECT_EQ(std::uint8_t(swapped[200]), std::uint8_t(top >> 8));
    EXPECT_TRUE(large.exportRawData(path("none.raw"), PixelType(11), false));
    // contentOf could not tell an empty file from an absent one, hence the separate existence
    // check.
    EXPECT_TRUE(QFile::exists(path("none.raw")));
    EXPECT_EQ(QFileInfo(path("none.raw")).size(), 0);

    // A flat image has no range to scale by: zeros, no division by zero.
    std::vector<float> flat(4, 5.0f);
    TImage level(4, 1, flat.data(), 90.0f, kPixelFloat);
    ASSERT_TRUE(level.exportRawData(path("flat.raw"), kPixelUInt32, false));
    EXPECT_EQ(valuesOf<std::uint32_t>(contentOf(path("flat.raw"))), (std::vector<std::uint32_t>(4, 0)));
}

TEST_F(ImageSaving, ScaledSixteenBitAndTiffConversions)
{
    const float v[3] = {1500, 3000, -600};
    TImage image(3, 1, v, 90.0f, kPixelFloat);
    ASSERT_TRUE(image.saveAs(path("scaled.raw"), kImageFileRawScaled16, false));
    // Each value comes out doubled, the negative one too, so the conversion here is a plain factor
    // without a shift.
    EXPECT_EQ(valuesOf<std::int16_t>(contentOf(path("scaled.raw"))), (std::vector<std::int16_t>{3000, 6000, -1200}));

    // Whole numbers that fit the integer TIFF type are written as they are;
    // anything else is scaled into its range (save scales the image itself,
    // saveAs a copy), and the log says so.
    struct Case {
        // The pixels the image starts with, and below them what the file must hold after either
        // kind of save. The test also derives from the two whether scaling is expected: they
        // differ exactly in the scaled cases.
        std::vector<float> values;
        int fileType;
        std::vector<float> written;
    };
    // Scaling maps minimum to 0 and maximum to the type's top: 4.5 in the third row gives (4.5 -
    // 2.5) / 6 * 255 = 85. That row is scaled for its fractions alone, the fourth because 256 is
    // one above the range, the last because -1 is below it.
    const Case cases[] = {
        {{2, 4, 6, 8}, kImageFileTiff8, {2, 4, 6, 8}},
        {{0, 255, 17, 254}, kImageFileTiff8, {0, 255, 17, 254}},
        {{2.5f, 4.5f, 6.5f, 8.5f}, kImageFileTiff8, {0, 85, 170, 255}},
        {{2, 4, 6, 256}, kImageFileTiff8, {0, 2, 4, 255}},
        {{3, 58055, 0, 65535}, kImageFileTiff16, {3, 58055, 0, 65535}},
        {{-1, 0, 1, 2}, kImageFileTiff16, {0, 21845, 43690, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        const bool scaled = c.values != c.written;
        // Reads from the offset to the end of the file, so additional values behind the four
        // pixels would fail the comparison as well. The values are widened to float to compare
        // directly with the case's vector.
        auto written = [&c](const QString& file) {
            const QByteArray bytes = contentOf(file);
            const int offset = 174; // grey files: the grey palette is not written as a map
            std::vector<float> out;
            if (c.fileType == kImageFileTiff8)
                for (std::uint8_t v : valuesOf<std::uint8_t>(bytes, offset))
                    out.push_back(v);
            else
                for (std::uint16_t v : valuesOf<std::uint16_t>(bytes, offset))
                    out.push_back(v);
            return out;
        };
        // The text logged so far is remembered, so that only what this case adds is searched for
        // the message.
        const QString log = gLogWindow ? gLogWindow->textEdit->toPlainText() : QString();
        TImage tiff(2, 2, c.values.data(), 90.0f, kPixelFloat);
        ASSERT_TRUE(tiff.saveAs(path("copy.tif"), c.fileType, false));
        EXPECT_EQ(pixelsOf(tiff), c.values); // saveAs converts a copy
        EXPECT_EQ(written(path("copy.tif")), c.written);
        // The path is already copy.tif, taken over from saveAs, so save() overwrites the same file
        // and only the type has to be set.
        tiff.fileType = c.fileType;
        ASSERT_TRUE(tiff.save());
        // After save() the image may hold fractions that the file cannot: the 4 in {2, 4, 6, 256}
        // scales to about 2.008 and is written as 2. Truncating makes the two comparable.
        std::vector<float> own = pixelsOf(tiff);
        for (float& v : own)
            v = std::trunc(v);
        EXPECT_EQ(own, c.written);
        EXPECT_EQ(written(path("copy.tif")), c.written);
        const QString logged = gLogWindow ? gLogWindow->textEdit->toPlainText().mid(log.size()) : QString();
        // One message comes from saveAs and one from save(). The second appears only because
        // saveAs left the image's own values unscaled.
        EXPECT_EQ(logged.count("they were scaled into that range"), scaled ? 2 : 0) << logged.toStdString();
    }

    const float w[4] = {2.5f, 4.5f, 6.5f, 8.5f};
    TImage adopt(2, 2, w, 90.0f, kPixelFloat);
    // With true as the last argument the image takes over the converted pixels; with false, as in
    // the loop above, it keeps its own.
    ASSERT_TRUE(adopt.saveAs(path("adopt.tif"), kImageFileTiff8, true));
    EXPECT_EQ(pixelsOf(adopt), (std::vector<float>{0, 85, 170, 255}));
}

TEST_F(ImageSaving, FourierImagesAreWrittenCentredAndFailuresChangeNothing)
{
    std::vector<float> v(16);
    for (int i = 0; i < 16; ++i)
        v[i] = float(i);
    TImage image(4, 4, v.data(), 90.0f, kPixelFloat);
    image.fourierTransform();
    // Snapshot in storage order, origin first. Centring for the file must not disturb it, so it is
    // compared again after each group of writes.
    const std::vector<float> stored = pixelsOf(image);
    image.filePath = path("spectrum.raw");
    ASSERT_TRUE(image.save());
    EXPECT_EQ(pixelsOf(image), stored);
    EXPECT_EQ(image.store->isWrapped, 1);
    const std::vector<float> written = valuesOf<float>(contentOf(path("spectrum.raw")));
    // 4 x 4 complex pixels of two floats each.
    ASSERT_EQ(written.size(), 32u);
    // Written row 2, column 2 (the centre) is the stored origin.
    EXPECT_EQ(written[2 * (2 * 4 + 2)], stored[0]);
    // Negative coordinates count back from the origin of a wrapped store: -2 in a row of 4 is
    // storage column 2. The first pixel written is therefore the lowest frequency on both axes.
    EXPECT_EQ(written[0], image.store->pixelAt(-2, -2)[0]);

    ASSERT_TRUE(image.saveAs(path("spectrum_as.raw"), kImageFileRawFloat, false));
    EXPECT_EQ(contentOf(path("spectrum_as.raw")), contentOf(path("spectrum.raw")));
    EXPECT_EQ(pixelsOf(image), stored);
    // Both MRC writers give the centred order too.
    ASSERT_TRUE(image.saveAsMrc(path("spectrum_own.mrc")));
    ASSERT_TRUE(image.saveAs(path("spectrum_as.mrc"), kImageFileMrc, false));
    // An MRC header takes 1024 bytes; what follows has to equal the raw file byte for byte.
    EXPECT_EQ(contentOf(path("spectrum_own.mrc")).mid(1024), contentOf(path("spectrum.raw")));
    EXPECT_EQ(contentOf(path("spectrum_as.mrc")).mid(1024), contentOf(path("spectrum.raw")));
    EXPECT_EQ(pixelsOf(image), stored);
    image.filePath = path("spectrum_as.raw");

    // A shorter file written over a longer one holds only the new bytes.
    const float one = 7.0f;
    TImage tiny(1, 1, &one, 90.0f, kPixelFloat);
    ASSERT_TRUE(tiny.saveAs(path("spectrum.raw"), kImageFileRawFloat, false));
    EXPECT_EQ(valuesOf<float>(contentOf(path("spectrum.raw"))), std::vector<float>{7.0f});

    // The flag is raised by hand, so that the check below shows a failed saveAs does not lower it
    // as a successful save does.
    image.isModified = true;
    const QString unwritable = path("no/such/folder/x.raw");
    EXPECT_FALSE(image.saveAs(unwritable, kImageFileRawFloat, false));
    EXPECT_EQ(image.filePath, path("spectrum_as.raw"));
    EXPECT_EQ(image.name, "spectrum_as");
    EXPECT_TRUE(image.isModified);
    // Putting the bad path into the image makes the two writers that take no path fail too.
    image.filePath = unwritable;
    EXPECT_FALSE(image.save());
    EXPECT_FALSE(image.saveWithFileType());
    EXPECT_FALSE(image.exportRawData(unwritable, kPixelFloat, false));
    EXPECT_FALSE(image.saveAsMrc(unwritable));
}

// --- volumes ------------------------------------------------------------------------

TEST_F(ImageSaving, VolumeFileNamesAndCells)
{
    struct Case {
        const char* given;
        const char* written;
    };
    // Only an ending that counts as an extension is replaced, and .mrcs is kept. The dot in the
    // folder name a.b and the one in Na0.8CoO2 start no extension, so .mrc is appended there.
    const Case cases[] = {{"vol.tif", "vol.mrc"},
                          {"vol", "vol.mrc"},
                          {"vol.mrcs", "vol.mrcs"},
                          {"a.b/vol", "a.b/vol.mrc"},
                          {"Na0.8CoO2", "Na0.8CoO2.mrc"}};
    for (const Case& c : cases)
        EXPECT_EQ(mrcFileName(c.given), QString(c.written)) << c.given;

    gImageMicroscope.wavelength = 0.02f;
    TImage3D volume(2, 2, 3, nullptr, kPixelFloat, 90.0f, false);
    // The cell is written in angstroms, so 1 nm in x becomes 10. For this kind of data z is no
    // length and keeps its 3.
    volume.unitCode = kUnitNanometre;
    volume.dataKind = kStemDataKind;
    volume.calibratedSize[0] = 1.0f;
    volume.calibratedSize[1] = 2.0f;
    volume.calibratedSize[2] = 3.0f;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a.b"));
    // The name has no extension, so the file read back below is stem.mrc.
    ASSERT_TRUE(volume.saveAsMrc(path("a.b/stem")));
    MrcHeader h;
    ASSERT_TRUE(h.read(path("a.b/stem.mrc")));
    EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellX), 10.0f);
    EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellY), 20.0f);
    EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellZ), 3.0f); // the scattering-angle axis stays
    EXPECT_EQ(h.nlabl(), 3);
    EXPECT_EQ(h.label(2), QByteArray("Wavelength: 0.020000"));
}

TEST_F(ImageSaving, SectionsStepCopyAndLoad)
{
    // Voxel (x, y, z) holds 4 z + 2 y + x, so a section is recognised by its values: section 1
    // holds 4 to 7.
    std::vector<float> v(2 * 2 * 5);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i);
    TImage3D volume(2, 2, 5, v.data(), kPixelFloat, 90.0f, false);
    TSectionImage* section = volume.section();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->kind, kObjectKindSectionImage);
    // The section has no pixels of its own but points into the volume's memory, and stepping just
    // moves that pointer.
    EXPECT_EQ(section->store->data, volume.volume->data);
    // Stepping wraps around: left of section 0 is section 4, the last of five. The name counts
    // from 1 and therefore says 5.
    EXPECT_TRUE(press(*section, Qt::Key_Left));
    EXPECT_EQ(volume.currentSection, 4);
    EXPECT_EQ(section->store->data, volume.volume->voxelAt(0, 0, 4)); // no copy
    EXPECT_STREQ(section->info->name, "Image3D Section 5");
    EXPECT_TRUE(press(*section, Qt::Key_Right));
    EXPECT_EQ(volume.currentSection, 0);
    EXPECT_FALSE(press(*section, Qt::Key_A));
    char text[256];
    section->getInfoText(text);
    EXPECT_STREQ(text, "Image3D Section 1: \nuntitled\nWidth=2\nHeight=2\nDepth=5");

    // An operation that changes the section's size gives it memory of its
    // own; the next section is the volume's again.
    ASSERT_TRUE(section->resize(4, 4));
    EXPECT_TRUE(section->store->ownsData);
    volume.setSection(1);
    EXPECT_EQ(section->width, 2);
    EXPECT_EQ(section->store->data, volume.volume->voxelAt(0, 0, 1));

    // A clone of a section is a plain image with its own copy of the pixels, owned by the caller.
    std::unique_ptr<TImage> copy(static_cast<TImage*>(section->clone()));
    EXPECT_EQ(copy->kind, kObjectKindImage);
    EXPECT_EQ(pixelsOf(*copy), (std::vector<float>{4, 5, 6, 7}));

    // A box of a volume in transform order is read around the origin.
    std::vector<float> cube(8 * 8 * 8);
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = float(i);
    TImage3D wrapped(8, 8, 8, cube.data(), kPixelFloat, 90.0f, false);
    wrapped.volume->isWrapped = 1;
    // The upper corner is exclusive, so 2 to 6 gives four voxels per axis.
    const Box3D box{2, 2, 2, 6, 6, 6};
    TImage3D part(wrapped, &box);
    ASSERT_NE(part.volume, nullptr);
    EXPECT_EQ(part.nx, 4);
    EXPECT_EQ(part.volume->isWrapped, 1);
    EXPECT_EQ(*part.volume->voxelAt(0, 0, 0), 0.0f);
    // The centre of the large cube is position 4, which is position 2 in the box and so its origin
    // again. Voxel 3 of the wrapped part is frequency -1, which the cube stores at 7.
    EXPECT_EQ(*part.volume->voxelAt(3, 3, 3), *wrapped.volume->voxelAt(7, 7, 7));

    // Column-major complex pairs, section by section.
    const float pairs[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    TImage3D columns(2, 2, 1, pairs, kPixelComplexFloat, 90.0f, true);
    // The input runs down the columns, (1, 2) and then (3, 4), while the store runs along the
    // rows, so the second pair stored is 3.
    const float* d = columns.volume->data;
    EXPECT_EQ(std::vector<float>(d, d + 8), (std::vector<float>{1, 0, 3, 0, 2, 0, 4, 0}));

    int x = -1, y = -1, z = -1;
    std::vector<float> twice(8, 0.0f);
    // Entries 5 and 6 are voxels (1, 0, 1) and (0, 1, 1). Of two equal maxima the first in storage
    // order is reported.
    twice[5] = twice[6] = 9.0f;
    TImage3D peaks(2, 2, 2, twice.data(), kPixelFloat, 90.0f, false);
    EXPECT_EQ(peaks.volume->maximum(&x, &y, &z), 9.0f);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 1);
}

// --- stacks -----------------------------------------------------------------------------

TEST_F(ImageSaving, StacksStepAndWriteAsOneFile)
{
    gImageMicroscope.wavelength = 0.025f;
    TImageStack stem;
    stem.dataKind = kStemDataKind;
    for (int i = 0; i < 20; ++i)
        stem.addImage(new TStackImage(&stem, 3, 2, kPixelFloat));
    const MrcHeader h(stem);
    EXPECT_EQ(h.nz(), 20);
    // A STEM series keeps cell Z / (NZ - 1) as its step: MZ is NZ - 1 so
    // that cell Z / MZ gives the same step to any reader.
    EXPECT_EQ(h.intAt(MrcHeader::kMZ), 19);
    EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellZ) / float(h.intAt(MrcHeader::kMZ)), stem.step);
    EXPECT_EQ(h.intAt(MrcHeader::kIspg), 0); // an image stack
    EXPECT_EQ(h.nlabl(), 3);
    EXPECT_EQ(h.label(0), QByteArray("Norvale LLC"));
    EXPECT_EQ(h.label(1), QByteArray("STEM Images as a function of scattering angle"));
    EXPECT_EQ(h.label(2), QByteArray("Wavelength: 0.025000"));
    for (int offset : {MrcHeader::kDMin, MrcHeader::kDMax, MrcHeader::kDMean})
        EXPECT_EQ(h.floatAt(offset), 0.0f);

    // Stepping shows the stack in a window, which then owns it.
    auto* three = new TImageStack;
    for (int i = 0; i < 3; ++i) {
        auto* member = new TStackImage(three, 2, 2, kPixelFloat);
        // Each member is filled with its own index, so the order in the written file can be read
        // from the data.
        member->store->fill(float(i));
        three->addImage(member);
    }
    // The same member receives both keys although it is no longer the current one after the first.
    // The step counts from the stack's position, not from the member that got the key.
    TStackImage* last = three->imageAt(2);
    three->setPosition(2);
    EXPECT_TRUE(press(*last, Qt::Key_Right));
    EXPECT_EQ(three->position, 0);
    EXPECT_EQ(three->currentImage, three->imageAt(0));
    EXPECT_TRUE(press(*last, Qt::Key_Left));
    EXPECT_EQ(three->position, 2);
    auto* shown = qobject_cast<TImageWindow*>(three->window);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->image, three->imageAt(2));
    char text[256];
    // Member 0 is asked, but the text names position 3: it reports the stack's current position,
    // counted from 1.
    three->imageAt(0)->getInfoText(text);
    EXPECT_STREQ(text, "ImageStack Position 3: \n\nWidth=2\nHeight=2\nDepth=3");

    // Saving one member as MRC writes the whole stack, while raw floats below hold that member
    // alone, 2 x 2 x 4 = 16 bytes.
    ASSERT_TRUE(three->imageAt(1)->saveAs(path("three.mrc"), kImageFileMrc, false));
    MrcHeader written;
    ASSERT_TRUE(written.read(path("three.mrc")));
    EXPECT_EQ(written.nz(), 3);
    const std::vector<float> data = valuesOf<float>(contentOf(path("three.mrc")), 1024);
    EXPECT_EQ(data, (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    ASSERT_TRUE(three->imageAt(1)->saveAs(path("one.raw"), kImageFileRawFloat, false));
    EXPECT_EQ(contentOf(path("one.raw")).size(), 16);

    // One file needs one image size. A member 3 wide among members 2 wide makes the save fail
    // before a file is created.
    three->addImage(new TStackImage(three, 3, 2, kPixelFloat));
    EXPECT_FALSE(three->saveAsMrc(path("mixed.mrc")));
    EXPECT_FALSE(QFile::exists(path("mixed.mrc")));
    // The window owns the stack, so three and its members must not be used from here on.
    delete shown;
    TImageStack empty;
    EXPECT_FALSE(empty.saveAsMrc(path("empty.mrc")));
}

} // namespace

TEST_F(ImageSaving, AFailedWriteLeavesThePreviousFile)
{
    const QString target = path("kept.raw");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous contents");
    }
    // Permissions are set explicitly, so the last checks can show that the replacement file
    // carries them over.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    {
        // Each writer has its own scope and is gone before the target is read, so its destructor
        // has run too.
        CheckedOutput out(target);
        ASSERT_TRUE(out.isOpen());
        out.write("new", 3);
        out.fail(); // as a full disk would
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(contentOf(target), "previous contents");
    {
        CheckedOutput out(target);
        out.write("new", 3);
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(contentOf(target), "new");
    // The mask leaves out Qt's User bits (0x0700), which describe the current user's access and
    // can be set in addition to the Owner bits.
    EXPECT_EQ(QFile::permissions(target) & QFileDevice::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.raw"});
}
