#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <cmath>
#include <cstring>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address_space_limit.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "dm3_writer.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/open_image_file.h"
#include "model/imagefiles/raw_image_reader.h"
#include "reader_test_support.h"
#include "recorded_progress.h"
#include "core/file_kind.h"
#include "scripted_user_interaction.h"
#include "ui/frame/log_window.h"

namespace {

QString storedFolder()
{
    return QSettings().value(kImageOpenFolderKey).toString();
}

// The whole suffix chooses the reader, case ignored: a suffix that only
// holds a reader's name (x.tif2, x.dm3x, x.rawtif) is no file of its kind
// and is refused naming it.
TEST(OpenImageFile, TheSuffixChoosesTheReader)
{
    QTemporaryDir dir;
    auto copy = [&dir](const char* from, const char* to) {
        const QString path = dir.filePath(to);
        EXPECT_TRUE(QFile::copy(dataPath(from), path)) << to;
        return path;
    };
    dm3::Image image;
    image.dims = {64, 32};
    image.data = dm3::values<std::int16_t>(64 * 32, [](std::size_t i) { return int(i); });
    dm3::save(dir.filePath("x.dm3x"), dm3::write({image}));

    struct Case {
        QString path;
        int width; // 0: no image
    };
    const Case cases[] = {
        {copy("tiff_uint8.tif", "IMAGE.TIF"), 7},   {copy("tiff_uint8.tif", "x.Tiff"), 7},
        {copy("tiff_uint8.tif", "x.tif2"), 0},      {dir.filePath("x.dm3x"), 0},
        {copy("mrc_mode2.mrc", "x.mrcs"), 5},       {copy("ebn_ok.ebn", "x.EBN"), 6},
        {copy("tiff_uint8.tif", "x.bin"), 0},       {copy("tiff_uint8.tif", "x.emd"), 0},
        {copy("tiff_uint8.tif", "x.h5"), 0},        {copy("tiff_uint8.tif", "x.dm4"), 0},
        {copy("tiff_uint8.tif", "nosuffix"), 0},    {copy("mrc_mode2.mrc", "emd_1234.map"), 5},
        {copy("tiff_uint8.tif", "x.rawtif"), 0},    {copy("mrc_mode2.mrc", "x.MRC"), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QSettings().remove(kImageOpenFolderKey);
        scriptedUi().clear();
        TImage* image = openImageFile(c.path);
        EXPECT_EQ(image ? image->width : 0, c.width);
        if (c.path.endsWith(".dm4")) { // judged by its header, not its suffix, and refused with the reason
            ASSERT_EQ(scriptedUi().messages().size(), 1);
            EXPECT_TRUE(scriptedUi().messages()[0].startsWith(
                c.path + ": it does not begin as a DM3 or DM4 file does"))
                << scriptedUi().messages()[0].toStdString();
        } else if (fileKindOf(c.path) == FileKind::Unknown) { // no reader takes them: said so, naming the suffix
            const QString suffix = QFileInfo(c.path).suffix();
            EXPECT_EQ(scriptedUi().messages(), QStringList{c.path + ": " + notAnImageFileText(c.path)});
            EXPECT_TRUE(notAnImageFileText(c.path).contains(suffix.isEmpty() ? "(it has none)" : "(." + suffix + ")"));
        } else { // HDF5 suffixes: the caller opens them in the inspector
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
        }
        EXPECT_EQ(storedFolder(), QFileInfo(c.path).absolutePath());
        if (image && c.path.contains("tif", Qt::CaseInsensitive)) {
            EXPECT_EQ(image->filePath, c.path);
        }
        releaseReadImage(image);
    }
}

TEST(OpenImageFile, DM4FilesGetNoScan)
{
    QTemporaryDir dir;
    dm3::Image image;
    image.dims = {64, 32};
    image.data = dm3::values<std::int16_t>(64 * 32, [](std::size_t i) { return int(i); });
    dm3::Options four;
    four.version = 4;
    const QString path = dir.filePath("four.dm3");
    ASSERT_TRUE(dm3::save(path, dm3::write({image}, four)));
    EXPECT_EQ(openImageFile(path), nullptr);
    EXPECT_EQ(scriptedUi().messages(), QStringList{path + ": it is a DM4 file, which Quarvex does not read"});
    // The same bytes as version 3 with a broken tree are found by the scan.
    QByteArray bytes = dm3::write({image});
    const qsizetype flag = bytes.indexOf("DisplayCalibratedUnits%%%%") + 30; // its type word
    bytes.replace(flag, 4, QByteArray("\x00\x00\x00\x63", 4));
    const QString scanned = dir.filePath("scanned.dm3");
    ASSERT_TRUE(dm3::save(scanned, bytes));
    std::unique_ptr<TImage> found(openImageFile(scanned));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->width, 64);
    EXPECT_EQ(found->fileType, kImageFileNone); // no writer gives a DM3 file back
}

// A fault in the tag tree is reported once, with the file, the tag and
// what was opened all the same.
TEST(OpenImageFile, DamagedDM3TreesNameTheFileAndWhatWasKept)
{
    QTemporaryDir dir;
    dm3::Image image;
    image.dims = {64, 32};
    image.data = dm3::values<std::int16_t>(64 * 32, [](std::size_t i) { return int(i); });
    image.scale = 0.25f;
    image.units = "nm";
    const QByteArray whole = dm3::write({image});
    // Where a tag's delimiter starts, and the word after its struct type.
    const auto delimiterOf = [&](const char* tag) { return whole.indexOf(tag) + qsizetype(std::strlen(tag)); };
    const qsizetype structAt = delimiterOf("Active Size (pixels)") + 12;

    QByteArray badDelimiter = whole;
    badDelimiter.replace(delimiterOf("Binning"), 4, "%%#%");
    QByteArray manyFields = whole;
    manyFields.replace(structAt + 4, 4, QByteArray::fromHex("00001000"));
    // A fault before the data, and a file the search finds nothing in.
    const qsizetype flagType = delimiterOf("DisplayCalibratedUnits") + 8;
    QByteArray nothingFound = whole;
    nothingFound.replace(flagType, 4, QByteArray("\x00\x00\x00\x63", 4));
    nothingFound.replace(nothingFound.indexOf("PixelDepth"), 5, "Depth"); // the search needs it

    const QString kept = " of 64 x 32 pixels of 0.25 nm.";
    struct Case {
        const char* file;
        QByteArray bytes;
        QString message; // after "<path>: "
    };
    const Case cases[] = {
        {"delimiter.dm3", badDelimiter,
         QString("Tag type delimiter is not '%%%%' at the tag \"Binning\" (byte %1).\n"
                 "Quarvex read the rest of the tag tree and opens what it describes: an image")
                 .arg(delimiterOf("Binning")) + kept},
        {"fields.dm3", manyFields,
         QString("Too many fields in the structure (4096) at the tag \"Active Size (pixels)\" (byte %1).\n"
                 "Quarvex read the tags before it and opens what they describe: an image")
                 .arg(structAt) + kept},
        {"nothing.dm3", nothingFound,
         QString("Unknown tag type 99 at the tag \"DisplayCalibratedUnits\" (byte %1).\n"
                 "Quarvex could not read an image from it.")
             .arg(flagType)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(dm3::save(path, c.bytes));
        scriptedUi().clear();
        TImage* read = openImageFile(path);
        EXPECT_EQ(read != nullptr, !c.message.endsWith("from it."));
        EXPECT_EQ(scriptedUi().messages(), QStringList{path + ": " + c.message});
        releaseReadImage(read);
    }
}

// A file of several signals opens its largest image, wherever it lies, and
// the log names what was left out; the thumbnail goes unmentioned.
TEST(OpenImageFile, TheLargestImageOfADM3OpensAndTheLogNamesTheRest)
{
    QTemporaryDir dir;
    dm3::Image thumb, image, plot;
    thumb.dataType = 23;
    thumb.elementType = 5;
    thumb.dims = {8, 8};
    thumb.data = dm3::values<std::uint32_t>(64, [](std::size_t i) { return 0xFF000000u | unsigned(i); });
    image.dataType = 2;
    image.elementType = 6;
    image.dims = {32, 24};
    image.data = dm3::values<float>(32 * 24, [](std::size_t i) { return float(i % 32); });
    image.scale = 0.5f;
    image.units = "nm";
    plot = image;
    plot.dims = {48, 1};
    plot.data = dm3::values<float>(48, [](std::size_t i) { return float(i); });
    const QString wrote = dir.filePath("plot_first.dm3");
    ASSERT_TRUE(dm3::save(wrote, dm3::write({plot, image})));
    const QString thumbnailed = dir.filePath("thumbnailed.dm3");
    ASSERT_TRUE(dm3::save(thumbnailed, dm3::write({thumb, image})));
    const struct {
        QString path;
        int width, height;
        QString log;
    } cases[] = {
        {dataPath("dm3_image_and_plot.dm3"), 64, 64,
         "dm3_image_and_plot.dm3 holds 2 signals: Quarvex opened an image of 64 x 64 pixels and left out a plot of "
         "64 points.\n"},
        {wrote, 32, 24,
         "plot_first.dm3 holds 2 signals: Quarvex opened an image of 32 x 24 pixels and left out a plot of 48 "
         "points.\n"},
        {thumbnailed, 32, 24, ""},
    };
    showLogWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        gLogWindow->textEdit->clear();
        scriptedUi().clear();
        TImage* read = openImageFile(c.path);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->width, c.width);
        EXPECT_EQ(read->height, c.height);
        EXPECT_FLOAT_EQ(read->pixelSizeX, 0.5f);
        EXPECT_EQ(read->unitCode, kUnitNanometre);
        EXPECT_EQ(gLogWindow->textEdit->toPlainText(), c.log);
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        releaseReadImage(read);
    }
}

// Every signal of a file is counted, however many: the largest image opens
// wherever it lies, and the log names the rest, those alike once with their
// number and, past a few kinds, only counted.
TEST(OpenImageFile, EverySignalOfADM3IsCountedAndTheLargestOpens)
{
    QTemporaryDir dir;
    const auto square = [](int side, float value) {
        dm3::Image i;
        i.dataType = 2;
        i.elementType = 6;
        i.dims = {side, side};
        i.data = dm3::values<float>(std::size_t(side) * side, [value](std::size_t) { return value; });
        i.scale = 0.5f;
        i.units = "nm";
        return i;
    };
    // 70 and 1,000 images of 8 x 8 whose 66th is 64 x 64; 20 images of as
    // many sizes, the last the largest.
    const auto sixtySixthLarge = [&](int n) {
        std::vector<dm3::Image> images;
        for (int i = 1; i <= n; ++i)
            images.push_back(i == 66 ? square(64, 66.0f) : square(8, float(i)));
        return images;
    };
    std::vector<dm3::Image> sizes;
    for (int i = 0; i < 20; ++i)
        sizes.push_back(square(8 + i, float(i)));
    const struct {
        const char* name;
        std::vector<dm3::Image> images;
        int side;
        float value;
        QString log;
    } cases[] = {
        {"seventy.dm3", sixtySixthLarge(70), 64, 66.0f,
         "seventy.dm3 holds 70 signals: Quarvex opened an image of 64 x 64 pixels and left out 69 images of 8 x 8 "
         "pixels.\n"},
        {"thousand.dm3", sixtySixthLarge(1000), 64, 66.0f,
         "thousand.dm3 holds 1000 signals: Quarvex opened an image of 64 x 64 pixels and left out 999 images of "
         "8 x 8 pixels.\n"},
        {"sizes.dm3", sizes, 27, 19.0f,
         "sizes.dm3 holds 20 signals: Quarvex opened an image of 27 x 27 pixels and left out an image of 8 x 8 "
         "pixels, an image of 9 x 9 pixels, an image of 10 x 10 pixels, an image of 11 x 11 pixels, an image of "
         "12 x 12 pixels, an image of 13 x 13 pixels, an image of 14 x 14 pixels, an image of 15 x 15 pixels, 11 "
         "other signals.\n"},
    };
    showLogWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(dm3::save(path, dm3::write(c.images)));
        gLogWindow->textEdit->clear();
        scriptedUi().clear();
        TImage* read = openImageFile(path);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->width, c.side);
        EXPECT_EQ(read->height, c.side);
        EXPECT_EQ(read->store->data[0], c.value);
        EXPECT_EQ(gLogWindow->textEdit->toPlainText(), c.log);
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
        releaseReadImage(read);
    }
}

TEST(OpenImageFile, TheDialogStoresTheFolderBeforeReading)
{
    QTemporaryDir dir;
    QSettings().setValue(kImageOpenFolderKey, "/start");
    EXPECT_EQ(openImageFileFromDialog(), nullptr); // cancelled
    EXPECT_EQ(storedFolder(), "/start");
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].text, "Open Image File");

    // A reader that fails still leaves the new folder.
    const QString bad = dir.filePath("bad.tif");
    QFile(bad).open(QIODevice::WriteOnly);
    scriptedUi().clear();
    scriptedUi().queueAnswer(bad);
    EXPECT_EQ(openImageFileFromDialog(), nullptr);
    EXPECT_EQ(storedFolder(), dir.path());
    EXPECT_EQ(scriptedUi().messages(), QStringList{bad + ": the file is empty"});

    // A file that cannot be opened: the system's reason, folder unchanged.
    QSettings().setValue(kImageOpenFolderKey, "/start");
    scriptedUi().clear();
    scriptedUi().queueAnswer(dir.filePath("missing.tif"));
    EXPECT_EQ(openImageFileFromDialog(), nullptr);
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[1].title, "Unable to open file");
    EXPECT_EQ(storedFolder(), "/start");

    scriptedUi().clear();
    const QString good = dir.filePath("good.tif");
    QFile::copy(dataPath("tiff_uint16_le.tif"), good);
    scriptedUi().queueAnswer(good);
    std::unique_ptr<TImage> image(openImageFileFromDialog());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->filePath, good);
}

} // namespace

namespace {

// The DM3 and SER fixtures open as the independent readers read them (see
// the "peer" lines of the expected files), or give nothing. A damaged file
// that still opens says so in the one message of its "message" line.
TEST(OpenImageFile, FixturesOpenAsThePeersReadThem)
{
    int files = 0;
    // A message of the table: {path} is the file, \n a line break.
    const auto messageOf = [](const QString& file, const QStringList& f) {
        return restOf(f, 2).replace("{path}", QDir::toNativeSeparators(dataPath(file))).replace("\\n", "\n");
    };
    for (const char* table : {"dm3_expected.txt", "ser_expected.txt"}) {
        QMap<QString, QStringList> messages;
        for (const QStringList& f : expectedLines(table))
            if (f[0] == "message")
                messages[f[1]] << messageOf(f[1], f);
        for (const QStringList& f : expectedLines(table)) {
            if (f[0] == "peer" || f[0] == "message")
                continue;
            ++files;
            SCOPED_TRACE(f[0].toStdString());
            scriptedUi().clear();
            TImage* image = openImageFile(dataPath(f[0]));
            if (f[1] == "none") {
                EXPECT_EQ(image, nullptr);
                // One message: the reader's own, or the file and the reason.
                EXPECT_EQ(scriptedUi().messages(), QStringList{messageOf(f[0], f)});
                continue;
            }
            EXPECT_EQ(scriptedUi().messages(), messages.value(f[0]));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, f[2].toInt());
            EXPECT_EQ(image->height, f[3].toInt());
            auto* member = dynamic_cast<TStackImage*>(image);
            EXPECT_EQ(member ? member->stack->imageCount() : 1, f[4].toInt());
            EXPECT_EQ(image->isComplex, f[5] == "1");
            expectFloats(*image, f[6].toLong(), f[7].toDouble(), f[8].toDouble(), f[9].toDouble());
            EXPECT_NEAR(image->pixelSizeX, f[10].toDouble(), 1e-6 * f[10].toDouble());
            EXPECT_EQ(image->unitCode, f[11].toInt());
            EXPECT_NEAR(image->xOrigin, f[12].toDouble(), 1e-5 * std::max(1.0, std::abs(f[12].toDouble())));
            EXPECT_NEAR(image->pixelSizeY, f[13].toDouble(), 1e-6 * f[13].toDouble());
            if (member) {
                EXPECT_FLOAT_EQ(member->stack->step, f[14].toFloat());
            }
            if (f[15] != "-") { // units without a code keep the file's texts
                EXPECT_EQ((shownUnitText(image->unitX) + " " + shownUnitText(image->unitY)).toStdString(),
                          (f[15] + " " + f[16]).toStdString());
            }
            EXPECT_EQ(image->fileType, kImageFileNone); // Save asks for a new file
            releaseReadImage(image);
        }
    }
    EXPECT_GE(files, 15);
}

// Every reader of large files reports its progress, and Cancel at the first
// report opens nothing and says nothing.
TEST(OpenImageFile, ReadsShowProgressAndCanBeCancelled)
{
    const auto accept = [](QDialog* d) { d->accept(); };
    const auto volume = [](QDialog* d) {
        d->findChild<QRadioButton*>("image3D")->setChecked(true);
        d->accept();
    };
    struct Case {
        const char* file;
        ScriptedUserInteraction::DialogScript dialog;
    };
    const Case cases[] = {
        {"tiff_uint16_le.tif", nullptr}, {"ser_v210_images.ser", nullptr}, {"dm3_stack.dm3", nullptr},
        {"mrc_volume.mrc", accept},      {"mrc_volume.mrc", volume},
    };
    for (const Case& c : cases) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (cancel ? ", cancelled" : ""));
            scriptedUi().clear();
            if (c.dialog)
                scriptedUi().queueDialog(c.dialog);
            RecordedProgress progress;
            progress.cancelAt = cancel ? 0 : -1;
            TImage* image = openImageFile(dataPath(c.file));
            EXPECT_EQ(progress.views, 1);
            EXPECT_GE(progress.updates, 1);
            EXPECT_EQ(image == nullptr, cancel);
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            releaseReadImage(image);
        }
    }
}

TEST(OpenImageFile, PixelsBeyondTheFreeMemoryAreRefused)
{
    EXPECT_TRUE(memoryProblem("its pixels", 1000, 1000).isEmpty());
    EXPECT_TRUE(memoryProblem("its pixels", qint64(1) << 40, -1).isEmpty()); // free memory unknown
    EXPECT_EQ(memoryProblem("its pixels", qint64(3) << 30, qint64(1) << 30),
              "There is not enough memory for its pixels (3.0 GB); 1.0 GB can still be given.");
    EXPECT_GT(availableMemory(), 0);
}

// An MRC file whose sections cannot be held under the process's address-
// space limit opens nothing and says what could not be held, as a stack and
// as a volume: the check before the read counts the limit, and an
// allocation that fails all the same (here with the check's figure injected
// far above the limit) is reported by the reader, not passed over in silence.
TEST(OpenImageFile, AnMrcBeyondTheAddressSpaceLimitSaysWhatCouldNotBeHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.mrc");
    {
        // 256 x 256 x 256 int8: 16 MB in the file, 64 MB as floats.
        MrcHeader h;
        h.setInt(MrcHeader::kNX, 256);
        h.setInt(MrcHeader::kNY, 256);
        h.setInt(MrcHeader::kNZ, 256);
        h.setInt(MrcHeader::kMode, 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
        ASSERT_TRUE(file.resize(MrcHeader::kBytes + (qint64(1) << 24)));
    }
    const auto stack = [](QDialog* d) { d->accept(); };
    const auto volume = [](QDialog* d) {
        d->findChild<QRadioButton*>("image3D")->setChecked(true);
        d->accept();
    };
    const AddressSpaceLimit limit(qint64(56) << 20);
    if (!limit.active())
        GTEST_SKIP() << "no address-space limit can be set here";
    struct Case {
        const char* what;
        std::function<void(QDialog*)> choice;
        bool injected;
        QString message;
    };
    const QString shown = QDir::toNativeSeparators(path);
    const Case cases[] = {
        {"checked", nullptr, false,
         shown + ": There is not enough memory for its 256 images of 256 x 256 pixels (64.0 MB); "},
        {"a stack that runs out", stack, true,
         shown + ": There is not enough memory for its 256 images of 256 x 256 pixels (64.0 MB); "},
        {"a volume that runs out", volume, true,
         shown + ": There is not enough memory for its volume of 256 x 256 x 256 voxels (64.0 MB); "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scriptedUi().clear();
        if (c.choice)
            scriptedUi().queueDialog(c.choice);
        std::optional<ScopedMemoryFigures> roomy;
        if (c.injected)
            roomy.emplace(qint64(64) << 30);
        TImage* image = openImageFile(path);
        EXPECT_EQ(image, nullptr);
        releaseReadImage(image);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].startsWith(c.message)) << scriptedUi().messages()[0].toStdString();
    }
}

} // namespace
