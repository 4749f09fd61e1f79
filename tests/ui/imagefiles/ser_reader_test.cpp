#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>

#include "ui/frame/log_window.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/ser_reader.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"
#include "ser_writer.h"

namespace {

// The log window's text from here on.
class SerReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        showLogWindow();
        gLogWindow->textEdit->clear();
    }
    static QString log() { return gLogWindow->textEdit->toPlainText(); }

    struct Read {
        std::unique_ptr<TSerReader> reader;
        ~Read()
        {
            if (reader && reader->stack)
                delete reader->stack;
            else if (reader)
                delete reader->result;
        }
        TImage* image() const { return reader->result; }
    };
    std::unique_ptr<Read> read(const QString& path, const QByteArray& bytes)
    {
        EXPECT_TRUE(ser::save(path, bytes));
        auto r = std::make_unique<Read>();
        r->reader = std::make_unique<TSerReader>(path);
        return r;
    }
    QTemporaryDir dir;
};

ser::Element uint16Image(int w, int h, int seed, double delta = 1e-10)
{
    ser::Element e;
    e.dataType = 2;
    e.sizeX = w;
    e.sizeY = h;
    e.deltaX = e.deltaY = delta;
    QByteArray v(2 * w * h, Qt::Uninitialized);
    for (int i = 0; i < w * h; ++i) {
        const std::uint16_t x = std::uint16_t(i * 7 + seed);
        std::memcpy(v.data() + 2 * i, &x, 2);
    }
    e.values = v;
    return e;
}

TEST_F(SerReader, TwentyImagesMakeACalibratedStack)
{
    ser::Series s;
    for (int i = 0; i < 20; ++i)
        s.elements.push_back(uint16Image(1024, 1024, i));
    auto r = read(dir.filePath("series.ser"), ser::write(s));
    auto* first = dynamic_cast<TStackImage*>(r->image());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->stack->imageCount(), 20);
    EXPECT_EQ(first->stack->imageAt(0), first);
    EXPECT_FLOAT_EQ(first->pixelSizeX, 0.1f);
    EXPECT_FLOAT_EQ(first->pixelSizeY, 0.1f);
    EXPECT_EQ(first->unitCode, kUnitNanometre);
    // The file's first row is shown at the bottom, its last at the top.
    EXPECT_FLOAT_EQ(first->stack->imageAt(19)->store->data[1023 * 1024 + 3], 3 * 7 + 19.0f);
    EXPECT_FLOAT_EQ(first->stack->imageAt(19)->store->data[3], float(std::uint16_t((1023 * 1024 + 3) * 7 + 19)));
    EXPECT_STREQ(first->info->name, "Image: series\nWidth=1024\nHeight=1024");
    EXPECT_EQ(log(), "Total elements read: 20 in series\n");
}

TEST_F(SerReader, SpectraAndZeroDeltas)
{
    ser::Series s;
    s.spectra = true;
    ser::Element e;
    e.dataType = 7;
    e.sizeX = 2048;
    e.offsetX = 100;
    e.deltaX = 0.5;
    e.elementX = 10;
    e.values = QByteArray(2048 * 4, '\0');
    s.elements.push_back(e);
    auto r = read(dir.filePath("spectrum.ser"), ser::write(s));
    ASSERT_NE(r->image(), nullptr);
    EXPECT_EQ(dynamic_cast<TStackImage*>(r->image()), nullptr);
    EXPECT_EQ(r->image()->width, 2048);
    EXPECT_EQ(r->image()->height, 1);
    EXPECT_FLOAT_EQ(r->image()->xOrigin, 95.0f);
    EXPECT_FLOAT_EQ(r->image()->pixelSizeX, 0.5f);
    EXPECT_EQ(r->image()->unitCode, kUnitElectronVolts);

    ser::Series zero;
    zero.elements.push_back(uint16Image(8, 8, 0, 0.0));
    auto z = read(dir.filePath("zero.ser"), ser::write(zero));
    ASSERT_NE(z->image(), nullptr);
    EXPECT_FLOAT_EQ(z->image()->pixelSizeX, 1e9f);
}

// A diffraction pattern's steps are 1/m: the EMI file beside the series
// says so by its mode and camera, and without a usable one a step longer
// than any image's pixel is taken as 1/m. The log says why.
TEST_F(SerReader, TheEmiFileOrTheStepTellsDiffractionFromImages)
{
    const auto block = [](const char* mode, bool camera) {
        return QByteArray("<ObjectInfo><ExperimentalDescription><Root><Data><Label>Mode</Label><Value> ") + mode +
               "</Value><Unit></Unit></Data></Root></ExperimentalDescription><AcquireInfo>" +
               (camera ? "<CameraNamePath>BM-Ceta</CameraNamePath>" : "<FrameTime>0.0015</FrameTime>") +
               "</AcquireInfo></ObjectInfo>";
    };
    const QByteArray emiHead("JK\x00\x02\x01\x00", 6);
    struct Case {
        const char* name;
        QByteArray emi; // none when empty
        double step;
        int unit;
        float size;
        const char* log; // the line before the count, or none
    };
    const Case cases[] = {
        {"tem", emiHead + block("TEM uP SA Zoom Diffraction", true), 1.25e8, kUnitReciprocalNanometre, 0.125f,
         "tem_1: its steps are read in 1/m, as tem.emi describes a diffraction pattern\n"},
        // A STEM detector's scan (no camera, no scan positions) is an image
        // whatever the diffraction setting its mode names.
        {"stem", emiHead + block("STEM nP SA Zoom Diffraction", false), 2.5e-8, kUnitNanometre, 25.0f, nullptr},
        {"bare", QByteArray(), 1.25e8, kUnitReciprocalNanometre, 0.125f,
         "bare_1: its steps are read in 1/m, as no image has pixels of 1.25e+08 m\n"},
        // An EMI file cut inside its block says nothing: the step decides.
        {"cut", emiHead + block("TEM uP SA Zoom Image", true).left(60), 1.25e8, kUnitReciprocalNanometre, 0.125f,
         "cut_1: its steps are read in 1/m, as no image has pixels of 1.25e+08 m\n"},
        {"micrograph", QByteArray(), 2e-10, kUnitNanometre, 0.2f, nullptr},
        // 200,000 elements nested (never closed) before the description: it
        // is still found, in time in proportion to the file (the bound is
        // bench/image_files.cpp's).
        {"nested",
         emiHead + "<ObjectInfo>" + QByteArray("<a>").repeated(200000) +
             block("TEM uP SA Zoom Diffraction", true).mid(int(std::strlen("<ObjectInfo>"))),
         1.25e8, kUnitReciprocalNanometre, 0.125f,
         "nested_1: its steps are read in 1/m, as nested.emi describes a diffraction pattern\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLogWindow->textEdit->clear();
        if (!c.emi.isEmpty())
            ASSERT_TRUE(ser::save(dir.filePath(QString(c.name) + ".emi"), c.emi));
        ser::Series s;
        s.elements.push_back(uint16Image(16, 8, 1, c.step));
        const QString name = QString(c.name) + "_1";
        auto r = read(dir.filePath(name + ".ser"), ser::write(s));
        ASSERT_NE(r->image(), nullptr);
        EXPECT_EQ(r->image()->unitCode, c.unit);
        EXPECT_STREQ(r->image()->unitY, c.unit == kUnitNanometre ? "nm" : "1/nm");
        EXPECT_FLOAT_EQ(r->image()->pixelSizeX, c.size);
        EXPECT_FLOAT_EQ(r->image()->pixelSizeY, c.size);
        EXPECT_FLOAT_EQ(r->image()->calibratedWidth, 16 * c.size);
        EXPECT_EQ(log(), QString(c.log ? c.log : "") + "Total elements read: 1 in " + name + "\n");
    }
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST_F(SerReader, VersionsCountsAndComplexElements)
{
    ser::Series old;
    for (int i = 0; i < 3; ++i)
        old.elements.push_back(uint16Image(16, 8, i * 100));
    ser::Series current = old;
    current.version = 0x0220;
    auto a = read(dir.filePath("v210.ser"), ser::write(old));
    auto b = read(dir.filePath("v220.ser"), ser::write(current));
    ASSERT_TRUE(a->image() && b->image());
    ASSERT_EQ(b->reader->stack->imageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(a->reader->stack->imageAt(i)->store->data, b->reader->stack->imageAt(i)->store->data,
                              16 * 8 * sizeof(float)), 0);

    // Valid above Total is held to Total.
    ser::Series over = old;
    over.validOverride = 7;
    auto c = read(dir.filePath("over.ser"), ser::write(over));
    ASSERT_NE(c->reader->stack, nullptr);
    EXPECT_EQ(c->reader->stack->imageCount(), 3);

    ser::Series complex;
    ser::Element e;
    e.dataType = 9;
    e.sizeX = 4;
    e.sizeY = 2;
    const std::complex<float> values[8] = {{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}, {7, -7}, {8, -8}};
    e.values = QByteArray(reinterpret_cast<const char*>(values), sizeof values);
    complex.elements.push_back(e);
    auto d = read(dir.filePath("complex.ser"), ser::write(complex));
    ASSERT_NE(d->image(), nullptr);
    EXPECT_TRUE(d->image()->isComplex);
    EXPECT_FLOAT_EQ(d->image()->store->data[7], -8.0f); // the second row of the file, on top
    EXPECT_FLOAT_EQ(d->image()->store->data[15], -4.0f);
}

TEST_F(SerReader, ACutFileOpensTheElementsBeforeTheCutAndSaysSo)
{
    ser::Series s;
    for (int i = 0; i < 4; ++i)
        s.elements.push_back(uint16Image(32, 32, i));
    s.tagType = 0x9999;
    const QByteArray whole = ser::write(s);
    // Cut inside the last element's values (the tags follow the elements).
    const qsizetype tags = 4 * (2 + 4);
    const QByteArray cut = whole.left(whole.size() - tags - 100);
    auto r = read(dir.filePath("cut.ser"), cut);
    auto* first = dynamic_cast<TStackImage*>(r->image());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->stack->imageCount(), 3);
    EXPECT_EQ(log(), "Error: Trying to read past the end of the file\nUnknown time tag type 39321 in cut\n"
                     "Total elements read: 3 in cut\n");
    // The fourth element: 50 bytes of calibrations, type and sizes, then
    // 32 x 32 values of 2 bytes, then its 8-byte time tag.
    const qint64 elementBytes = 50 + 32 * 32 * 2;
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{QDir::toNativeSeparators(dir.filePath("cut.ser")) +
                          QString(": Quarvex opened 3 of its 4 elements: its element 4 (%1 bytes at byte %2) lies "
                                  "outside the file of %3 bytes")
                              .arg(elementBytes)
                              .arg(whole.size() - 8 - elementBytes)
                              .arg(cut.size())});
}

// Data offsets past the end of the file: the elements that lie in it open,
// one message names the file, how many of how many elements opened and
// where the first one left out was; the log counts the elements read.
TEST_F(SerReader, ElementsOutsideTheFileAreLeftOutAndCounted)
{
    ser::Series three;
    for (int i = 0; i < 3; ++i)
        three.elements.push_back(uint16Image(256, 256, 40 * i));
    ser::Series one;
    one.elements.push_back(uint16Image(512, 512, 9));
    // Version 0x0210: the offset arrays' 32-bit offset is the header's field at byte 22.
    const auto withDataOffset = [](QByteArray bytes, int element, std::int32_t offset) {
        std::int32_t arrays = 0;
        std::memcpy(&arrays, bytes.constData() + 22, 4);
        std::memcpy(bytes.data() + arrays + 4 * element, &offset, 4);
        return bytes;
    };
    const QByteArray series = withDataOffset(ser::write(three), 2, 2000000000);
    const QByteArray single = withDataOffset(ser::write(one), 0, 600000);
    struct Case {
        const char* file;
        QByteArray bytes;
        int images; // 0: nothing opens
        QString message; // after "<path>: "
        QString logTail;
    };
    const Case cases[] = {
        {"three.ser", series, 2,
         QString("Quarvex opened 2 of its 3 elements: its element 3 (at byte 2000000000) lies outside the file of "
                 "%1 bytes")
             .arg(series.size()),
         "Total elements read: 2 in three\n"},
        {"one.ser", single, 0,
         QString("its element 1 (at byte 600000) lies outside the file of %1 bytes").arg(single.size()),
         "Total elements read: 0 in one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        scriptedUi().clear();
        gLogWindow->textEdit->clear();
        const QString path = dir.filePath(c.file);
        auto r = read(path, c.bytes);
        if (c.images == 0) {
            EXPECT_EQ(r->image(), nullptr);
        } else {
            ASSERT_NE(r->reader->stack, nullptr);
            EXPECT_EQ(r->reader->stack->imageCount(), c.images);
            EXPECT_EQ(r->image(), r->reader->stack->imageAt(0));
            EXPECT_EQ(r->image()->width, 256);
        }
        EXPECT_EQ(scriptedUi().messages(), QStringList{QDir::toNativeSeparators(path) + ": " + c.message});
        EXPECT_TRUE(log().startsWith("Error: Trying to read past the end of the file\n")) << log().toStdString();
        EXPECT_TRUE(log().endsWith(c.logTail)) << log().toStdString();
    }
}

// The offset arrays are where the header's OffsetArrayOffset says, not
// necessarily right after the dimension records.
TEST_F(SerReader, OffsetTablesAreReadWhereTheHeaderPutsThem)
{
    for (const int padding : {0, 16, 1000}) {
        SCOPED_TRACE(padding);
        scriptedUi().clear();
        ser::Series s;
        s.tablePadding = padding;
        for (int i = 0; i < 3; ++i)
            s.elements.push_back(uint16Image(16, 8, i));
        auto r = read(dir.filePath("padded.ser"), ser::write(s));
        ASSERT_NE(r->reader->stack, nullptr);
        EXPECT_EQ(r->reader->stack->imageCount(), 3);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('\n').toStdString();
    }

    // A table placed over the header, or past the end, is refused.
    struct Case {
        qint64 at;
        const char* message;
    };
    for (const Case& c : {Case{20, "its offset tables (at byte 20) would overlap its header, which ends at byte 68"},
                          Case{1 << 20, "its offset tables run past the end of the file"}}) {
        SCOPED_TRACE(c.at);
        scriptedUi().clear();
        ser::Series s;
        s.elements.push_back(uint16Image(16, 8, 1));
        QByteArray bytes = ser::write(s);
        const qint32 at = qint32(c.at);
        std::memcpy(bytes.data() + 22, &at, sizeof at);
        auto r = read(dir.filePath("misplaced.ser"), bytes);
        EXPECT_EQ(r->image(), nullptr);
        EXPECT_EQ(scriptedUi().messages(), QStringList{dir.filePath("misplaced.ser") + ": " + c.message});
    }
}

// A file of another kind named .ser is told it is none, from its first
// bytes, not blamed for being short; the two byte orders still read.
TEST_F(SerReader, AFileOfAnotherKindIsToldItIsNoSerFile)
{
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    png += QByteArray(2000, '\x5A');
    auto r = read(dir.filePath("image.ser"), png);
    EXPECT_EQ(r->image(), nullptr);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{dir.filePath("image.ser") + ": it is not a SER file: it begins with the bytes 0x89 0x50, "
                                                       "where a SER file gives its byte order, \"II\" or \"MM\""});

    ser::Series s;
    s.elements.push_back(uint16Image(8, 8, 1));
    QByteArray bigEndian = ser::write(s);
    bigEndian[0] = bigEndian[1] = 'M';
    scriptedUi().clear();
    auto swapped = read(dir.filePath("mm.ser"), bigEndian);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_FALSE(scriptedUi().messages()[0].contains("not a SER file")) << scriptedUi().messages()[0].toStdString();
}

TEST_F(SerReader, HugeCountsAndOffsetsStayInsideTheFile)
{
    ser::Series s;
    s.elements.push_back(uint16Image(8, 8, 1));
    s.totalOverride = 0x7FFFFFFF;
    s.validOverride = 0x7FFFFFFF;
    auto r = read(dir.filePath("huge.ser"), ser::write(s));
    EXPECT_EQ(r->image(), nullptr);
    EXPECT_TRUE(log().startsWith("Error: Trying to read past the end of the file\n"));
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{dir.filePath("huge.ser") + ": its offset tables run past the end of the file"});
}

// More elements than a stack holds are refused with a message, before any
// image is made.
TEST_F(SerReader, ASeriesBeyond32767ElementsIsRefused)
{
    ser::Series s;
    ser::Element e;
    e.dataType = 1; // one byte per value
    e.sizeX = e.sizeY = 1;
    e.values = QByteArray(1, char(7));
    s.elements.assign(32768, e);
    auto r = read(dir.filePath("long.ser"), ser::write(s));
    EXPECT_EQ(r->image(), nullptr);
    EXPECT_EQ(r->reader->stack, nullptr);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("long.ser holds 32768 elements")) << scriptedUi().messages()[0].toStdString();

    s.elements.resize(32767); // the most a stack holds
    auto most = read(dir.filePath("most.ser"), ser::write(s));
    ASSERT_NE(most->reader->stack, nullptr);
    EXPECT_EQ(most->reader->stack->imageCount(), 32767);
}

// Offsets that all name one element ask for far more values than the file
// holds: the file is refused as damaged, before the memory is taken.
TEST_F(SerReader, ElementsNamedManyTimesAreRefusedAsDamaged)
{
    ser::Series s;
    s.elements.push_back(uint16Image(64, 64, 3));
    ser::Element tiny = uint16Image(1, 1, 0);
    s.elements.insert(s.elements.end(), 99, tiny);
    QByteArray bytes = ser::write(s);
    // Version 0x0210: the offset array's 32-bit offset follows six fields.
    std::int32_t arrays = 0, first = 0;
    std::memcpy(&arrays, bytes.constData() + 22, 4);
    std::memcpy(&first, bytes.constData() + arrays, 4);
    for (int i = 1; i < 100; ++i)
        std::memcpy(bytes.data() + arrays + 4 * i, &first, 4);

    auto r = read(dir.filePath("repeated.ser"), bytes);
    EXPECT_EQ(r->image(), nullptr);
    EXPECT_EQ(r->reader->stack, nullptr);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("repeated.ser is damaged"));
}

} // namespace
