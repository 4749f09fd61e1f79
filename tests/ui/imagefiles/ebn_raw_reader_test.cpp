/*
 * Checks reading of EBN files and headerless raw images against reference lines in
 * raw_expected.txt, and the import dialog that supplies a raw file's layout. The dialog tests work
 * on a parameter record alone, without a file. The raw reader tests queue an answer first and then
 * call the reader, which opens the dialog, lets the answer fill it in and reads with the accepted
 * values. Messages and queued answers go through the shared scriptedUi(), and the last accepted
 * import lives in the global gRawImportMemory, so both carry over between calls unless they are
 * cleared.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "model/image/image.h"
#include "ui/image/import_raw_image_dialog.h"
#include "model/imagefiles/ebn_reader.h"
#include "model/imagefiles/raw_image_reader.h"
#include "model/imagefiles/tiff_reader.h"
#include "reader_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Returns the first reference line whose first field is the name. An unknown name records a
// failure but does not stop the test, and callers index the fields without checking the length, so
// each name passed in needs its line.
QStringList lineFor(const QString& name)
{
    for (const QStringList& f : expectedLines("raw_expected.txt"))
        if (f[0] == name)
            return f;
    ADD_FAILURE() << "no expected line for " << name.toStdString();
    return {};
}

// A line reads either "name fail message", with {path} standing for the file's full path, or name,
// width, height, three import settings, then the value count and three reference numbers for
// expectFloats.
TEST(EbnReader, ReadsTheReferencesOrNamesWhatIsWrong)
{
    int files = 0;
    for (const QStringList& f : expectedLines("raw_expected.txt")) {
        if (!f[0].endsWith(".ebn"))
            continue;
        ++files;
        SCOPED_TRACE(f[0].toStdString());
        // Messages pile up across files; without this the exact comparison below would also see
        // those of earlier files.
        scriptedUi().clear();
        std::unique_ptr<TImage> image(readEbnFile(dataPath(f[0])));
        if (f[1] == "fail") {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(scriptedUi().messages(), QStringList{restOf(f, 2).replace("{path}", dataPath(f[0]))});
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        EXPECT_EQ(image->width, f[1].toInt());
        EXPECT_EQ(image->height, f[2].toInt());
        EXPECT_EQ(image->fileType, kImageFileRawFloat);
        EXPECT_EQ(image->name, QFileInfo(f[0]).completeBaseName());
        // The header text is fixed here rather than taken from the line, so another .ebn reference
        // that reads successfully would have to carry this same text or bring its own expectation.
        EXPECT_STREQ(image->info->name, "Image: ebn_ok\nWidth=6\nHeight=4");
        expectFloats(*image, f[6].toLong(), f[7].toDouble(), f[8].toDouble(), f[9].toDouble());
    }
    // Keeps the test from passing on an empty or shortened list, where the loop would check little
    // or nothing.
    EXPECT_GE(files, 6);

    std::unique_ptr<TImage> missing(readEbnFile(dataPath("missing.ebn")));
    EXPECT_EQ(missing, nullptr);
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.back().title, "Unable to open file");
}

// --- the import dialog ---------------------------------------------------------------

struct DialogFixture {
    // The type is the code counted from 1, as in the record. The dialog gets the file's length
    // from the record, so no file named "x" has to exist.
    explicit DialogFixture(qint64 length, int type = 4, qint64 offset = 0)
    {
        p.fileName = "x";
        p.fileLength = length;
        p.pixelType = type;
        p.bytesPerValue = std::int16_t(pixelTypeBytes(type));
        p.byteOffset = offset;
        dialog = std::make_unique<TImportRawImageDialog>(&p, nullptr);
    }
    // Finds a form field by its Qt object name. A name the dialog does not use gives null, which
    // the helpers below dereference, so renaming a widget means changing these tests as well.
    template <typename W>
    W* child(const char* name) const { return dialog->findChild<W*>(name); }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QString width() const { return edit("imageWidth")->text(); }
    QString height() const { return edit("imageHeight")->text(); }
    // Declared before the dialog so that it is destroyed after it: the dialog was handed a pointer
    // to this record.
    RawImageParameters p;
    std::unique_ptr<TImportRawImageDialog> dialog;
};

// The expected sizes fit a width of the whole square root of the value count and a height of count
// / width. For 4000 bytes of type 7 that is 1000 values: root 31.6 gives 31, and 1000 / 31 gives
// 32.
TEST(ImportRawImageDialog, ProposesASizeFromTheFileLength)
{
    struct Case {
        qint64 length;
        int type;
        qint64 offset;
        const char* width;
        const char* height;
    };
    const Case cases[] = {
        {2097152, 4, 0, "1024", "1024"},
        {2097152, 4, 512, "1023", "1024"}, // 1,048,320 values
        {2097152, 8, 0, "512", "512"},     // "Real 8 Bytes"
        {4000, 7, 0, "31", "32"},          // 1,000 values, 8 left over
        {4000, 7, 4000, "0", "0"},         // no whole value after the offset
        {4000, 10, 3990, "0", "0"},
        {100, 4, 500, "0", "0"},           // offset past the end
    };
    for (const Case& c : cases) {
        DialogFixture d(c.length, c.type, c.offset);
        EXPECT_EQ(d.width(), c.width) << c.length << " " << c.type << " " << c.offset;
        EXPECT_EQ(d.height(), c.height) << c.length << " " << c.type << " " << c.offset;
        // Type codes count from 1, the combo box entries from 0.
        EXPECT_EQ(d.child<QComboBox>("dataType")->currentIndex(), c.type - 1);
    }

    // A change of offset or type guesses again.
    DialogFixture d(2097152);
    // setText emits textChanged but not textEdited, so the dialog must react to the former for the
    // new guess to appear here.
    d.edit("byteOffset")->setText("512");
    EXPECT_EQ(d.width(), "1023");
    d.edit("byteOffset")->setText("0");
    // Index 7 is type 8: 2097152 / 8 = 262144 values, which is 512 x 512.
    d.child<QComboBox>("dataType")->setCurrentIndex(7);
    EXPECT_EQ(d.width(), "512");
    EXPECT_EQ(d.height(), "512");
}

TEST(ImportRawImageDialog, WidthAndHeightAnswerEachOther)
{
    DialogFixture d(4000, 7);
    // Of 1000 values, width 300 leaves 1000 / 300 = 3 rows. That new height in turn answers with
    // the width 1000 / 3 = 333, so the number typed is itself replaced. The pair then rests, since
    // 1000 / 333 is 3 again.
    d.edit("imageWidth")->setText("300");
    EXPECT_EQ(d.height(), "3");
    EXPECT_EQ(d.width(), "333");
    // Text that is no positive whole number must leave the other field alone, so the height stays
    // at 3 from the step above.
    for (const char* bad : {"0", "-5", "abc"}) {
        d.edit("imageWidth")->setText(bad);
        EXPECT_EQ(d.height(), "3") << bad;
    }
}

TEST(ImportRawImageDialog, OkCopiesTheFormAndRefusesAnEmptySize)
{
    DialogFixture d(4000, 7);
    // 40 divides the 1000 values evenly, so the height becomes 25 and the answer back leaves the
    // width at 40.
    d.edit("imageWidth")->setText("40");
    d.edit("imageAngle")->setText("60.5");
    d.child<QCheckBox>("swapBytes")->setChecked(true);
    d.dialog->accept();
    EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(d.p.width, 40);
    EXPECT_EQ(d.p.height, 25);
    EXPECT_FLOAT_EQ(d.p.angle, 60.5f);
    EXPECT_EQ(d.p.pixelType, 7);
    EXPECT_TRUE(d.p.swapBytes);

    // OK stays open to a click and says what is missing.
    DialogFixture empty(4000, 7, 4000);
    EXPECT_TRUE(empty.child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    // Goes through the button rather than calling accept(), so the button's connection to the size
    // check is tested too.
    empty.child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(empty.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(empty.p.width, 0);
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.back().text, "\"Width\" must be a whole number of 1 or more.");
}

// The angle between the axes: rows laid on one line would leave the window
// grey, so such an angle is refused by name and the record keeps its values.
TEST(ImportRawImageDialog, RefusesAnAngleThatLaysTheRowsOnOneLine)
{
    struct Case {
        const char* typed;
        float taken; // 0: refused
    };
    // -90 and 270 would not flatten the rows but are refused as well; the accepted angles here lie
    // between 0 and 180. An empty field counts as 90.
    const Case cases[] = {{"0", 0}, {"180", 0}, {"360", 0}, {"-90", 0}, {"270", 0}, {"nan", 0}, {"abc", 0},
                          {"0.01", 0}, // 32 rows 0.006 pixel high
                          {"", 90.0f}, {"3.5", 3.5f}, {"90", 90.0f}, {"179", 179.0f}};
    for (const Case& c : cases) {
        DialogFixture d(4000, 7);
        // A marker no case types: it is still there after a refusal, and an accepted angle must
        // overwrite it.
        d.p.angle = -7.0f;
        d.edit("imageAngle")->setText(c.typed);
        // Calls add up over the cases, so a refusal is checked as exactly one more than before.
        const size_t shown = scriptedUi().calls.size();
        d.dialog->accept();
        if (c.taken == 0) {
            EXPECT_NE(d.dialog->result(), QDialog::Accepted) << c.typed;
            EXPECT_FLOAT_EQ(d.p.angle, -7.0f) << c.typed;
            ASSERT_EQ(scriptedUi().calls.size(), shown + 1) << c.typed;
            EXPECT_TRUE(scriptedUi().calls.back().text.startsWith("\"Angle\" must be")) << c.typed;
        } else {
            EXPECT_EQ(d.dialog->result(), QDialog::Accepted) << c.typed;
            EXPECT_FLOAT_EQ(d.p.angle, c.taken) << c.typed;
            // An accepted angle must leave something to draw. At 179 degrees 32 rows stand only 32
            // x sin 179° = about 0.56 pixel high, yet the bottom must still reach 1.
            const IntRect drawn = imageRectOf(d.p.width, d.p.height, d.p.angle);
            EXPECT_GE(drawn.bottom, 1) << c.typed;
        }
    }
}

// --- the raw reader -------------------------------------------------------------------

class RawReader : public ::testing::Test
{
protected:
    // The memory is global: resetting it on both sides gives each test the start values and leaves
    // nothing behind for tests outside this fixture.
    void SetUp() override { gRawImportMemory = RawImportMemory(); }
    void TearDown() override { gRawImportMemory = RawImportMemory(); }

    // Queues a dialog answer: type, offset, swap, width, height (the
    // height is typed last), angle; records what the dialog offered. With
    // asTyped the size goes in without the edits answering each other.
    void answer(int type, qint64 offset, bool swap, int width, int height, const char* angle = "90",
                bool asTyped = false)
    {
        // Runs later, when the reader opens its dialog, so the arguments are captured by copy. The
        // angle is copied as a pointer only and must outlive the call, as a string literal does.
        scriptedUi().queueDialog([=, this](QDialog* d) {
            auto edit = [d](const char* name) { return d->findChild<QLineEdit*>(name); };
            auto* type_ = d->findChild<QComboBox*>("dataType");
            auto* swap_ = d->findChild<QCheckBox*>("swapBytes");
            // Recorded before any field is touched, so it holds the dialog's own proposal.
            offered = {type_->currentIndex() + 1, edit("byteOffset")->text(), swap_->isChecked(),
                       edit("imageWidth")->text(), edit("imageHeight")->text(), edit("imageAngle")->text()};
            // Type and offset go in before the size, because changing either one guesses width and
            // height anew and would overwrite them.
            type_->setCurrentIndex(type - 1);
            edit("byteOffset")->setText(QString::number(offset));
            swap_->setChecked(swap);
            // A blocker given null does nothing. With asTyped both edits stay silent until the
            // answer ends; otherwise 1000 x 1000 on a file of 3072 values would turn into 3 x
            // 1000.
            const QSignalBlocker blockWidth(asTyped ? edit("imageWidth") : nullptr);
            const QSignalBlocker blockHeight(asTyped ? edit("imageHeight") : nullptr);
            edit("imageWidth")->setText(QString::number(width));
            edit("imageHeight")->setText(QString::number(height));
            edit("imageAngle")->setText(angle);
            d->accept();
        });
    }
    struct Offer {
        int type = 0;
        QString offset;
        bool swap = false;
        QString width, height, angle;
    } offered;
};

TEST_F(RawReader, TwinsReadToTheReferenceValues)
{
    for (const char* name : {"raw_uint16_le.raw", "raw_uint16_be.raw", "raw_float32_512.dat"}) {
        SCOPED_TRACE(name);
        const QStringList f = lineFor(name);
        // Fields 3 to 5 of the line are type, offset and swap ("1" for yes); the size comes from
        // fields 1 and 2.
        answer(f[3].toInt(), f[4].toLongLong(), f[5] == "1", f[1].toInt(), f[2].toInt());
        std::unique_ptr<TImage> image(readRawImageFile(dataPath(name)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, f[1].toInt());
        EXPECT_EQ(image->height, f[2].toInt());
        EXPECT_EQ(image->name, QFileInfo(name).completeBaseName());
        EXPECT_EQ(image->fileType, kImageFileRawFloat);
        expectFloats(*image, f[6].toLong(), f[7].toDouble(), f[8].toDouble(), f[9].toDouble());
    }
    // The big-endian twin with swapping equals the little-endian one.
    answer(4, 0, false, 64, 48);
    std::unique_ptr<TImage> little(readRawImageFile(dataPath("raw_uint16_le.raw")));
    answer(4, 0, true, 64, 48);
    std::unique_ptr<TImage> big(readRawImageFile(dataPath("raw_uint16_be.raw")));
    ASSERT_TRUE(little && big);
    // Compares every pixel bit for bit, with no tolerance.
    EXPECT_EQ(std::memcmp(little->store->data, big->store->data, 64 * 48 * sizeof(float)), 0);
}

TEST_F(RawReader, RemembersTheLastAcceptedImport)
{
    // First import: the start values.
    answer(7, 512, true, 40, 30, "75");
    std::unique_ptr<TImage> first(readRawImageFile(dataPath("raw_float32_512.dat")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(offered.type, 4);
    EXPECT_EQ(offered.offset, "0");
    EXPECT_FALSE(offered.swap);
    EXPECT_EQ(offered.angle, "90");
    EXPECT_FLOAT_EQ(first->angle, 75.0f);

    // Another file: the type, offset and swap choice; size guessed, angle 90.
    answer(4, 0, false, 64, 48);
    std::unique_ptr<TImage> second(readRawImageFile(dataPath("raw_uint16_le.raw")));
    // These come from the first answer, not from the start values 4, 0 and unswapped.
    EXPECT_EQ(offered.type, 7);
    EXPECT_EQ(offered.offset, "512");
    EXPECT_TRUE(offered.swap);
    EXPECT_EQ(offered.width, "37"); // (6144 - 512) / 4 = 1408 values
    EXPECT_EQ(offered.height, "38");
    EXPECT_EQ(offered.angle, "90");

    // The same file again: its width, height and angle.
    answer(4, 0, false, 32, 96, "60");
    std::unique_ptr<TImage> third(readRawImageFile(dataPath("raw_uint16_le.raw")));
    answer(4, 0, false, 32, 96);
    std::unique_ptr<TImage> fourth(readRawImageFile(dataPath("raw_uint16_le.raw")));
    // The third import's values replaced the second's 64 x 48 at 90 degrees, so the latest import
    // of a file is the one offered. The fourth answer's own 90 plays no part, as the offer is
    // recorded first.
    EXPECT_EQ(offered.width, "32");
    EXPECT_EQ(offered.height, "96");
    EXPECT_EQ(offered.angle, "60");
}

TEST_F(RawReader, RefusesWhatTheFileDoesNotHold)
{
    // The edits keep width x height within the file; a size that is not
    // (entered without the edits answering each other) is refused.
    answer(4, 0, false, 1000, 1000, "90", true);
    EXPECT_EQ(readRawImageFile(dataPath("raw_uint16_le.raw")), nullptr);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{dataPath("raw_uint16_le.raw") +
                          ": Requested to read past the end of the file: 1000 x 1000 values from byte 0 need "
                          "2000000 bytes, more than its 6144 bytes"});
    EXPECT_EQ(gRawImportMemory.width, 1024); // nothing remembered
    scriptedUi().clear();

    // One row of 40000 two-byte values needs 80000 bytes of a 6144-byte file; it must be refused
    // with a single message.
    answer(4, 0, false, 40000, 1, "90", true);
    EXPECT_EQ(readRawImageFile(dataPath("raw_uint16_le.raw")), nullptr);
    EXPECT_EQ(scriptedUi().messages().size(), 1);

    // Cancel gives nothing; a file that cannot be opened says which and why.
    EXPECT_EQ(readRawImageFile(dataPath("raw_uint16_le.raw")), nullptr);
    // Drops what came before, so the count of one below belongs to the missing file alone.
    scriptedUi().clear();
    EXPECT_EQ(readRawImageFile(dataPath("missing.raw")), nullptr);
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Unable to open file");
    // The closing words are the system's own text for a missing file, so this expectation depends
    // on the platform's wording.
    EXPECT_EQ(scriptedUi().calls[0].text, dataPath("missing.raw") + ": it cannot be read: No such file or directory");
}

TEST_F(RawReader, ComplexTypesMakeComplexImages)
{
    // 1200 floats at offset 512 read as 600 pairs of 4-byte floats.
    answer(9, 512, false, 20, 30);
    std::unique_ptr<TImage> image(readRawImageFile(dataPath("raw_float32_512.dat")));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isComplex);
    const QStringList f = lineFor("raw_float32_512.dat");
    // A complex pixel is stored as two floats, so 20 x 30 pixels give 1200. They are the same
    // floats in the same order as in the real-valued reading, and its reference numbers apply
    // unchanged.
    expectFloats(*image, 1200, f[7].toDouble(), f[8].toDouble(), f[9].toDouble());
}

// Paths are opened as they are, whatever their characters.
TEST(ImageFileReaders, OpenNonAsciiPaths)
{
    QTemporaryDir dir;
    // Both names are spelled as escaped UTF-8 bytes, so they do not depend on the encoding the
    // compiler assumes for the source.
    const QString tiff = dir.filePath(QString::fromUtf8("Bild \xc3\xa4\xe2\x82\xac.tif"));
    const QString ebn = dir.filePath(QString::fromUtf8("\xce\xb1\xce\xb2.ebn"));
    ASSERT_TRUE(QFile::copy(dataPath("tiff_uint8.tif"), tiff));
    ASSERT_TRUE(QFile::copy(dataPath("ebn_ok.ebn"), ebn));
    // The TIFF reader hands its image back through this reference and reports success separately,
    // while the EBN reader returns the pointer; the caller frees the image in both cases.
    TImage* image = nullptr;
    EXPECT_TRUE(readTiffFile(tiff, image));
    delete image;
    std::unique_ptr<TImage> e(readEbnFile(ebn));
    EXPECT_NE(e, nullptr);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

} // namespace
