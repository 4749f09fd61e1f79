// File > Open Image: the chosen file is read by its suffix and shown in a new
// image window that owns the image.

#include "road_test_support.h"

#include "core/log.h"

#include "ui/app/quarvex_application.h"
#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "ui/image/image_window.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "model/imagefiles/open_image_file.h"
#include "ui/frame/log_window.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

QString imageFixture(const char* name)
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/") + name;
}

TImageWindow* lastImageWindow()
{
    for (int i = gWindowList.count - 1; i >= 0; --i)
        if (auto* w = dynamic_cast<TImageWindow*>(gWindowList.at(i)))
            return w;
    return nullptr;
}

using OpenImageCommand = RoadTest;

TEST_F(OpenImageCommand, OpensEachFormatInAnImageWindow)
{
    struct Case {
        const char* file;
        int width;
        bool stack;
    };
    const Case cases[] = {{"tiff_uint16_le.tif", 7, false},
                          {"mrc_mode2.mrc", 5, false},
                          {"dm3_thumb_int16.dm3", 64, false},
                          {"ser_v210_images.ser", 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int before = gWindowList.count;
        scriptedUi().queueAnswer(imageFixture(c.file));
        openImageFromDialog();
        ASSERT_EQ(gWindowList.count, before + 1);
        TImageWindow* window = lastImageWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->image, nullptr);
        EXPECT_EQ(window->image->width, c.width);
        EXPECT_EQ(dynamic_cast<TStackImage*>(window->image) != nullptr, c.stack);
        EXPECT_TRUE(window->image->hasFile);
        EXPECT_EQ(window->image->fileInfo.absoluteFilePath(), QFileInfo(imageFixture(c.file)).absoluteFilePath());
        EXPECT_EQ(QSettings().value(kImageOpenFolderKey).toString(), QFileInfo(imageFixture(c.file)).absolutePath());
    }
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST_F(OpenImageCommand, NothingReadOpensNoWindow)
{
    const int before = gWindowList.count;
    openImageFromDialog(); // cancelled
    scriptedUi().queueAnswer(imageFixture("tiff_cmyk.tif"));
    openImageFromDialog();
    EXPECT_EQ(gWindowList.count, before);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList({imageFixture("tiff_cmyk.tif") + ": Quarvex does not support CMYK Tiff Files"}));
}

// Files of the kinds found beside images (text, tables, archives, NumPy
// arrays) open nothing, and the message names the file, says Quarvex does
// not read it as an image and names the kinds it does read.
TEST_F(OpenImageCommand, AFileThatIsNoImageSaysSo)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"notes.txt", "Acquired at 300 kV\n"},
        {"table.csv", "x,y\n1,2\n"},
        {"archive.zip", QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10)},
        {"frames.gz", QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
        {"array.npy", QByteArray("\x93NUMPY\x01\x00v\x00{'descr': '<f4', 'fortran_order': False, 'shape': (2, 2), }")},
    };
    const QString kinds = "Quarvex reads images from TIFF (.tif, .tiff), DM3 (.dm3), MRC (.mrc, .mrcs, .map), SER "
                          "(.ser), .ebn, raw data (.raw, .dat, .wav) and HDF5 (.h5, .hdf, .hdf5, .emd) files.";
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = writeFile(f.name, f.bytes);
        scriptedUi().clear();
        const int before = gWindowList.count;
        scriptedUi().queueAnswer(path);
        openImageFromDialog();
        EXPECT_EQ(gWindowList.count, before);
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{path + ": Quarvex does not read it as an image: its kind is not known by its suffix (." +
                              QFileInfo(path).suffix() + "). " + kinds});
    }
}

// A TIFF stack opens the page asked for (the first, as offered) and the log
// says how many pages stayed in the file: ImageJ's and DigitalMicrograph's
// stacks of 2 x 68 x 68 (tools/tiff_stack_fixtures.py).
TEST_F(OpenImageCommand, ATiffStackOpensOnePageAndTheLogCountsTheRest)
{
    showLogWindow();
    const struct {
        const char* file;
        float second; // the value at (1, 0), as tifffile reads it
    } stacks[] = {{"tiff_imagej_stack.tif", 1.0f}, {"tiff_dm_stack.tif", 0.75f}};
    for (const auto& s : stacks) {
        SCOPED_TRACE(s.file);
        gLogWindow->textEdit->clear();
        scriptedUi().clear();
        const int before = gWindowList.count;
        scriptedUi().queueAnswer(imageFixture(s.file));
        scriptedUi().queueAnswer("1"); // the page the prompt offers
        openImageFromDialog();
        ASSERT_EQ(gWindowList.count, before + 1);
        TImageWindow* window = lastImageWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->image->width, 68);
        EXPECT_EQ(window->image->height, 68);
        EXPECT_EQ(window->image->store->data[1], s.second);
        ASSERT_EQ(scriptedUi().calls.size(), 2u);
        EXPECT_EQ(scriptedUi().calls[1].text, "Display image on which page of 2");
        EXPECT_EQ(gLogWindow->textEdit->toPlainText(),
                  QString(s.file) + " holds 2 pages: Quarvex opened page 1 (68 x 68 pixels) and left out 1 page.\n");
        EXPECT_TRUE(scriptedUi().messages().isEmpty());
    }
}

std::vector<THDFFileInspectorWindow*> inspectors()
{
    std::vector<THDFFileInspectorWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* inspector = qobject_cast<THDFFileInspectorWindow*>(w))
            out.push_back(inspector);
    return out;
}

TEST_F(OpenImageCommand, HdfFilesOpenTheInspector)
{
    const int before = gWindowList.count;
    for (const char* name : {"hdf_text.h5", "hdf_truncated.h5"}) {
        scriptedUi().queueAnswer(imageFixture(name));
        openImageFromDialog();
    }
    EXPECT_TRUE(inspectors().empty());
    // Each names the whole path, as every other reader's refusal does.
    EXPECT_EQ(scriptedUi().messages(),
              QStringList({imageFixture("hdf_text.h5") + " is not an HDF5 file.",
                           "The HDF5 file " + imageFixture("hdf_truncated.h5") +
                               " could not be read: the HDF5 library refuses it (truncated file: eof = 37081, "
                               "sblock->base_addr = 0, stored_eof = 74163)."}));
    scriptedUi().clear();

    scriptedUi().queueAnswer(imageFixture("hdf_inspector.h5"));
    openImageFromDialog();
    ASSERT_EQ(inspectors().size(), 1u);
    THDFFileInspectorWindow* inspector = inspectors()[0];
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_NE(inspector->itemOfPath("emd/data"), nullptr);
    EXPECT_EQ(gWindowList.count, before); // no image window
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    // Taking the shown slice away opens an image window.
    inspector->showDataSetInfo("sizes/u16_512x256");
    QMetaObject::invokeMethod(inspector, "selectImageAndDismiss");
    ASSERT_EQ(gWindowList.count, before + 1);
    TImageWindow* window = lastImageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->image->width, 256);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(inspectors().empty());
}

} // namespace

TEST_F(OpenImageCommand, FileMenuOpenImageReachesTheApplicationSlot)
{
    // The File menu entry is routed by slot name to the application object.
    EXPECT_GE(TQuarvexApplication::staticMetaObject.indexOfSlot("doCommandOpenImage()"), 0);
}

// A path given on the command line, by the operating system or from Open
// Recent opens an image file as Open Image does; only a file that opened
// joins the recent list.
TEST_F(OpenImageCommand, PathsFromOutsideOpenImagesAndRememberOnlyWhatOpened)
{
    const QString ser = imageFixture("ser_v210_images.ser");
    const QString listed = QDir::cleanPath(ser); // the list holds full paths without ".." parts
    const int before = gWindowList.count;
    openStructurePath(ser);
    ASSERT_EQ(gWindowList.count, before + 1);
    ASSERT_NE(lastImageWindow(), nullptr);
    EXPECT_TRUE(lastImageWindow()->image->hasFile);
    EXPECT_EQ(QSettings().value("recentFileList").toStringList().value(0), listed);

    // A broken image gets its reader's message; a file of no known kind
    // gets a message of its own.
    const struct {
        const char* name;
        QByteArray bytes;
        bool message;
    } failing[] = {{"garbage.ser", QByteArray("not a series file at all"), true},
                   {"notes.unknown", QByteArray("text"), true}};
    for (const auto& f : failing) {
        SCOPED_TRACE(f.name);
        scriptedUi().clear();
        const QString path = writeFile(f.name, f.bytes);
        const int count = gWindowList.count;
        openStructurePath(path);
        EXPECT_EQ(gWindowList.count, count);
        EXPECT_EQ(!scriptedUi().messages().isEmpty(), f.message);
        // The list keeps only the image that opened.
        EXPECT_EQ(QSettings().value("recentFileList").toStringList(), QStringList{listed});
    }
}


// An EMI file describes an acquisition whose signals lie in the SER files
// beside it: opened by File > Open Image or named on the command line, it
// opens no window, and the message names it and the SER files to open.
TEST_F(OpenImageCommand, AnEmiFileNamesTheSerFilesBesideIt)
{
    const QString scan = writeFile("scan.emi", QByteArray("JK<ObjectInfo></ObjectInfo>"));
    for (const char* ser : {"scan_2.ser", "scan_1.ser", "other_1.ser"})
        writeFile(ser, QByteArray("series"));
    const QString lone = writeFile("lone.EMI", QByteArray("JK"));
    const QString refusal = ": Quarvex does not read EMI files, which describe an acquisition";
    const struct {
        QString path;
        QString message;
    } files[] = {
        {scan, scan + refusal + ": open the SER files beside it, which hold its images and spectra: scan_1.ser, "
                                "scan_2.ser."},
        {lone, lone + refusal + ", and no SER file of it (lone_1.ser, ...) lies beside it."},
    };
    const QStringList recent = QSettings().value("recentFileList").toStringList();
    for (const auto& f : files) {
        for (const bool fromMenu : {true, false}) {
            SCOPED_TRACE((f.path + (fromMenu ? " from the menu" : " from the command line")).toStdString());
            scriptedUi().clear();
            const int before = gWindowList.count;
            if (fromMenu) {
                scriptedUi().queueAnswer(f.path);
                openImageFromDialog();
            } else {
                openStructurePath(f.path);
            }
            EXPECT_EQ(gWindowList.count, before);
            EXPECT_EQ(scriptedUi().messages(), QStringList{f.message});
            EXPECT_EQ(QSettings().value("recentFileList").toStringList(), recent);
        }
    }
}
