/*
 * Checks two ways of opening a DM3 file, the tree reader and the byte scan, against files that
 * dm3::write builds in memory and that are saved to a temporary directory. The helpers make small
 * images whose pixel values follow from their index, so a wrong offset, type or byte order shows
 * in a single pixel. readDm3 runs the reader and keeps it beside its result, so a test can look at
 * both; scan hands back just the image. Messages to the user gather in the shared scriptedUi(), so
 * tests that compare them over several files clear it in between.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <memory>

#include "dm3_writer.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/dm3_reader.h"
#include "model/imagefiles/dm_scan.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Element type 5 takes four bytes, matching the uint32 values, so the writer counts 256 elements
// for 16 x 16 pixels. The scale of 7 nm is unlike that of the images put after it, so a
// calibration taken from the wrong object would show.
dm3::Image thumbnail()
{
    dm3::Image t;
    t.dataType = 23;
    t.elementType = 5;
    t.dims = {16, 16};
    t.data = dm3::values<std::uint32_t>(256, [](std::size_t i) { return 0xFF000000u | i; });
    t.scale = 7.0f;
    t.units = "nm";
    return t;
}

// The values ramp from -15000 to 15010 and then start again, which keeps them inside int16 at any
// size: pixel 1000 holds -14000. Tests that need another type or more dimensions start from this
// image and replace fields, and must then replace the data to match.
dm3::Image int16Image(int w, int h, float scale = 0.25f, const std::string& units = "nm")
{
    dm3::Image image;
    image.dataType = 1;
    image.elementType = 2;
    image.dims = {w, h};
    image.data = dm3::values<std::int16_t>(std::size_t(w) * h, [](std::size_t i) { return int(i % 30011) - 15000; });
    image.scale = scale;
    image.units = units;
    return image;
}

// Keeps the reader alive beside the image, because tests also read its count, damage and problem.
// The image is held as a plain pointer since how it must be released depends on its kind.
struct Read {
    std::unique_ptr<TDM3Reader> reader;
    TImage* image = nullptr;
    // An image that belongs to a stack is released through the stack, not by itself. With no image
    // the cast gives null and deleting null does nothing, so failed reads need no special case.
    ~Read()
    {
        if (auto* member = dynamic_cast<TStackImage*>(image))
            delete member->stack;
        else
            delete image;
    }
};

// The result is there as soon as the reader is constructed; no further call starts the reading. A
// failed save is recorded as a test failure but does not stop the read.
std::unique_ptr<Read> readDm3(const QString& path, const QByteArray& bytes)
{
    EXPECT_TRUE(dm3::save(path, bytes));
    auto out = std::make_unique<Read>();
    out->reader = std::make_unique<TDM3Reader>(path);
    out->image = out->reader->result;
    return out;
}

TEST(DM3Reader, TheImageAfterAThumbnailWithItsOwnCalibration)
{
    QTemporaryDir dir;
    auto r = readDm3(dir.filePath("thumb.dm3"), dm3::write({thumbnail(), int16Image(1024, 1024)}));
    ASSERT_NE(r->image, nullptr);
    // The count includes the thumbnail, although the result is the second object.
    EXPECT_EQ(r->reader->count, 2);
    EXPECT_EQ(r->image->width, 1024);
    EXPECT_EQ(r->image->height, 1024);
    EXPECT_FLOAT_EQ(r->image->pixelSizeX, 0.25f);
    EXPECT_EQ(r->image->unitCode, kUnitNanometre);
    EXPECT_EQ(r->image->fileType, kImageFileRawFloat);
    EXPECT_EQ(r->image->name, "thumb");
    EXPECT_STREQ(r->image->info->name, "Image: thumb.dm3\nWidth=1024\nHeight=1024");
    EXPECT_FLOAT_EQ(r->image->store->data[0], -15000.0f);
    EXPECT_FLOAT_EQ(r->image->store->data[1000], 1000 - 15000.0f);
    // Passing over the thumbnail must not involve the user.
    EXPECT_TRUE(scriptedUi().calls.empty());

    // An int32 image after the thumbnail is built too.
    dm3::Image int32Image;
    int32Image.dataType = 7;
    int32Image.elementType = 3;
    int32Image.dims = {64, 32};
    // The last of the 2048 pixels is 2047 * 100000 = 204700000, far beyond int16 yet within int32,
    // so reading with the wrong width cannot give it.
    int32Image.data = dm3::values<std::int32_t>(64 * 32, [](std::size_t i) { return int(i) * 100000; });
    auto r32 = readDm3(dir.filePath("int32.dm3"), dm3::write({thumbnail(), int32Image}));
    ASSERT_NE(r32->image, nullptr);
    EXPECT_EQ(r32->image->width, 64);
    EXPECT_FLOAT_EQ(r32->image->store->data[2047], 204700000.0f);
}

// Micrometres are turned into nanometres, so 0.002 becomes 2.0, while reciprocal micrometres go
// the other way and 4.0 becomes 0.004. A text that is not recognised keeps its scale and counts as
// pixels.
TEST(DM3Reader, UnitsSetTheCodeAndScale)
{
    struct Case {
        std::string units;
        float scale;
        int code;
        float pixelSize;
    };
    // The units are Latin-1 bytes. A hex escape takes in every hex digit that follows it, so these
    // literals work because m and x are not hex digits; a unit going on with a letter from a to f
    // would need a split literal.
    const Case cases[] = {{"\xB5m", 0.002f, kUnitNanometre, 2.0f},
                          {"\xC5", 1.5f, kUnitAngstrom, 1.5f},
                          {"1/nm", 0.1f, kUnitReciprocalNanometre, 0.1f},
                          {"1/\xB5m", 4.0f, kUnitReciprocalNanometre, 0.004f},
                          {"1/\xC5", 0.2f, kUnitReciprocalAngstrom, 0.2f},
                          // Lengths written in plain letters.
                          {"A", 1.5f, kUnitAngstrom, 1.5f},
                          {"1/A", 0.2f, kUnitReciprocalAngstrom, 0.2f},
                          {"um", 0.002f, kUnitNanometre, 2.0f},
                          {"pixels", 3.0f, kUnitPixels, 3.0f},
                          {"\xC5xyz", 1.0f, kUnitPixels, 1.0f}}; // whole texts only
    QTemporaryDir dir;
    for (const Case& c : cases) {
        auto r = readDm3(dir.filePath("u.dm3"), dm3::write({int16Image(128, 128, c.scale, c.units)}));
        ASSERT_NE(r->image, nullptr) << c.units;
        EXPECT_EQ(r->image->unitCode, c.code) << c.units;
        EXPECT_FLOAT_EQ(r->image->pixelSizeX, c.pixelSize) << c.units;
        EXPECT_FLOAT_EQ(r->image->calibratedWidth, 128 * c.pixelSize) << c.units;
    }
}

TEST(DM3Reader, SpectraStacksAndByteOrder)
{
    QTemporaryDir dir;
    dm3::Image spectrum;
    spectrum.dataType = 2;
    spectrum.elementType = 6;
    spectrum.dims = {512, 1};
    spectrum.data = dm3::values<float>(512, [](std::size_t i) { return i * 0.5; });
    spectrum.scale = 0.3f;
    spectrum.origin = 42.7f;
    spectrum.units = "eV";
    auto s = readDm3(dir.filePath("spec.dm3"), dm3::write({spectrum}));
    ASSERT_NE(s->image, nullptr);
    EXPECT_EQ(s->image->width, 512);
    EXPECT_EQ(s->image->height, 1);
    EXPECT_EQ(s->image->name, "spec");
    EXPECT_STREQ(s->image->info->name, "Spectrum: spec.dm3");
    // The stored origin counts channels and the image's is in energy with the sign turned: -42.7 *
    // 0.3 = -12.81 eV.
    EXPECT_FLOAT_EQ(s->image->xOrigin, -42.7f * 0.3f); // the energy of the first channel
    EXPECT_EQ(s->image->unitCode, kUnitElectronVolts);

    dm3::Image stack = int16Image(256, 256);
    stack.dims = {256, 256, 10};
    // One slice is 256 * 256 = 65536 values, so i / 65536 is the slice number and each slice is
    // constant: slice 9 holds 9 * 7 + 1 = 64.
    stack.data = dm3::values<std::int16_t>(256 * 256 * 10, [](std::size_t i) { return int(i / 65536) * 7 + 1; });
    auto st = readDm3(dir.filePath("stack.dm3"), dm3::write({stack}));
    auto* first = dynamic_cast<TStackImage*>(st->image);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->stack->imageCount(), 10);
    // The reader's result is itself the first member of the stack, which is why Read can reach the
    // whole stack from it.
    EXPECT_EQ(first->stack->imageAt(0), first);
    EXPECT_FLOAT_EQ(first->stack->imageAt(9)->store->data[5], 64.0f);
    EXPECT_EQ(first->stack->imageAt(9)->fileType, kImageFileRawFloat);

    // "Mac%%%%" anywhere: every pixel value is byte-reversed.
    const dm3::Image plain = int16Image(64, 64);
    // The two files differ in the Mac tag, which the writer puts after the images, and the pixel
    // bytes are the same in both. The swap therefore has to reach pixels stored before the tag.
    auto little = readDm3(dir.filePath("le.dm3"), dm3::write({plain}));
    dm3::Options mac;
    mac.macTag = true;
    auto big = readDm3(dir.filePath("mac.dm3"), dm3::write({plain}, mac));
    ASSERT_TRUE(little->image && big->image);
    for (int i : {0, 1, 4095}) {
        const auto v = std::int16_t(little->image->store->data[i]);
        // The swap is done on unsigned values so that the sign bit is not spread by the right
        // shift. Pixel 0 is -15000, or 0xC568, which becomes 0x68C5, or 26821.
        const auto swapped = std::int16_t(std::uint16_t(v) << 8 | std::uint16_t(v) >> 8);
        EXPECT_FLOAT_EQ(big->image->store->data[i], float(swapped)) << i;
    }
}

TEST(DM3Reader, UnknownTypesTruncatedTreesAndOtherVersions)
{
    QTemporaryDir dir;
    dm3::Image unknown = int16Image(64, 64);
    unknown.dataType = 5;
    const QString packed = ": its image of 64 x 64 pixels holds packed complex values (data type 5), which Quarvex "
                           "does not read, nor the signal after it";
    auto alone = readDm3(dir.filePath("t5.dm3"), dm3::write({unknown, int16Image(16, 16)}));
    EXPECT_EQ(alone->image, nullptr); // nor from any later object
    EXPECT_EQ(scriptedUi().messages(), QStringList{dir.filePath("t5.dm3") + packed});
    // Objects before it are still built: the image before it is the result.
    scriptedUi().clear();
    auto after = readDm3(dir.filePath("t5b.dm3"), dm3::write({int16Image(32, 32), unknown, int16Image(16, 16)}));
    ASSERT_NE(after->image, nullptr);
    EXPECT_EQ(after->image->width, 32);
    EXPECT_EQ(scriptedUi().messages(), QStringList{dir.filePath("t5b.dm3") + packed});

    // A tree cut before the image's data, type and dimensions were all read
    // gives nothing; one cut after them keeps the image with its calibration.
    const QByteArray whole = dm3::write({int16Image(64, 64)});
    // The header and root group take 18 bytes, so 20 falls in the first tag's head. Half the file
    // lies within the 8192 pixel bytes, and 40 bytes from the end lies in the last image tag,
    // behind the type and dimensions.
    for (qsizetype cut : {qsizetype(20), whole.size() / 2, whole.size() - 40}) {
        scriptedUi().clear();
        auto t = readDm3(dir.filePath("cut.dm3"), whole.left(cut));
        // The writer puts PixelDepth straight after the dimensions, so a cut beyond that name has
        // everything the image needs. Of the three cuts this holds for the last.
        const bool kept = cut > whole.indexOf("PixelDepth");
        EXPECT_EQ(t->image != nullptr, kept) << cut;
        // Where the damage lies: the end of the file is named.
        EXPECT_TRUE(t->reader->damage.contains(QString::number(cut))) << t->reader->damage.toStdString();
        EXPECT_EQ(t->reader->partial, kept);
        EXPECT_FALSE(t->reader->treeRead);
        if (kept) {
            EXPECT_EQ(t->image->width, 64);
            EXPECT_FLOAT_EQ(t->image->pixelSizeY, 0.25f);
            EXPECT_EQ(t->image->unitCode, kUnitNanometre);
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty()); // the caller says it, with the file
    }
    dm3::Options v4;
    // Just the version number changes and the rest stays in the version 3 layout, so it is the
    // number that turns the file away. It is still kept in fileVersion for the caller.
    v4.version = 4;
    auto four = readDm3(dir.filePath("v4.dm3"), dm3::write({int16Image(64, 64)}, v4));
    EXPECT_EQ(four->image, nullptr);
    EXPECT_EQ(four->reader->fileVersion, 4u);
}

// A file whose only signal is of a type the reader does not convert opens
// nothing, and says which type it holds: a bare "Unknown Image Format" or
// "no image Quarvex can read" said neither. The colour images come after a
// thumbnail, as in acquired files, which is named only when it is all the
// file holds; the scan says the same of its type.
TEST(DM3Reader, AnUnreadDataTypeIsNamed)
{
    QTemporaryDir dir;
    // The element type and the bytes per pixel have to fit together, as the writer derives the
    // element count from them. The 64-bit case stores 24 * 16 * 8 = 3072 bytes as four-byte
    // elements, which makes 768 of them, two per pixel.
    const auto ofType = [](std::int32_t type, std::uint32_t element, int bytes) {
        dm3::Image image = int16Image(24, 16);
        image.dataType = type;
        image.elementType = element;
        image.data = QByteArray(24 * 16 * bytes, '\x01');
        return image;
    };
    // Each case fills one of the two texts. A reported text starts with a colon because the file's
    // path is put before it; a problem is left in the reader and nothing is shown to the user.
    const struct {
        const char* name;
        std::vector<dm3::Image> images;
        QString reported; // the reader's own message; else its problem
        QString problem;
    } cases[] = {
        {"bool.dm3", {ofType(14, 8, 1)},
         ": its image of 24 x 16 pixels holds boolean values (data type 14), which Quarvex does not read", {}},
        {"rgba.dm3", {ofType(23, 5, 4)}, {},
         "it holds an image of 24 x 16 pixels of RGBA values (data type 23), which Quarvex does not read"},
        {"rgb.dm3", {thumbnail(), ofType(8, 5, 4)}, {},
         "it holds an image of 24 x 16 pixels of RGB values (data type 8), which Quarvex does not read"},
        {"rgb2.dm3", {thumbnail(), ofType(8, 5, 4), ofType(8, 5, 4)}, {},
         "it holds an image of 24 x 16 pixels of RGB values (data type 8) and an image of 24 x 16 pixels of RGB "
         "values (data type 8), which Quarvex does not read"},
        {"int64.dm3", {ofType(36, 5, 8)},
         ": its image of 24 x 16 pixels holds 64-bit unsigned integers (data type 36), which Quarvex does not read",
         {}},
        {"odd.dm3", {ofType(99, 2, 2)},
         ": its image of 24 x 16 pixels holds values of an unknown data type (99), which Quarvex does not read", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scriptedUi().clear();
        auto read = readDm3(dir.filePath(c.name), dm3::write(c.images));
        EXPECT_EQ(read->image, nullptr);
        EXPECT_EQ(scriptedUi().messages(),
                  c.reported.isEmpty() ? QStringList() : QStringList{dir.filePath(c.name) + c.reported});
        if (c.reported.isEmpty()) {
            EXPECT_EQ(read->reader->problem, c.problem);
        }
    }

    // The scan, when the tree cannot be walked, names the type it met.
    scriptedUi().clear();
    // Reads bool.dm3 as the loop above left it in the directory, so that case must stay in the
    // table.
    std::unique_ptr<TImage> scanned(scanDmFile(dir.filePath("bool.dm3")));
    EXPECT_EQ(scanned, nullptr);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{dir.filePath("bool.dm3") + ": its image of 24 x 16 pixels holds boolean values (data type 14), "
                                                     "which Quarvex does not read"});
}

// --- the byte scan --------------------------------------------------------------------

std::unique_ptr<TImage> scan(const QString& path, const QByteArray& bytes)
{
    // The scan opens a path, so the bytes go to disk first. The image is owned directly, without
    // the stack handling of Read, so use this for single images.
    EXPECT_TRUE(dm3::save(path, bytes));
    return std::unique_ptr<TImage>(scanDmFile(path));
}

TEST(DM3Scan, ReadsTheImageAfterAThumbnail)
{
    QTemporaryDir dir;
    auto image = scan(dir.filePath("s.dm3"), dm3::write({thumbnail(), int16Image(300, 200, 0.5f, "\xB5m")}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    EXPECT_FLOAT_EQ(image->store->data[0], -15000.0f);
    // 0.5 micrometres become 500 nanometres, as in the tree reader.
    EXPECT_FLOAT_EQ(image->pixelSizeX, 500.0f);
    EXPECT_EQ(image->unitCode, kUnitNanometre);
    EXPECT_STREQ(image->info->name, "Image: s.dm3\nWidth=300\nHeight=200");
}

TEST(DM3Scan, UnitsAndMissingScales)
{
    QTemporaryDir dir;
    // The tree reader takes this same text for pixels, since it compares whole texts; the two must
    // not be brought into line by changing one expectation.
    auto angstrom = scan(dir.filePath("a.dm3"), dm3::write({int16Image(40, 30, 2.0f, "\xC5xyz")}));
    ASSERT_NE(angstrom, nullptr);
    EXPECT_EQ(angstrom->unitCode, kUnitAngstrom); // the first character decides
    EXPECT_FLOAT_EQ(angstrom->pixelSizeX, 2.0f);

    // One "Scale%%%%" only: pixel size 1, code 0.
    QByteArray bytes = dm3::write({int16Image(40, 30, 2.0f, "nm")});
    // The first match is the Brightness scale and the later ones belong to the axes. Overwriting
    // one letter breaks a name without moving any byte behind it, and 9 is the length of the text
    // searched for. The units still say nm, yet without a second scale they are not used.
    const qsizetype second = bytes.indexOf("Scale%%%%", bytes.indexOf("Scale%%%%") + 9);
    bytes[second] = 'X';
    for (qsizetype at = bytes.indexOf("Scale%%%%", second + 9); at >= 0; at = bytes.indexOf("Scale%%%%", at + 9))
        bytes[at] = 'X';
    auto single = scan(dir.filePath("one.dm3"), bytes);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->pixelSizeX, 1.0f);
    EXPECT_EQ(single->unitCode, kUnitPixels);

    // Pixels that would run past the end give nothing.
    const QByteArray whole = dm3::write({int16Image(40, 30)});
    // The name and its four percent signs take 12 bytes, so 14 keeps two bytes of the count after
    // them and loses the type's value. The scan then gives up without a message.
    EXPECT_EQ(scan(dir.filePath("cut.dm3"), whole.left(whole.indexOf("DataType%%%%") + 14)), nullptr);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

} // namespace
