/*
 * Saves small images, volumes and stacks through the MRC and TIFF writers and checks what lands on
 * disk. Pixel values come from a formula that gives away a misplaced row, column or section. The
 * fixture's tests write into a temporary folder, then compare the bytes with committed files, or
 * replace those files when an environment variable is set. Others read headers back field by field
 * or check TIFF directory offsets against fixed numbers. The last test makes saving fail after a
 * chosen number of bytes and checks that the earlier file and the reason for the failure are both
 * kept.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/user_files.h"
#include "model/crystal/microscope.h"
#include "model/image/checked_output.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/dm3_reader.h"
#include "model/imagefiles/mrc_reader.h"
#include "model/imagefiles/tiff_reader.h"
#include "model/imagefiles/tiff_writer.h"
#include "scripted_user_interaction.h"

namespace {

// Pixel (x, y) of image i: x + 10 y + 100 i + offset.
std::vector<float> pattern(int w, int h, int depth = 1, float offset = 0.0f)
{
    // x runs fastest, then y, then the image index, the order in which the image constructors
    // below take their pixels. With no offset, 112 can only be x 2, y 1 of image 1. Values are
    // unique while w is at most 10 and, with several images, h is too; the 24 x 16 image of the
    // full-disk test repeats some, which does no harm there.
    std::vector<float> v;
    for (int i = 0; i < depth; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.push_back(x + 10.0f * y + 100.0f * i + offset);
    return v;
}

// A file that cannot be opened gives an empty array, just as an empty file does. Rule out an empty
// result before comparing two of them, or two unreadable files would count as equal.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment: the TIFF test
// reads 32-bit values at byte 158. The bytes are taken in the machine's own order, so the expected
// numbers assume a little-endian host.
template <typename T>
T valueAt(const QByteArray& bytes, int offset)
{
    // Stays zero when the value would run past the end of the array. An expected 0 thus also
    // matches a file that is too short, so check the size as well where that matters.
    T v{};
    if (offset + int(sizeof(T)) <= bytes.size())
        std::memcpy(&v, bytes.constData() + offset, sizeof(T));
    return v;
}

// The committed outputs of the writers (checked by tools/image_references.py
// check with independent readers). QUARVEX_UPDATE_WRITTEN=1 rewrites them.
class WrittenFiles : public ::testing::Test
{
protected:
    QString scratch(const QString& name) { return dir.filePath(name); }
    // The ASSERT macros in here leave this helper, not the calling test, which goes on to its next
    // file after a failure.
    void compareWithCommitted(const QString& name)
    {
        const QString committed = QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/written/") + name;
        const QByteArray ours = contentOf(scratch(name));
        // Checked before the update branch, so a writer that produced nothing can never replace a
        // committed file with an empty one.
        ASSERT_FALSE(ours.isEmpty()) << name.toStdString();
        if (qEnvironmentVariableIsSet("QUARVEX_UPDATE_WRITTEN")) {
            QFile f(committed);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ours);
            // In update mode nothing is compared, so the test passes whatever the writer produced.
            // Look at the changed files before keeping them.
            return;
        }
        EXPECT_EQ(ours, contentOf(committed)) << name.toStdString();
    }
    // GoogleTest builds a new fixture for each test, so tests may reuse file names; the folder and
    // its files go when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(WrittenFiles, MrcImagesVolumesAndStacks)
{
    // The offset of 0.5 keeps the pixels off whole numbers, so a writer that rounded them would
    // change the bytes.
    const std::vector<float> real = pattern(6, 4, 1, 0.5f);
    TImage image(6, 4, real.data(), 90.0f, kPixelFloat);
    image.setUnits(kUnitNanometre);
    // 12 nm over 6 pixels and 8 nm over 4 give 2 nm per pixel both ways.
    image.calibratedWidth = 12.0f;
    image.calibratedHeight = 8.0f;
    ASSERT_TRUE(image.saveAsMrc(scratch("image_real.mrc")));
    compareWithCommitted("image_real.mrc");

    // Real and imaginary parts alternate, 24 floats for 12 pixels. The real part depends on x and
    // y, the imaginary part on y alone, so swapped parts show in the bytes.
    std::vector<float> pairs;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            pairs.insert(pairs.end(), {x + 10.0f * y, -float(y)});
    TImage complex(4, 3, pairs.data(), 90.0f, kPixelComplexFloat);
    ASSERT_TRUE(complex.saveAsMrc(scratch("image_complex"))); // ".mrc" appended
    compareWithCommitted("image_complex.mrc");

    const std::vector<float> voxels = pattern(4, 3, 2);
    // Two sections of 4 x 3. The sizes set below, 2.0, 1.5 and 1.0 nm over 4, 3 and 2 voxels, make
    // a voxel of 0.5 nm along each axis.
    TImage3D volume(4, 3, 2, voxels.data(), kPixelFloat, 90.0f, false);
    volume.unitCode = kUnitNanometre;
    volume.calibratedSize[0] = 2.0f;
    volume.calibratedSize[1] = 1.5f;
    volume.calibratedSize[2] = 1.0f;
    ASSERT_TRUE(volume.saveAsMrc(scratch("volume.tif"))); // the suffix becomes .mrc
    compareWithCommitted("volume.mrc");

    // A program-wide value, set before the stack is saved and not put back afterwards. Tests that
    // depend on it set their own first, as the reference test for MRC files does.
    gImageMicroscope.wavelength = 0.025079f;
    TImageStack stack;
    stack.dataKind = kStemDataKind;
    const std::vector<float> series = pattern(4, 2, 3);
    for (int i = 0; i < 3; ++i) {
        auto* member = new TStackImage(&stack, 4, 2, kPixelFloat);
        // An image has 4 x 2 = 8 floats, so image i starts at float 8 i: image 1 begins with the
        // value 100.
        member->setPixelData(series.data() + 8 * i, kPixelFloat, false);
        member->setUnits(kUnitAngstrom);
        stack.addImage(member);
    }
    // The save is asked of the middle member, not of the stack, so the committed bytes also fix
    // what saving from within a stack produces.
    ASSERT_TRUE(stack.imageAt(1)->saveAs(scratch("stem_stack.mrc"), kImageFileMrc, false));
    compareWithCommitted("stem_stack.mrc");
}

TEST_F(WrittenFiles, TiffKinds)
{
    const std::vector<float> tiny = pattern(3, 2);
    struct Case {
        const char* name;
        int fileType;
        bool palette;
        bool complex;
    };
    // The values are counts, kept as they are by the integer kinds; kind 3
    // gets them plus 0.5, which it scales into 0..255.
    const Case cases[] = {{"tiff_kind1.tif", kImageFileTiff8, false, false},
                          {"tiff_kind2.tif", kImageFileTiff16, true, false},
                          {"tiff_kind3.tif", kImageFileTiff8, true, false},
                          {"tiff_kind5.tif", kImageFileTiffFloat, true, false},
                          {"tiff_kind6.tif", kImageFileTiffFloat, true, true}};
    const std::vector<float> halves = pattern(3, 2, 1, 0.5f);
    for (const Case& c : cases) {
        std::vector<float> pairs;
        for (float v : tiny)
            pairs.insert(pairs.end(), {v, -v});
        // Compared as std::string because == on two char pointers would compare addresses. The
        // float types and integer types other than kind 3 get the plain counts 0, 1, 2, 10, 11 and
        // 12.
        const bool scaled = std::string(c.name) == "tiff_kind3.tif";
        TImage image(3, 2, c.complex ? pairs.data() : scaled ? halves.data() : tiny.data(), 90.0f,
                     c.complex ? kPixelComplexFloat : kPixelFloat);
        if (!c.palette) {
            // The image comes with a palette of its own. It is deleted and the pointer cleared, so
            // that no dangling pointer stays in the image for saveAs to follow.
            delete image.palette;
            image.palette = nullptr;
        } else {
            image.setRainbowPalette(); // the grey ramp is written as a grey file
        }
        ASSERT_TRUE(image.saveAs(scratch(c.name), c.fileType, false)) << c.name;
        compareWithCommitted(c.name);
        // A successful saveAs also ties the image to its new file: the path, the name without the
        // suffix (tiff_kind1 for tiff_kind1.tif) and a cleared modified flag.
        EXPECT_EQ(image.filePath, scratch(c.name));
        EXPECT_EQ(image.name, QFileInfo(c.name).completeBaseName());
        EXPECT_FALSE(image.isModified);
    }
}

// A stack whose axes each have their own unit (x 2 pm, y 3 nm, slices
// 4 um, from a DM3 file) is written whole: the MRC cell gives every axis in
// angstroms, the TIFF file one page per section; both read back with the
// same sizes and values.
TEST_F(WrittenFiles, StackWithAUnitPerAxis)
{
    TDM3Reader reader(QStringLiteral(QUARVEX_TEST_DATA_DIR "/data/dm3_stack_axes.dm3"));
    ASSERT_NE(reader.stack, nullptr);
    // The test takes over the stack the reader made, so it is freed on the early return of a
    // failed ASSERT too.
    std::unique_ptr<TImageStack> stack(reader.stack);
    ASSERT_EQ(stack->imageCount(), 4);
    TStackImage* shown = stack->imageAt(2); // whichever section is shown
    ASSERT_TRUE(shown->saveAs(scratch("units_stack.mrc"), kImageFileMrc, false));
    compareWithCommitted("units_stack.mrc");
    ASSERT_TRUE(shown->saveAs(scratch("units_stack.tif"), kImageFileTiffFloat, false));
    compareWithCommitted("units_stack.tif");

    // The counts are compared first, because std::equal with three iterators reads as many floats
    // from the second image as the first one has.
    auto sameValues = [](const TImage& a, const TImage& b) {
        const TArray2D &s = *a.store, &t = *b.store;
        return s.floatCount() == t.floatCount() && std::equal(s.data, s.data + s.floatCount(), t.data);
    };
    TImageStack mrc(scratch("units_stack.mrc"));
    ASSERT_EQ(mrc.imageCount(), 4);
    // In angstroms, 2 pm is 0.02, 3 nm is 30 and 4 um is 40000. A single unit applied to the three
    // axes would get at least two of these wrong.
    EXPECT_FLOAT_EQ(mrc.imageAt(0)->pixelSizeX, 0.02f);
    EXPECT_FLOAT_EQ(mrc.imageAt(0)->pixelSizeY, 30.0f);
    EXPECT_FLOAT_EQ(mrc.step, 40000.0f);
    EXPECT_STREQ(mrc.unitZ, unitTextX(kUnitAngstrom));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(sameValues(*mrc.imageAt(i), *stack->imageAt(i))) << "MRC section " << i;
        // The TIFF reader asks which page to show.
        scriptedUi().clear();
        // Pages are counted from 1 and sections from 0, so section 0 is asked for as page 1.
        scriptedUi().queueAnswer(QString::number(i + 1));
        TImage* page = nullptr;
        ASSERT_TRUE(readTiffFile(scratch("units_stack.tif"), page));
        std::unique_ptr<TImage> owned(page);
        EXPECT_EQ(scriptedUi().calls[0].text, "Display image on which page of 4");
        EXPECT_TRUE(sameValues(*page, *stack->imageAt(i))) << "TIFF page " << i + 1;
    }
}

// A map's start indices and origin survive reading and writing back as a
// volume, a stack or (one section) an image; a file that stores its axes in another order has its
// starts follow the axes into x, y, z order.
TEST_F(WrittenFiles, MapPlacementIsWrittenBack)
{
    struct Case {
        const char* name;
        std::int32_t axes[3];  // MAPC, MAPR, MAPS
        std::int32_t start[3]; // NXSTART, NYSTART, NZSTART as stored
        std::int32_t want[3];  // written back, in x, y, z order
        int sections;
    };
    const Case cases[] = {{"placed_volume.mrc", {1, 2, 3}, {-2, 3, 5}, {-2, 3, 5}, 2},
                          {"placed_permuted.mrc", {3, 1, 2}, {-2, 3, 5}, {3, 5, -2}, 2},
                          {"placed_image.mrc", {1, 2, 3}, {-2, 3, 5}, {-2, 3, 5}, 1}};
    const float origin[3] = {1.5f, -2.5f, 10.0f};
    const std::vector<float> values = pattern(4, 3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MrcHeader h;
        const int fields[][2] = {{MrcHeader::kNX, 4}, {MrcHeader::kNY, 3}, {MrcHeader::kNZ, c.sections},
                                 {MrcHeader::kMode, 2}, {MrcHeader::kMX, 4}, {MrcHeader::kMY, 3},
                                 {MrcHeader::kMZ, c.sections}, {MrcHeader::kMapC, c.axes[0]}, {MrcHeader::kMapR, c.axes[1]},
                                 {MrcHeader::kMapS, c.axes[2]}, {MrcHeader::kNXStart, c.start[0]},
                                 {MrcHeader::kNYStart, c.start[1]}, {MrcHeader::kNZStart, c.start[2]}};
        for (const auto& f : fields)
            h.setInt(f[0], f[1]);
        for (int k = 0; k < 3; ++k) {
            // The header constants are byte offsets and neighbouring fields are 4 bytes apart, so
            // kMX + 4 k steps through MX, MY and MZ. Each cell edge is twice its sampling, a
            // spacing of 2.
            h.setFloat(MrcHeader::kCellX + 4 * k, 2.0f * float(h.intAt(MrcHeader::kMX + 4 * k)));
            h.setFloat(MrcHeader::kOriginX + 4 * k, origin[k]);
        }
        const QString input = scratch(QStringLiteral("in_") + c.name);
        QFile in(input);
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
        // The 24 values make two sections of 12. With one section 12 floats, or 48 bytes, are
        // written, with two 96, so the data match the NZ in the header.
        in.write(reinterpret_cast<const char*>(values.data()), qint64(values.size() / 2 * c.sections * sizeof(float)));
        // QFile buffers what it is given; closing it puts the bytes on disk before the readers
        // open the same path.
        in.close();

        if (c.sections == 1) {
            std::unique_ptr<TImage> image(readMrcFile(input));
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(image->saveAsMrc(scratch(c.name)));
            MrcHeader back;
            ASSERT_TRUE(back.read(scratch(c.name)));
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(back.intAt(MrcHeader::kNXStart + 4 * k), c.want[k]) << k;
                // The origin is expected in the order it was stored, also in the permuted case:
                // unlike the starts, it does not follow the axes.
                EXPECT_EQ(back.floatAt(MrcHeader::kOriginX + 4 * k), origin[k]) << k;
            }
            continue;
        }
        TImage3D volume(input);
        ASSERT_TRUE(volume.saveAsMrc(scratch(c.name)));
        // Read from the input again, not from the file the volume just wrote, so that an error of
        // one route cannot hide in the other.
        TImageStack stack(input);
        ASSERT_TRUE(stack.saveAsMrc(scratch(QStringLiteral("stack_") + c.name)));
        for (const QString& written : {scratch(c.name), scratch(QStringLiteral("stack_") + c.name)}) {
            MrcHeader back;
            ASSERT_TRUE(back.read(written));
            EXPECT_EQ(back.intAt(MrcHeader::kMapC), 1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(back.intAt(MrcHeader::kNXStart + 4 * k), c.want[k]) << k;
                EXPECT_EQ(back.floatAt(MrcHeader::kOriginX + 4 * k), origin[k]) << k;
            }
        }
    }
    // The bytes of this file alone are compared; the other results are checked through their
    // header fields.
    compareWithCommitted("placed_volume.mrc");
}

// --- the MRC header of one image --------------------------------------------------

TEST_F(WrittenFiles, ImageHeaderFields)
{
    TImage image(512, 256, nullptr, 90.0f, kPixelComplexFloat);
    image.setUnits(kUnitNanometre);
    image.calibratedWidth = 51.2f;
    image.calibratedHeight = 25.6f;
    ASSERT_TRUE(image.saveAsMrc(scratch("complex.mrc")));
    const QByteArray f = contentOf(scratch("complex.mrc"));
    // The 1024-byte header and 512 x 256 pixels of 8 bytes: 1024 + 1048576.
    EXPECT_EQ(f.size(), 1049600);
    struct IntField {
        int offset, value;
    };
    // Byte offsets of the MRC2014 header, written as numbers so that a wrong constant in MrcHeader
    // cannot agree with itself. Mode 4 at byte 12 is complex float; bytes 64, 68 and 72 hold the
    // axis order.
    for (const IntField& i : std::initializer_list<IntField>{{0, 512}, {4, 256}, {8, 1}, {12, 4}, {28, 512},
                                                             {32, 256}, {36, 1}, {64, 1}, {68, 2}, {72, 3},
                                                             {88, 1}, {92, 0}, {220, 0}})
        EXPECT_EQ(valueAt<std::int32_t>(f, i.offset), i.value) << i.offset;
    // The cell is in angstroms: 51.2 nm is 512 and 25.6 nm is 256, so a pixel measures 1 angstrom.
    EXPECT_FLOAT_EQ(valueAt<float>(f, 40), 512.0f);
    EXPECT_FLOAT_EQ(valueAt<float>(f, 44), 256.0f);
    for (int angle : {52, 56, 60})
        EXPECT_EQ(valueAt<float>(f, angle), 90.0f);
    EXPECT_EQ(f.mid(208, 4), QByteArray("MAP "));
    // The length is passed because the bytes include zeros, at which the constructor would
    // otherwise stop. 0x44 0x44 is the stamp for little-endian data.
    EXPECT_EQ(f.mid(212, 4), QByteArray("\x44\x44\x00\x00", 4));
    EXPECT_EQ(f.mid(96, 12), QByteArray(12, '\0'));
    EXPECT_EQ(valueAt<std::int32_t>(f, 108), 20140); // NVERSION: the MRC2014 format
    EXPECT_EQ(f.mid(112, 84), QByteArray(84, '\0'));
    EXPECT_EQ(f.mid(224, 800), QByteArray(800, '\0'));

    // A Fourier image is written as it is stored; ".mrc" anywhere in the
    // name keeps it.
    image.fourierTransform();
    ASSERT_TRUE(image.saveAsMrc(scratch("spectrum.mrc.bak")));
    EXPECT_TRUE(QFile::exists(scratch("spectrum.mrc.bak")));
}

// --- the TIFF writer's layout ------------------------------------------------------

TEST(TiffWriter, DirectoriesOffsetsAndColourMaps)
{
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    auto header = [](int kind, int w, int h) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const bool ok = writeTiffHeader(&buffer, kind, w, h);
        return std::make_pair(ok, buffer.data());
    };
    auto entries = [](const QByteArray& f) {
        std::vector<Entry> out;
        const int n = valueAt<std::uint16_t>(f, 8);
        for (int i = 0; i < n; ++i) {
            // The directory starts at byte 8 with a 2-byte count, and an entry takes 12 bytes: tag
            // 2, type 2, count 4, value 4. Entry 1 is thus at byte 22.
            const int at = 10 + 12 * i;
            out.push_back({valueAt<std::uint16_t>(f, at), valueAt<std::uint16_t>(f, at + 2),
                           valueAt<std::uint32_t>(f, at + 4), valueAt<std::uint32_t>(f, at + 8)});
        }
        return out;
    };

    auto [ok1, kind1] = header(1, 3, 2);
    ASSERT_TRUE(ok1);
    // The header is 174 bytes: 8, a count of 2, twelve entries of 12, a closing 4 and two
    // resolutions of 8. The six 8-bit pixels of a 3 x 2 image bring the file to 180.
    EXPECT_EQ(kind1.size() + 6, 180);
    EXPECT_EQ(kind1.left(8), QByteArray("\x49\x49\x2A\x00\x08\x00\x00\x00", 8));
    const std::vector<Entry> e1 = entries(kind1);
    const std::vector<Entry> want1 = {{254, 4, 1, 0},  {256, 4, 1, 3}, {257, 4, 1, 2},   {258, 3, 1, 8},
                                      {259, 3, 1, 1},  {262, 3, 1, 1}, {273, 4, 1, 174}, {278, 4, 1, 2},
                                      {279, 4, 1, 6},  {282, 5, 1, 158}, {283, 5, 1, 166}, {296, 3, 1, 2}};
    ASSERT_EQ(e1.size(), want1.size());
    for (size_t i = 0; i < e1.size(); ++i) {
        EXPECT_EQ(e1[i].tag, want1[i].tag) << i;
        EXPECT_EQ(e1[i].type, want1[i].type) << i;
        EXPECT_EQ(e1[i].count, want1[i].count) << i;
        EXPECT_EQ(e1[i].value, want1[i].value) << i;
    }
    // Tags 282 and 283 point here. A resolution is a fraction of two 32-bit numbers, 72 / 1.
    for (int at : {158, 166}) {
        EXPECT_EQ(valueAt<std::uint32_t>(kind1, at), 72u);
        EXPECT_EQ(valueAt<std::uint32_t>(kind1, at + 4), 1u);
    }

    auto [ok3, kind3] = header(3, 4, 5);
    ASSERT_TRUE(ok3);
    EXPECT_EQ(entries(kind3).back().tag, 320);
    EXPECT_EQ(entries(kind3).back().count, 768u);
    // Thirteen entries end at byte 166, the closing 4 bytes and the two resolutions at 186, where
    // the colour map starts.
    EXPECT_EQ(entries(kind3).back().value, 186u);
    QBuffer map;
    map.open(QIODevice::WriteOnly);
    ColorRGB ten[10];
    for (int i = 0; i < 10; ++i)
        ten[i] = ColorRGB{float(1000 * (i + 1)) + 0.7f, 7.0f, 65535.0f};
    ASSERT_TRUE(writeTiffColorMap(&map, ten, 10));
    // The map has 3 x 256 values of 2 bytes, 1536 in all, and 186 + 1536 = 1722.
    ASSERT_EQ(kind3.size() + map.data().size(), 1722);
    for (int channel = 0; channel < 3; ++channel) {
        int zeros = 0;
        // The channels follow one another in blocks of 512 bytes. Ten colours are given, none with
        // a zero part, so 246 of the 256 entries of a channel stay zero.
        for (int i = 0; i < 256; ++i)
            zeros += valueAt<std::uint16_t>(map.data(), 512 * channel + 2 * i) == 0;
        EXPECT_EQ(zeros, 246) << channel;
    }
    EXPECT_EQ(valueAt<std::uint16_t>(map.data(), 2), 2000); // fraction dropped

    auto [ok6, kind6] = header(6, 5, 3);
    ASSERT_TRUE(ok6);
    const std::vector<Entry> e6 = entries(kind6);
    ASSERT_EQ(e6.size(), 14u);
    const std::uint16_t order[14] = {254, 256, 257, 258, 259, 262, 339, 277, 273, 278, 279, 282, 283, 296};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(e6[i].tag, order[i]);
    // A complex pixel is two samples of 4 bytes, so 5 x 3 pixels take 120. The strip starts at
    // 198, after fourteen entries and the resolutions.
    EXPECT_EQ(e6[10].value, 8u * 5 * 3);
    EXPECT_EQ(e6[7].value, 2u);
    EXPECT_EQ(e6[8].value, 198u);
    // Two 16-bit values fit in the 4-byte value field, so both sample sizes of 32 bits are stored
    // in the entry itself.
    EXPECT_EQ(e6[3].value, 32u | (32u << 16));

    auto [ok7, kind7] = header(7, 5, 3);
    EXPECT_FALSE(ok7);
    // An unknown kind is refused before a byte is written.
    EXPECT_TRUE(kind7.isEmpty());
}

} // namespace

// --- a full disk ------------------------------------------------------------------

// Every image writer, on a disk that fills at any point of the file (before
// its first byte, inside a TIFF directory, among the pixels), fails and keeps
// the system's reason for the message, "No space left on device"; the file
// it would have replaced stays. The writers are the file types saveAs
// writes, a stack of pages as one TIFF file, and an image saved in place.
TEST(ImageWriters, AFullDiskIsNamedWhereverTheFileFills)
{
    QTemporaryDir dir;
    const std::vector<float> pixels = pattern(24, 16);
    // Taken from strerror so that the comparison holds in whatever language the system words its
    // errors.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QByteArray old = "the user's earlier file\n";

    struct Writer {
        QString what;
        QString suffix;
        std::function<bool(const QString&)> write;
    };
    std::vector<Writer> writers;
    // Counts through the file types from text to MRC, so a type added between the two is tested
    // without a change here. A new type that is not a TIFF file needs its suffix added below.
    for (int type = kImageFileText; type <= kImageFileMrc; ++type)
        writers.push_back({QStringLiteral("saveAs type %1").arg(type),
                           type == kImageFileMrc                               ? "mrc"
                           : type == kImageFileText                            ? "txt"
                           : type == kImageFileRawFloat || type == kImageFileRawScaled16 ? "dat"
                                                                               : "tif",
                           [&, type](const QString& path) {
                               // The lambda runs after this loop has ended, so type is captured by
                               // value, while pixels, which outlives the writers, is captured by
                               // reference.
                               TImage image(24, 16, pixels.data(), 90.0f, kPixelFloat);
                               return image.saveAs(path, type, false);
                           }});
    writers.push_back({"a stack of pages as one TIFF file", "tif", [&](const QString& path) {
                           std::vector<std::unique_ptr<TImage>> pages;
                           for (int i = 0; i < 3; ++i)
                               pages.push_back(std::make_unique<TImage>(24, 16, pixels.data(), 90.0f, kPixelFloat));
                           return saveImagesAsTiff(path, kImageFileTiff16, 3,
                                                   [&](int i) -> TImage& { return *pages[std::size_t(i)]; });
                       }});
    for (const int type : {kImageFileTiff8, kImageFileTiff16, kImageFileTiffFloat})
        writers.push_back({QStringLiteral("saved in place, type %1").arg(type), "tif", [&, type](const QString& path) {
                               TImage image(24, 16, pixels.data(), 90.0f, kPixelFloat);
                               // save takes no path or type; it uses the ones the image already
                               // has.
                               image.filePath = path;
                               image.fileType = type;
                               return image.save();
                           }});

    // Numbers the files over the whole test, so no run finds a file left by another.
    int run = 0;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what.toStdString());
        // The whole file's size, from a write with room.
        const QString clean = dir.filePath(QStringLiteral("clean%1.").arg(run++) + w.suffix);
        ASSERT_TRUE(w.write(clean));
        const qint64 size = QFileInfo(clean).size();
        // Above 200 bytes the five amounts of room below rise strictly and stay under the file's
        // size, so each write has to fail.
        ASSERT_GT(size, 200);
        // In the single-page TIFF layout tested above, 8 bytes hold just the file header and 60
        // end inside the fifth directory entry, which starts at byte 58. With size - 1 only the
        // last byte finds no room.
        for (const qint64 room : {qint64(0), qint64(8), qint64(60), size / 2, size - 1}) {
            SCOPED_TRACE(room);
            const QString path = dir.filePath(QStringLiteral("full%1.").arg(run++) + w.suffix);
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(old);
            }
            injectUserFileSaveFault(ENOSPC, room);
            const bool written = w.write(path);
            // Switched off straight after the write, so that the fault cannot reach the next
            // writer's clean run.
            injectUserFileSaveFault(0);
            EXPECT_FALSE(written);
            // unableToSaveText is given the path alone, so the reason in its text must be the one
            // kept from the failed write.
            EXPECT_EQ(unableToSaveText(path).toStdString(),
                      unableToSaveMessage(path, noSpace).toStdString());
            EXPECT_EQ(contentOf(path), old);
        }
    }
    // The name filtered for begins with a dot, so QDir::Hidden is needed to list such files. None
    // may be left after the failed saves.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".quarvex-save"), QStringList());
}
