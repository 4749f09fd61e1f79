/*
 * Reads MRC files from a reference set and compares sizes, voxel sizes, sums and end values with a
 * table in a text file, for volumes and stacks alike. It then goes the other way: images, stacks
 * and volumes are saved, and the header is read back to see that it describes the data, or that a
 * calibration which is no length was left out and logged. Malformed headers are built byte by byte
 * and must be refused with an exact message. Messages reach the tests through the shared scripted
 * user interface, which is cleared before a step that counts them.
 */
#include "recorded_log.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>

#include "core/bounded_reader.h"
#include "core/log.h"
#include "model/crystal/microscope.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/image/image_transforms.h"
#include "model/imagefiles/mrc_reader.h"
#include "model/imagefiles/ser_reader.h"
#include "scripted_user_interaction.h"

namespace {

QString dataPath(const QString& name)
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/") + name;
}

struct Expected {
    QString name;
    // Set for a file the readers must reject; the remaining members then keep their defaults and
    // are not looked at.
    bool none = false;
    int nx = 0, ny = 0, nz = 0;
    bool complex = false;
    float voxel[3] = {}; // x, y, z
    int kind = 0;
    // Counts floats, not voxels, as the sum below runs over the floats of the volume: a complex
    // voxel has two.
    long floats = 0;
    double sum = 0, first = 0, last = 0;
};

std::vector<Expected> expectedFiles()
{
    QFile file(dataPath("mrc_expected.txt"));
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. If the file does not open, the list stays empty and the caller's check on
    // its size stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<Expected> out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        // A row is a name followed by none, or 13 fields: name, three sizes, complex flag, three
        // voxel sizes, data kind, float count, sum, first and last value. They are taken by
        // position, so a new column belongs at the end. Repeated spaces are skipped, so the
        // columns may be aligned.
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        Expected e;
        e.name = f[0];
        if (f[1] == "none") {
            e.none = true;
        } else {
            e.nx = f[1].toInt();
            e.ny = f[2].toInt();
            e.nz = f[3].toInt();
            e.complex = f[4] == "1";
            for (int i = 0; i < 3; ++i)
                e.voxel[i] = f[5 + i].toFloat();
            e.kind = f[8].toInt();
            e.floats = f[9].toLong();
            e.sum = f[10].toDouble();
            e.first = f[11].toDouble();
            e.last = f[12].toDouble();
        }
        out.push_back(e);
    }
    return out;
}

// Every committed reference, written by an independent MRC library (and
// byte-edited for the malformed ones), read as a volume and as a stack.
TEST(MrcReferences, VolumesAndStacksReadEveryReference)
{
    const std::vector<Expected> files = expectedFiles();
    // Without this an unreadable or shortened table would let the loop below pass with little or
    // nothing checked.
    ASSERT_GE(files.size(), 20u);
    for (const Expected& e : files) {
        SCOPED_TRACE(e.name.toStdString());
        // Reset for each file, since reading may set this program-wide value and the check at the
        // end of the loop must see what this file did.
        gImageMicroscope.wavelength = 0.0f;
        TImage3D volume(dataPath(e.name));
        TImageStack stack(dataPath(e.name));
        EXPECT_TRUE(scriptedUi().messages().isEmpty()); // only a file that cannot be opened is reported
        if (e.none) {
            // A rejected file leaves an object without data, not an exception: null pointers in
            // the volume and no images in the stack.
            EXPECT_EQ(volume.volume, nullptr);
            EXPECT_EQ(volume.sectionImage, nullptr);
            EXPECT_EQ(stack.imageCount(), 0);
            continue;
        }
        ASSERT_NE(volume.volume, nullptr);
        EXPECT_EQ(volume.nx, e.nx);
        EXPECT_EQ(volume.ny, e.ny);
        EXPECT_EQ(volume.nz, e.nz);
        EXPECT_EQ(volume.isComplex, e.complex);
        EXPECT_EQ(volume.isRealSpace, !e.complex);
        EXPECT_EQ(volume.dataKind, e.kind);
        EXPECT_EQ(volume.unitCode, kUnitAngstrom);
        const int sizes[3] = {e.nx, e.ny, e.nz};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(volume.voxelSize[i], e.voxel[i]);
            // The whole length of an axis, voxel size times count, and not the distance between
            // the first and last voxel centres.
            EXPECT_FLOAT_EQ(volume.calibratedSize[i], e.voxel[i] * float(sizes[i]));
        }
        const TArray3D& v = *volume.volume;
        ASSERT_EQ(long(v.floatCount()), e.floats);
        // Added in double and in storage order, so that the rounding matches the table's closely
        // enough for the comparison below.
        double sum = 0;
        for (long i = 0; i < e.floats; ++i)
            sum += v.data[i];
        EXPECT_DOUBLE_EQ(sum, e.sum);
        // The table is parsed as double; narrowing it to float gives the stored value exactly, so
        // no tolerance is needed.
        EXPECT_EQ(v.data[0], float(e.first));
        EXPECT_EQ(v.data[e.floats - 1], float(e.last));

        ASSERT_NE(volume.sectionImage, nullptr);
        EXPECT_EQ(volume.sectionImage->store->data, v.data); // the volume's own memory
        EXPECT_FLOAT_EQ(volume.sectionImage->pixelSizeX, e.voxel[0]);
        EXPECT_FLOAT_EQ(volume.sectionImage->pixelSizeY, e.voxel[1]);
        EXPECT_FALSE(volume.sectionImage->isModified);

        ASSERT_EQ(stack.imageCount(), e.nz);
        EXPECT_EQ(stack.dataKind, e.kind);
        const TStackImage* last = stack.imageAt(e.nz - 1);
        // The last float of the last section is also the last of the volume, so one table value
        // checks both ways of reading.
        EXPECT_EQ(last->store->data[last->store->floatCount() - 1], float(e.last));
        EXPECT_FLOAT_EQ(last->pixelSizeY, e.voxel[1]);
        EXPECT_STREQ(last->info->name, "ImageStack Position 1");
        if (e.kind == kStemDataKind) {
            // The step spans the gaps between images, one fewer than the images. Five images with
            // a voxel of 2 have a cell of 10 and a step of 10 / 4 = 2.5. The kind needs at least
            // two images, or this would divide by zero.
            EXPECT_FLOAT_EQ(stack.step, e.voxel[2] * e.nz / (e.nz - 1)); // cell Z / (NZ - 1)
            if (e.name == "mrc_stem5.mrc")
                EXPECT_FLOAT_EQ(gImageMicroscope.wavelength, 0.025079f);
            else
                EXPECT_EQ(gImageMicroscope.wavelength, 0.0f); // the third label is no wavelength
        }
    }
}

TEST(MrcReferences, ByteOrderFollowsTheStampOrTheHeaderThatMakesSense)
{
    struct Case {
        const char* name;
        bool swapped;
    };
    const Case cases[] = {{"mrc_mode2.mrc", false},
                          {"mrc_mode2_be.mrc", true},
                          {"mrc_stamp11_le.mrc", false},  // older writers: 0x11 on little-endian data
                          {"mrc_stamp4441_be.mrc", true}, // older writers: 0x44 0x41 on big-endian data
                          {"mrc_nsymbt1024.mrc", false}};
    for (const Case& c : cases) {
        MrcHeader h;
        ASSERT_TRUE(h.read(dataPath(c.name))) << c.name;
        EXPECT_EQ(h.swapped, c.swapped) << c.name;
        // Shows that the swap is really applied when a field is read: 5 taken in the wrong byte
        // order would be 83886080.
        EXPECT_EQ(h.nx(), 5) << c.name;
        EXPECT_EQ(h.mode(), 2) << c.name;
    }
    MrcHeader extended;
    ASSERT_TRUE(extended.read(dataPath("mrc_nsymbt1024.mrc")));
    // The 1024 bytes of the header itself and 1024 of extended header, which the data follow.
    EXPECT_EQ(extended.dataOffset(), 2048);

    // A label of 80 characters without a NUL is read within its field.
    MrcHeader labels;
    ASSERT_TRUE(labels.read(dataPath("mrc_label_nonul.mrc")));
    EXPECT_EQ(labels.label(2), QByteArray(80, 'W'));

    // Drops messages from earlier steps, so that the count below is that of the missing file
    // alone.
    scriptedUi().clear();
    MrcHeader missing;
    EXPECT_FALSE(missing.read(dataPath("no_such_file.mrc")));
    EXPECT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages().value(0).startsWith("Unable to open "));
}

// What the writers put in the header describes the data written: the
// MRC2014 version, a cell that gives the pixel (or voxel, or step) sizes
// back over MX, MY, MZ, axis order 1, 2, 3 and statistics of all the data.
TEST(MrcReferences, WrittenHeadersDescribeTheDataWritten)
{
    QTemporaryDir dir;
    struct Stats {
        float lo, hi, mean, rms;
    };
    // Two passes in double: the mean first, then the root mean square deviation from it, divided
    // by the number of values and not by one less. For 1 and 3 that is a mean of 2 and an rms of
    // 1. The vector must not be empty, as the results of min_element and max_element are
    // dereferenced.
    auto statsOf = [](const std::vector<float>& v) {
        double sum = 0, squares = 0;
        for (float x : v)
            sum += x;
        const double mean = sum / double(v.size());
        for (float x : v)
            squares += (x - mean) * (x - mean);
        return Stats{*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), float(mean),
                     float(std::sqrt(squares / double(v.size())))};
    };
    // Takes the expected voxel in angstroms, whatever unit the saved object had. A failed ASSERT
    // leaves only this lambda, and the test goes on.
    auto check = [](const QString& path, const int n[3], const float voxel[3], int ispg, const Stats& s) {
        SCOPED_TRACE(path.toStdString());
        MrcHeader h;
        ASSERT_TRUE(h.read(path));
        EXPECT_EQ(h.intAt(MrcHeader::kNVersion), 20140);
        EXPECT_EQ(h.intAt(MrcHeader::kIspg), ispg);
        const int sampling[3] = {h.intAt(MrcHeader::kMX), h.intAt(MrcHeader::kMY), h.intAt(MrcHeader::kMZ)};
        const float cell[3] = {h.floatAt(MrcHeader::kCellX), h.floatAt(MrcHeader::kCellY),
                               h.floatAt(MrcHeader::kCellZ)};
        const int order[3] = {h.intAt(MrcHeader::kMapC), h.intAt(MrcHeader::kMapR), h.intAt(MrcHeader::kMapS)};
        const int stored[3] = {h.nx(), h.ny(), h.nz()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(order[i], i + 1);
            EXPECT_EQ(stored[i], n[i]);
            // The size is recovered as a reader would do it, cell over sampling, so a wrong cell
            // and a wrong MX are both caught. A 4-pixel row of 5 angstroms has a cell of 20.
            EXPECT_FLOAT_EQ(cell[i] / float(sampling[i]), voxel[i]) << i;
        }
        EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kDMin), s.lo);
        EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kDMax), s.hi);
        // Mean and rms depend on the order and precision of the additions, so they get a tolerance
        // that the minimum and maximum do not need.
        EXPECT_NEAR(h.floatAt(MrcHeader::kDMean), s.mean, 1e-5);
        EXPECT_NEAR(h.floatAt(MrcHeader::kRms), s.rms, 1e-5);
    };

    // An image of 0.5 x 0.25 nm pixels: cell / MX gives 5 and 2.5 A.
    std::vector<float> pixels(12);
    // Squares minus 7 run from -7 to 114, unevenly spaced, so that minimum, maximum, mean and rms
    // are four different numbers.
    for (int i = 0; i < 12; ++i)
        pixels[std::size_t(i)] = float(i * i) - 7.0f;
    TImage image(4, 3, pixels.data(), 90.0f, kPixelFloat);
    image.pixelSizeX = 0.5f;
    image.pixelSizeY = 0.25f;
    // The full lengths have to agree with the pixel sizes: 4 x 0.5 = 2.0 and 3 x 0.25 = 0.75.
    image.calibratedWidth = 2.0f;
    image.calibratedHeight = 0.75f;
    image.setUnits(kUnitNanometre);
    ASSERT_TRUE(image.saveAsMrc(dir.filePath("image.mrc")));
    const int imageSizes[3] = {4, 3, 1};
    const float imageVoxel[3] = {5.0f, 2.5f, 0.0f}; // one section: no depth
    // The 1 is the space group field, expected for a single image and for a volume; the stack
    // below expects 0, which in MRC2014 marks an image stack.
    check(dir.filePath("image.mrc"), imageSizes, imageVoxel, 1, statsOf(pixels));

    // A stack of three with a step of 2 A: an image stack whose statistics
    // cover every image, not the first alone.
    {
        TImageStack stack;
        stack.step = 2.0f;
        // unitZ is a fixed character array, so the text is copied in with its size as the limit.
        std::snprintf(stack.unitZ, sizeof stack.unitZ, "%s", unitTextX(kUnitAngstrom));
        std::vector<float> all;
        for (int k = 0; k < 3; ++k) {
            auto* member = new TStackImage(&stack, 4, 3, kPixelFloat);
            for (int i = 0; i < 12; ++i) {
                // The images start at 0, 10 and 40. The first alone has a maximum of 11, the stack
                // one of 51, so statistics taken from one image would fail.
                member->store->data[i] = float(10 * k * k + i);
                all.push_back(member->store->data[i]);
            }
            member->pixelSizeX = member->pixelSizeY = 1.5f;
            member->calibratedWidth = 6.0f;
            member->calibratedHeight = 4.5f;
            member->setUnits(kUnitAngstrom);
            stack.addImage(member);
        }
        ASSERT_TRUE(stack.saveAsMrc(dir.filePath("stack.mrc")));
        const int sizes[3] = {4, 3, 3};
        // The step of 2 angstroms takes the place of a voxel depth, so with three sections the
        // cell is 6.
        const float voxel[3] = {1.5f, 1.5f, 2.0f};
        check(dir.filePath("stack.mrc"), sizes, voxel, 0, statsOf(all));
    }

    // A map stored in axis order 3, 1, 2 with its own sampling, written back:
    // x, y, z order and the voxel sizes it was read with.
    TImage3D map(dataPath("mrc_axes312.mrc"));
    ASSERT_NE(map.volume, nullptr);
    // Copied before the save, so that both the statistics and the values read back are compared
    // with what was in memory at the start.
    const std::vector<float> values(map.volume->data, map.volume->data + map.volume->floatCount());
    ASSERT_TRUE(map.saveAsMrc(dir.filePath("map.mrc")));
    const int mapSizes[3] = {5, 4, 3};
    check(dir.filePath("map.mrc"), mapSizes, map.voxelSize, 1, statsOf(values));
    TImage3D again(dir.filePath("map.mrc"));
    ASSERT_NE(again.volume, nullptr);
    // Compared exactly: the floats must pass through the file unchanged and in the same order.
    EXPECT_EQ(std::vector<float>(again.volume->data, again.volume->data + again.volume->floatCount()), values);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(again.voxelSize[i], map.voxelSize[i]);
}

// The log lines written while it lives.
// MRC cells are lengths: a transform's calibration in 1/nm (or 1/pixels)
// is never written as angstroms. The file is written uncalibrated (cell 0,
// read back in pixels), and the log says why.
TEST(MrcReciprocal, TransformsAreWrittenWithoutARealSpaceCalibration)
{
    // A 256 x 256 lattice micrograph with shot noise, 0.0195 nm pixels.
    TSerReader reader(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../image/micrograph_256.ser"));
    ASSERT_NE(reader.result, nullptr);
    std::unique_ptr<TImage> micrograph(reader.result);
    ASSERT_EQ(micrograph->unitCode, kUnitNanometre);
    ASSERT_NEAR(micrograph->pixelSizeX, 0.0195f, 1e-7f);
    // The same pixels counted in pixels instead of nanometres, so that its transform has a unit of
    // 1/Pixels.
    std::unique_ptr<TImage> uncalibrated(new TImage(*micrograph, nullptr));
    uncalibrated->setAxisCalibration(1.0f, kUnitPixels, 1.0f, kUnitPixels);

    const struct {
        const char* name;
        std::unique_ptr<TImage> image;
        const char* logged; // empty: the calibration is written
        float angstroms;    // pixel size read back when written
    } cases[] = {
        {"fft", std::unique_ptr<TImage>(fourierTransformOf(*micrograph, nullptr)), "(0.200321 1/nm per pixel)", 0},
        {"power", std::unique_ptr<TImage>(powerSpectrumOf(*micrograph)), "(0.200321 1/nm per pixel)", 0},
        {"fft of pixels", std::unique_ptr<TImage>(fourierTransformOf(*uncalibrated, nullptr)),
         "(0.00390625 1/Pixels per pixel)", 0},
        {"micrograph", std::unique_ptr<TImage>(new TImage(*micrograph, nullptr)), "", 0.195f},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.image, nullptr);
        // The log line names the image by its title, which is how the check below ties the line to
        // this case.
        c.image->setTitle(QString::fromLatin1(c.name));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".mrc");
        // Made anew on each turn, after the title is set, so it holds nothing but what this save
        // and the reading back log.
        RecordedLog log;
        ASSERT_TRUE(c.image->saveAs(path, kImageFileMrc, false));
        MrcHeader h;
        ASSERT_TRUE(h.read(path));
        std::unique_ptr<TImage> back(readMrcFile(path));
        ASSERT_NE(back, nullptr);
        // An empty text has a zero as its first character, so this branch is for the cases that
        // lose their calibration.
        if (*c.logged) {
            EXPECT_EQ(h.floatAt(MrcHeader::kCellX), 0.0f);
            EXPECT_EQ(h.floatAt(MrcHeader::kCellY), 0.0f);
            EXPECT_TRUE(log.text().contains(QString::fromLatin1(c.name) + ": an MRC file holds lengths only"));
            EXPECT_TRUE(log.text().contains(QString::fromLatin1(c.logged))) << log.text().toStdString();
            EXPECT_EQ(back->unitCode, kUnitPixels);
            EXPECT_STREQ(back->unitX, "Pixels");
            EXPECT_EQ(back->pixelSizeX, 1.0f);
            EXPECT_EQ(back->pixelSizeY, 1.0f);
        } else {
            // A calibration that is kept must pass without a word in the log.
            EXPECT_TRUE(log.lines.isEmpty());
            EXPECT_EQ(back->unitCode, kUnitAngstrom);
            EXPECT_NEAR(back->pixelSizeX, c.angstroms, 1e-6f);
            EXPECT_NEAR(back->pixelSizeY, c.angstroms, 1e-6f);
        }
    }

    // A stack and a volume of transforms the same way.
    QTemporaryDir folder;
    {
        TImageStack stack;
        stack.name = QStringLiteral("spectra");
        for (int k = 0; k < 2; ++k) {
            std::unique_ptr<TImage> fft(powerSpectrumOf(*micrograph));
            auto* member = new TStackImage(&stack, fft->width, fft->height, kPixelFloat);
            // The values are copied because the spectrum is freed at the end of each turn. The
            // member was made with the same width and height and as plain floats, so the counts
            // agree.
            std::copy(fft->store->data, fft->store->data + fft->store->floatCount(), member->store->data);
            // The reciprocal unit has to be set on the members, as this is the calibration that
            // saving must leave out.
            member->setAxisCalibration(fft->pixelSizeX, fft->unitCode, fft->pixelSizeY, fft->unitCode);
            stack.addImage(member);
        }
        RecordedLog log;
        ASSERT_TRUE(stack.saveAsMrc(folder.filePath("stack.mrc")));
        // startsWith, so the line about the calibration must be the first one logged and must
        // carry the stack's name.
        EXPECT_TRUE(log.text().startsWith("spectra: an MRC file holds lengths only")) << log.text().toStdString();
        TImageStack back(folder.filePath("stack.mrc"));
        ASSERT_EQ(back.imageCount(), 2);
        EXPECT_EQ(back.imageAt(1)->unitCode, kUnitPixels);
        EXPECT_EQ(back.imageAt(1)->pixelSizeX, 1.0f);
    }
    {
        TImage3D volume(8, 8, 4, nullptr, kPixelFloat, 90.0f, false);
        volume.title = QStringLiteral("map");
        volume.unitCode = kUnitReciprocalAngstrom;
        // The unit code was assigned directly; this brings the unit texts into line with it before
        // the size is set and the volume saved.
        volume.updateUnitStrings();
        volume.setVoxelSize(0.05f, 0.05f, 0.05f);
        RecordedLog log;
        ASSERT_TRUE(volume.saveAsMrc(folder.filePath("map.mrc")));
        EXPECT_TRUE(log.text().startsWith("map: an MRC file holds lengths only")) << log.text().toStdString();
        TImage3D back(folder.filePath("map.mrc"));
        ASSERT_NE(back.volume, nullptr);
        EXPECT_EQ(back.unitCode, kUnitPixels);
        // Both the volume and its section image must fall back to pixels of size 1, as they hold
        // separate calibrations.
        EXPECT_EQ(back.sectionImage->unitCode, kUnitPixels);
        EXPECT_EQ(back.voxelSize[0], 1.0f);
        EXPECT_EQ(back.sectionImage->pixelSizeY, 1.0f);
    }
}

// Checks the limits of reading from a block of known size: a request that does not fit is refused
// whole and leaves the position where it was. Six bytes are enough to reach both ends.
TEST(BoundedReader, ReadsAndSeeksStayInsideTheFile)
{
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    BoundedReader r(bytes, 6);
    std::uint32_t word = 0;
    EXPECT_TRUE(r.readValue(word));
    // The bytes 1, 2, 3, 4 in little-endian order, the lowest first.
    EXPECT_EQ(word, 0x04030201u);
    EXPECT_FALSE(r.readValue(word)); // two bytes left
    EXPECT_EQ(r.position(), 4);
    std::uint16_t half = 0;
    EXPECT_TRUE(r.readValue(half, true));
    // With true as second argument the bytes are taken in the opposite order: 5, 6 gives 0x0506,
    // where the default would give 0x0605.
    EXPECT_EQ(half, 0x0506);
    EXPECT_FALSE(r.seek(7));
    // The end itself is a valid position, though one byte past it is not. From there taking one
    // byte fails while taking none succeeds.
    EXPECT_TRUE(r.seek(6));
    EXPECT_EQ(r.take(1), nullptr);
    EXPECT_NE(r.take(0), nullptr);
    EXPECT_FALSE(r.skip(-1));
    // 5 plus the largest qint64 would overflow, so a check that simply added the two could wrap
    // round and wrongly accept this.
    EXPECT_FALSE(r.contains(5, std::numeric_limits<qint64>::max()));
    EXPECT_EQ(r.at(2, 4), bytes + 2);
    // Four bytes from offset 3 would end at 7, one past the block; from offset 2 they end exactly
    // at 6.
    EXPECT_EQ(r.at(3, 4), nullptr);

    qint64 product = 0;
    EXPECT_TRUE(checkedProduct({32767, 32767, 100000, 8}, product));
    // About 8.6e14, far beyond 32 bits but well within 64. The next product, 2 to the power 70, is
    // not, and must be refused instead of wrapping.
    EXPECT_EQ(product, 32767LL * 32767 * 100000 * 8);
    EXPECT_FALSE(checkedProduct({1LL << 40, 1LL << 30}, product));
    EXPECT_FALSE(checkedProduct({4, -1}, product));

    BoundedReader file;
    EXPECT_FALSE(file.open(dataPath("no_such_file")));
    EXPECT_FALSE(file.open(QStringLiteral(QUARVEX_TEST_DATA_DIR "/data"))); // a folder
    ASSERT_TRUE(file.open(dataPath("mrc_mode2.mrc")));
    // The reference has 15 floats after its 1024-byte header, 1084 bytes in all, so the limit of
    // 100 below refuses it.
    EXPECT_EQ(file.size(), 1024 + 15 * 4);
    EXPECT_FALSE(file.open(dataPath("mrc_mode2.mrc"), 100)); // beyond the limit
}

} // namespace

// MAPC, MAPR and MAPS name the axes of the columns, rows and sections: any
// value but 1, 2 or 3, each once, is refused with a message naming the file
// (extreme values included, in either byte order); all three 0, fields
// some writers leave unset, read in the ordinary order.
// A file of another kind given an MRC name is told it is none; a real
// header with a mode the program does not read still names the mode.
TEST(MrcHostileHeaders, AFileOfAnotherKindIsToldItIsNoMrcFile)
{
    QByteArray text;
    // Longer than a header of 1024 bytes, so that the refusal comes from the contents and not from
    // a file that is too short.
    while (text.size() < 2048)
        text += "The quick brown fox jumps over the lazy dog. ";
    // The length is given because the text contains zero bytes.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    png += QByteArray(2048, '\xA7');
    MrcHeader stamped;
    // The first element names std::pair so that the type of the list can be deduced; the others
    // may then be plain braces.
    for (const auto& [field, value] : {std::pair{MrcHeader::kNX, 5}, {MrcHeader::kNY, 3}, {MrcHeader::kNZ, 1},
                                       {MrcHeader::kMode, 77}})
        stamped.setInt(field, value);
    std::memcpy(stamped.header + MrcHeader::kMap, "MAP ", 4);
    QByteArray oddMode(reinterpret_cast<const char*>(stamped.header), MrcHeader::kBytes);
    // 5 x 3 values of 4 bytes, so the file is not short of data and the mode is left as the reason
    // to refuse it.
    oddMode += QByteArray(60, '\0');
    const struct {
        const char* name;
        QByteArray bytes;
        const char* told;
    } cases[] = {
        {"text.mrc", text, "it is not an MRC file: its header gives no data mode of the format (544110447) and "
                           "lacks the \"MAP \" stamp at byte 208"},
        {"image.mrc", png, "it is not an MRC file: its header gives no data mode of the format (1380206665) and "
                           "lacks the \"MAP \" stamp at byte 208"},
        {"mode77.mrc", oddMode, "its data are of MRC mode 77, which Quarvex does not read"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        scriptedUi().clear();
        EXPECT_EQ(readMrcFile(path), nullptr);
        // The whole list is compared, so a second message, or one without the path, fails too.
        EXPECT_EQ(scriptedUi().messages(), QStringList{path + QStringLiteral(": ") + QString::fromLatin1(c.told)});
    }
}

TEST(MrcHostileHeaders, AxisFieldsMustBeAPermutation)
{
    struct Case {
        std::int32_t axes[3];
        bool readable;
    };
    // The extreme values matter because an axis number is turned into an index by taking 1 away,
    // which overflows for INT32_MIN. A repeated axis and a single 0 are refused as well; three
    // zeros are not.
    const Case cases[] = {{{INT32_MIN, 2, 3}, false}, {{1, INT32_MIN, INT32_MAX}, false}, {{-1, 2, 3}, false},
                          {{1, 1, 3}, false},         {{4, 2, 3}, false},                {{0, 2, 3}, false},
                          {{0, 0, 0}, true},          {{2, 3, 1}, true}};
    QTemporaryDir dir;
    const std::vector<float> values(2 * 3 * 4, 1.5f);
    for (const Case& c : cases) {
        // The axis numbers are part of the name, so no two cases share a file.
        const QString path = dir.filePath(QStringLiteral("axes_%1_%2_%3.mrc").arg(c.axes[0]).arg(c.axes[1]).arg(c.axes[2]));
        SCOPED_TRACE(path.toStdString());
        MrcHeader h;
        const int fields[][2] = {{MrcHeader::kNX, 2}, {MrcHeader::kNY, 3}, {MrcHeader::kNZ, 4}, {MrcHeader::kMode, 2},
                                 {MrcHeader::kMapC, c.axes[0]}, {MrcHeader::kMapR, c.axes[1]},
                                 {MrcHeader::kMapS, c.axes[2]}};
        for (const auto& f : fields)
            h.setInt(f[0], f[1]);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
        out.write(reinterpret_cast<const char*>(values.data()), qint64(values.size() * sizeof(float)));
        out.close();

        if (c.readable) {
            MrcHeader back;
            ASSERT_TRUE(back.read(path)) << back.problem.toStdString();
            int sizes[3];
            back.sizesXYZ(sizes);
            // The stored NX of 2 must land on the axis that MAPC names. For 2, 3, 1 the columns
            // run along y, so sizes[1] is 2; for three zeros it is sizes[0].
            EXPECT_EQ(sizes[c.axes[0] == 0 ? 0 : c.axes[0] - 1], 2);
            continue;
        }
        scriptedUi().clear();
        EXPECT_EQ(readMrcFile(path), nullptr);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        const QString message = scriptedUi().messages()[0];
        // The wording in between is left open; the path at the start and the names of the three
        // fields are what the user needs to find the fault.
        EXPECT_TRUE(message.startsWith(path + ": ")) << message.toStdString();
        EXPECT_TRUE(message.contains("(MAPC, MAPR, MAPS)")) << message.toStdString();
    }
}

// A spectrum has one axis: what a file would leave out of its calibration is
// said by that axis alone, with no y size the spectrum does not have.
TEST(MrcReciprocal, ASpectrumsCalibrationIsWordedByItsOneAxis)
{
    TSerReader reader(QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/ser_spectrum.ser"));
    ASSERT_NE(reader.result, nullptr);
    std::unique_ptr<TImage> spectrum(reader.result);
    // A spectrum is stored as an image one pixel high, which is what the wording below depends on.
    ASSERT_EQ(spectrum->height, 1);
    for (const int type : {kImageFileTiffFloat, kImageFileText, kImageFileMrc}) {
        SCOPED_TRACE(type);
        // Compared as a complete list, so the calibration must be the one thing named for each of
        // the three types. For MRC the reason is plain: eV is not a length.
        EXPECT_EQ(contentsLeftOut(*spectrum, type), QStringList{"the calibration (0.5 eV per pixel)"});
    }
}
