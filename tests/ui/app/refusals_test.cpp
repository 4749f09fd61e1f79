// Every way of opening a file (the command line, a window's recent entry,
// File > Open, File > Open Image, a background picture) against every kind
// of refusal: one message, naming the file and the true cause; each opens a
// file as the same kind; and the recent-file list takes a file exactly when
// it opened, whatever the way.

#include "road_test_support.h"

#include "address_space_limit.h"
#include "core/system_memory.h"
#include "model/crystal/cif_dictionaries.h"
#include "ui/image/image_window.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "model/image/image.h"
#include "model/imagefiles/open_image_file.h"
#include "core/file_kind.h"
#include "core/task_progress.h"
#include "ui/frame/qt_user_interaction.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QProgressDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString imageFixture(const char* name)
{
    return QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/") + name;
}

struct Route {
    const char* name;
    std::function<void(const QString&)> open;
    bool imagesOnly = false;     // a structure file is no image here
    bool opensDocuments = true; // what it opens is a document of its own
};

// The commands a user opens a file with; a path from the operating system
// or an entry of the application's recent list takes the command line's way
// (openStructurePath), a window's own recent entry its openStructureFile. A
// window's background picture reads an image without a window of its own.
const std::vector<Route>& routes()
{
    static const std::vector<Route> all = {
        {"the command line", [](const QString& path) { openStructurePath(path); }},
        {"a window's recent entry",
         [](const QString& path) {
             TWindow host;
             host.openStructureFile(path);
         }},
        {"File > Open",
         [](const QString& path) {
             scriptedUi().queueAnswer(path);
             openStructureFileFromDialog();
         }},
        {"File > Open Image",
         [](const QString& path) {
             scriptedUi().queueAnswer(path);
             openImageFromDialog();
         },
         true},
        {"a background picture",
         [](const QString& path) {
             scriptedUi().queueAnswer(path);
             delete takeStandaloneImage(openImageFileFromDialog());
         },
         true, false},
    };
    return all;
}

class Refusals : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        installCifDictionariesFrom(QUARVEX_CIF_DIR,
                                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }

    void TearDown() override
    {
        // Deleting an inspector deletes its menus, which are top-level widgets too.
        QList<QPointer<QWidget>> inspectors;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<THDFFileInspectorWindow*>(widget))
                inspectors << widget;
        qDeleteAll(inspectors);
        RoadTest::TearDown();
    }

    // A copy of the file in the test's folder, under its own name.
    QString copyOf(const QString& source, const QString& name) const
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        return writeFile(name, in.readAll());
    }

    static QStringList recentFiles() { return QSettings().value("recentFileList").toStringList(); }
};

// One message per refusal, naming the file; its cause checked by words it
// must hold. A structure file through File > Open Image is no image: that
// is its cause there.
void expectOneRefusal(const Route& route, const QString& path, const QStringList& cause, int windowsBefore)
{
    SCOPED_TRACE(route.name);
    const QStringList messages = scriptedUi().messages();
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(path))) << messages[0].toStdString();
    for (const QString& words : cause)
        EXPECT_TRUE(messages[0].contains(words)) << messages[0].toStdString() << "\nlacks: " << words.toStdString();
    EXPECT_EQ(gWindowList.count, windowsBefore);
}

bool isStructureFile(const QString& path)
{
    return structureFileFormatOfPath(path) >= 0;
}

// A file whose contents cannot be held in what the system can still give
// is refused for memory by every reader, through every way of opening it:
// what could not be held and what can still be given, never a damaged
// file, an "Out of Memory" alone or a second box. The free memory is
// injected, so the figures do not depend on the machine.
TEST_F(Refusals, MemoryRefusalsNameWhatCouldNotBeHeldOnEveryRoute)
{
    const struct {
        QString file;
        const char* held; // what the refusal names
    } files[] = {
        {copyOf(imageFixture("tiff_uint16_le.tif"), "page.tif"), "its image of 7 x "},
        {copyOf(imageFixture("mrc_mode2.mrc"), "map.mrc"), "its image of 5 x 3 pixels (60 bytes)"},
        {copyOf(imageFixture("dm3_thumb_int16.dm3"), "thumb.dm3"), "its image of 64 x "},
        {copyOf(imageFixture("ser_v210_images.ser"), "series.ser"), "its first element of 16 x 8 values (512 bytes)"},
        {copyOf(imageFixture("ebn_ok.ebn"), "plate.ebn"), "its image of 6 x 4 pixels (96 bytes)"},
        {writeFile("water.xyz", waterXyz()), "3 atoms of a unit cell"},
        {copyOf(QUARVEX_TEST_DATA_DIR "/nacl.at", "nacl.at"), "384 atoms of a unit cell"},
        {copyOf(QUARVEX_TEST_DATA_DIR "/nacl.cif", "nacl.cif"), "reading and checking a file of "},
    };
    for (const Route& route : routes()) {
        for (const auto& f : files) {
            SCOPED_TRACE(f.file.toStdString());
            scriptedUi().clear();
            const int before = gWindowList.count;
            {
                const ScopedMemoryFigures scarce(qint64(32));
                route.open(f.file);
            }
            if (isStructureFile(f.file) && route.imagesOnly)
                expectOneRefusal(route, f.file, {"Quarvex does not read it as an image"}, before);
            else
                expectOneRefusal(route, f.file,
                                 {"There is not enough memory for " + QString(f.held), "; 32 bytes can still be given."},
                                 before);
        }
    }
    EXPECT_TRUE(recentFiles().isEmpty());
}

// Under an address-space limit a large image file cannot even be mapped:
// the reader's one message says so (it was "Unable to open the file ... !"
// for a TIFF, and a SER gave a second box without the file's name).
TEST_F(Refusals, AFileBeyondTheAddressSpaceIsRefusedOnceForMemory)
{
    const qint64 size = qint64(3) << 29; // 1.5 GB, sparse
    QStringList files;
    for (const auto& [fixture, name] : {std::pair{"tiff_uint16_le.tif", "large.tif"},
                                        std::pair{"mrc_mode2.mrc", "large.mrc"},
                                        std::pair{"dm3_thumb_int16.dm3", "large.dm3"},
                                        std::pair{"ser_v210_images.ser", "large.ser"},
                                        std::pair{"ebn_ok.ebn", "large.ebn"}}) {
        const QString path = copyOf(imageFixture(fixture), name);
        QFile file(path);
        ASSERT_TRUE(file.resize(size));
        files << path;
    }
    const AddressSpaceLimit limit(qint64(256) << 20);
    if (!limit.active())
        GTEST_SKIP() << "no address-space limit can be set here";
    for (const Route& route : routes()) {
        for (const QString& path : files) {
            SCOPED_TRACE(path.toStdString());
            scriptedUi().clear();
            const int before = gWindowList.count;
            route.open(path);
            expectOneRefusal(route, path, {"There is not enough memory for ", "can still be given."}, before);
        }
    }
}

// A damaged file of every kind gets one message naming it by its whole
// path (an HDF5 file too), whichever way it was opened.
TEST_F(Refusals, ADamagedFileGetsOneMessageNamingItOnEveryRoute)
{
    const QByteArray garbage("\x01\x02 not what its name says \xff\xfe", 28);
    QStringList files;
    for (const char* name : {"g.tif", "g.mrc", "g.dm3", "g.dm4", "g.ser", "g.ebn", "g.emi", "g.h5", "g.xyz", "g.at",
                             "g.cif"})
        files << writeFile(name, garbage);
    for (const Route& route : routes()) {
        for (const QString& path : files) {
            SCOPED_TRACE(path.toStdString());
            scriptedUi().clear();
            const int before = gWindowList.count;
            route.open(path);
            SCOPED_TRACE(route.name);
            const QStringList messages = scriptedUi().messages();
            ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(path))) << messages[0].toStdString();
            EXPECT_FALSE(messages[0].contains("memory")) << messages[0].toStdString();
            EXPECT_EQ(gWindowList.count, before);
        }
    }
    EXPECT_TRUE(recentFiles().isEmpty());
}

// A refusal raised while a file is read is shown above every progress
// window: the read's window, still waiting to show when the parse stopped at
// 76 %, does not come up over the message by its own timer, and the
// message's OK takes the click.
TEST_F(Refusals, ARefusalWhileAFileIsReadShowsUnderNoProgressWindow)
{
    QByteArray cif = "data_large\n_cell_length_a 25\n_cell_length_b 25\n_cell_length_c 25\n"
                     "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                     "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const int rows = 6000;
    for (int i = 0; i < rows; ++i) {
        cif += QByteArray("C") + QByteArray::number(i) + " C " + QByteArray::number(0.0001 * i, 'f', 4) + " 0.25 0.5\n";
        if (i == rows * 76 / 100)
            cif += "C_bad 'unterminated\n";
    }
    const QString path = writeFile("pdb_derived.cif", cif);

    UserInteraction* scripted = setUserInteraction(nullptr);
    const ProgressViewFactory factory = setProgressViewFactory({});
    installQtUserInteraction();
    const auto progressShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
                return true;
        return false;
    };
    QStringList told;
    int looks = 0, progressOverTheBox = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                box = static_cast<QMessageBox*>(w);
        if (!box)
            return;
        progressOverTheBox += progressShown() || QApplication::activeModalWidget() != box;
        // Up for 800 ms: past the moment a progress window shows itself.
        if (++looks % 16 == 0) {
            told << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    look.start(50);
    openStructurePath(path);
    look.stop();
    setUserInteraction(scripted);
    setProgressViewFactory(factory);

    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].startsWith("Parse error in file " + path)) << told[0].toStdString();
    EXPECT_EQ(progressOverTheBox, 0);
    EXPECT_FALSE(progressShown());
}

// A file enters the recent list when it opened, whichever command opened
// it; a refused one does not.
TEST_F(Refusals, EveryRouteListsTheFilesThatOpenedAndOnlyThose)
{
    const QString image = copyOf(imageFixture("tiff_uint16_le.tif"), "opens.tif");
    const QString hdf = copyOf(imageFixture("hdf_inspector.h5"), "opens.h5");
    const QString structure = writeFile("water.xyz", waterXyz());
    const QString refused = writeFile("refused.tif", QByteArray("not a tiff"));
    for (const Route& route : routes()) {
        if (!route.opensDocuments)
            continue;
        SCOPED_TRACE(route.name);
        for (const QString& path : {image, hdf, structure, refused}) {
            SCOPED_TRACE(path.toStdString());
            QSettings().remove("recentFileList");
            scriptedUi().clear();
            route.open(path);
            const bool opens = path != refused && !(route.imagesOnly && path == structure);
            EXPECT_EQ(recentFiles(), opens ? QStringList{QDir::cleanPath(QFileInfo(path).absoluteFilePath())}
                                           : QStringList())
                << scriptedUi().messages().join(" | ").toStdString();
        }
    }
}

// Raw image data named ".dat" (a suffix that holds "at", as native
// structure files' do) opens as the image it is on every route (a recent
// entry takes the command line's), where it was refused as a structure
// file with a NUL byte; a text .dat file still reads as a structure file.
TEST_F(Refusals, RawImageDataNamedDatOpensAsAnImageOnEveryRoute)
{
    const QString raw = copyOf(imageFixture("raw_float32_512.dat"), "frame.dat");
    const auto answerRawDialog = [] {
        scriptedUi().queueDialog([](QDialog* d) {
            d->findChild<QComboBox*>("dataType")->setCurrentIndex(6); // 32-bit float
            d->findChild<QLineEdit*>("byteOffset")->setText("512");
            d->findChild<QLineEdit*>("imageWidth")->setText("40");
            d->findChild<QLineEdit*>("imageHeight")->setText("30");
            d->accept();
        });
    };
    for (const Route& route : routes()) {
        if (!route.opensDocuments)
            continue;
        SCOPED_TRACE(route.name);
        QSettings().remove("recentFileList");
        scriptedUi().clear();
        answerRawDialog();
        const int windows = gWindowList.count;
        route.open(raw);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_EQ(gWindowList.count, windows + 1);
        EXPECT_EQ(recentFiles().value(0), QDir::cleanPath(QFileInfo(raw).absoluteFilePath()));
    }

    const QString text = writeFile("notes.dat", "Not a structure\n");
    scriptedUi().clear();
    openStructurePath(text);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{QDir::toNativeSeparators(text) + ": Error reading the space group number"});
}

// Every route opens a file as what it is: its whole suffix decides, and for
// ".dat" what it holds, so a structure route and an image route agree, and
// an entry of the recent list reopens a file as it opened. Camera counts
// named ".dat" hold no NUL byte (they were read as a structure's text and
// refused), a text ".dat" is a structure file, and suffixes that merely
// hold "at" (.mat, .data, .bat) name no kind: they are refused naming it.
TEST_F(Refusals, EveryRouteOpensAFileAsWhatItIs)
{
    QByteArray counts; // 12-bit counts as a camera writes them, 64 x 48
    for (int i = 0; i < 64 * 48; ++i) {
        auto v = quint16(0x0101 + (i * 37) % 0x0E00);
        if ((v & 0xFF) == 0)
            ++v;
        counts.append(reinterpret_cast<const char*>(&v), 2);
    }
    ASSERT_FALSE(counts.contains('\0'));
    QFile native(QUARVEX_TEST_DATA_DIR "/nacl.at");
    ASSERT_TRUE(native.open(QIODevice::ReadOnly));
    const QByteArray nacl = native.readAll();
    enum Outcome { Crystal, Image, Refused };
    const struct {
        QString path;
        Outcome outcome;
        bool raw = false; // asks how to read its values
    } files[] = {
        {writeFile("frame.dat", counts), Image, true},
        {writeFile("FRAME.DAT", counts), Image, true},
        {writeFile("nacl.dat", nacl), Crystal},
        {writeFile("NACL.AT", nacl), Crystal},
        {copyOf(imageFixture("tiff_uint16_le.tif"), "PAGE.TIF"), Image},
        {writeFile("nacl.mat", nacl), Refused},
        {writeFile("frame.data", counts), Refused},
        {writeFile("nacl.bat", nacl), Refused},
    };
    const auto answerRawDialog = [] {
        scriptedUi().queueDialog([](QDialog* d) {
            d->findChild<QComboBox*>("dataType")->setCurrentIndex(3); // 16-bit unsigned
            d->findChild<QLineEdit*>("byteOffset")->setText("0");
            d->findChild<QLineEdit*>("imageWidth")->setText("64");
            d->findChild<QLineEdit*>("imageHeight")->setText("48");
            d->accept();
        });
    };
    const auto imageWindows = [] { return gWindowList.count - int(crystalWindows().size()); };
    // Opens the path and checks what came of it; true when a window opened.
    const auto expectOpened = [&](const std::function<void(const QString&)>& open, const QString& path,
                                  Outcome outcome, bool raw, bool imagesOnly, bool opensDocuments) {
        scriptedUi().clear();
        if (raw)
            answerRawDialog();
        const int crystals = int(crystalWindows().size()), images = imageWindows();
        open(path);
        const QStringList messages = scriptedUi().messages();
        const QString suffix = QFileInfo(path).suffix();
        if (outcome == Refused) {
            EXPECT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages.value(0).contains("its kind is not known by its suffix (." + suffix + ")"))
                << messages.join(" | ").toStdString();
        } else if (outcome == Crystal && imagesOnly) {
            EXPECT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages.value(0).contains("Quarvex does not read it as an image"))
                << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages.value(0).contains("crystal structure file (." + suffix + ")"))
                << messages.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        }
        const bool opened = opensDocuments && (outcome == Image || (outcome == Crystal && !imagesOnly));
        EXPECT_EQ(int(crystalWindows().size()) - crystals, opened && outcome == Crystal ? 1 : 0);
        EXPECT_EQ(imageWindows() - images, opened && outcome == Image ? 1 : 0);
        return opened;
    };
    for (const Route& route : routes()) {
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(route.name) + ", " + f.path.toStdString());
            QSettings().remove("recentFileList");
            if (!expectOpened(route.open, f.path, f.outcome, f.raw, route.imagesOnly, route.opensDocuments)) {
                EXPECT_TRUE(recentFiles().isEmpty());
                continue;
            }
            // Its recent entry, the application's or a window's, opens it
            // the same way again.
            const QString entry = recentFiles().value(0);
            EXPECT_EQ(entry, QDir::cleanPath(QFileInfo(f.path).absoluteFilePath()));
            SCOPED_TRACE("reopened from the recent list");
            expectOpened(routes()[0].open, entry, f.outcome, f.raw, false, true);
            expectOpened(routes()[1].open, entry, f.outcome, f.raw, false, true);
        }
    }
}

// An empty file of every kind the program reads, by its own list of
// suffixes, says it is empty whichever way it is opened, where readers said
// "Error reading the title line", "is not an HDF5 file" or asked how to
// read the values of a raw file before reading past its end. What a route
// does not take is told as before; an EMI file, never read, says so.
TEST_F(Refusals, AnEmptyFileSaysItIsEmptyOnEveryRoute)
{
    QStringList names;
    for (const auto& [suffix, kind] : fileKindSuffixes())
        names << QStringLiteral("empty.") + suffix;
    names << "EMPTY.TIF" << "EMPTY.DAT";
    for (const QString& name : names) {
        const QString path = writeFile(name, QByteArray());
        const FileKind kind = fileKindOf(path);
        for (const Route& route : routes()) {
            SCOPED_TRACE(std::string(route.name) + ", " + name.toStdString());
            scriptedUi().clear();
            const int before = gWindowList.count;
            route.open(path);
            QString expected = QDir::toNativeSeparators(path) + ": the file is empty";
            if (kind == FileKind::Emi)
                expected = QDir::toNativeSeparators(path) + ": Quarvex does not read EMI files";
            else if (route.imagesOnly && isStructureFileKind(kind))
                expected = QDir::toNativeSeparators(path) + ": Quarvex does not read it as an image";
            else if (!route.opensDocuments && kind == FileKind::Hdf5)
                expected = QDir::toNativeSeparators(path) + ": Quarvex takes images from HDF5 files in its inspector";
            const QStringList messages = scriptedUi().messages();
            ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
            EXPECT_TRUE(messages[0].startsWith(expected)) << messages[0].toStdString();
            EXPECT_FALSE(std::any_of(scriptedUi().calls.begin(), scriptedUi().calls.end(),
                                     [](const auto& call) { return call.kind == "dialog"; }));
            EXPECT_EQ(gWindowList.count, before);
        }
    }
    EXPECT_TRUE(recentFiles().isEmpty());
}


// While it lives, an open of the pipe that waits for a writer is let go
// after a few seconds by opening the pipe for writing, so that a route that
// waits fails the test instead of holding it for ever.
class PipeWatch
{
public:
    explicit PipeWatch(const QString& pipe) : pipe_(QFile::encodeName(pipe))
    {
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                return;
            waited = true;
            for (int i = 0; i < 1000 && !finished_; ++i) {
                const int fd = ::open(pipe_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                done_.wait_for(lock, std::chrono::milliseconds(10));
            }
        });
    }
    ~PipeWatch()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watcher_.join();
    }
    std::atomic<bool> waited = false;

private:
    QByteArray pipe_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

// A named pipe, a socket and a folder are refused at once on every route,
// the background picture and Revert of a crystal whose file became one of
// them included, each with the one sentence every route says. A pipe held
// Edit > Load Background Image in its open until something wrote to it,
// and a folder was "file to open is a directory".
TEST_F(Refusals, APipeASocketAndAFolderAreRefusedAtOnceOnEveryRoute)
{
    const QString notRegular = " is not a regular file (a pipe, a socket or a device), which is never read";
    enum Kind { Pipe, Socket, Folder, Missing };
    // Makes path into a thing of that kind; the socket's descriptor is
    // returned to be closed.
    const auto make = [](const QString& path, Kind kind) {
        QFile::remove(path);
        QDir(path).removeRecursively();
        const QByteArray name = QFile::encodeName(path);
        if (kind == Pipe) {
            EXPECT_EQ(::mkfifo(name.constData(), 0600), 0);
        }
        if (kind == Folder) {
            EXPECT_TRUE(QDir().mkdir(path));
        }
        if (kind != Socket)
            return -1;
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(name.size(), qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return s;
    };
    const auto sentence = [&](const QString& path, Kind kind) {
        const QString shown = QDir::toNativeSeparators(path);
        switch (kind) {
        case Pipe:
        case Socket: return shown + notRegular;
        case Folder: return shown + " is a folder, not a file";
        case Missing: return "The file " + shown + " cannot be read: No such file or directory";
        }
        return QString();
    };
    // A short folder: a socket's name takes at most 107 bytes.
    QTemporaryDir shortDir(QStringLiteral("/tmp/qvXXXXXX"));
    ASSERT_TRUE(shortDir.isValid());
    std::vector<Route> all = routes();
    all.push_back({"Edit > Load Background Image", [](const QString& path) {
                       TCrystalWindow* window = crystalWindows().value(0);
                       scriptedUi().queueAnswer(path);
                       window->doCommandLoadBackgroundImage();
                   }, true, false});
    // A crystal that opened from the file, then Revert after the file
    // became the thing tested.
    const QString water = shortDir.filePath("water.xyz");
    {
        QFile out(water);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(waterXyz());
    }
    openStructurePath(water);
    ASSERT_EQ(crystalWindows().size(), 1);
    TCrystalWindow* crystal = crystalWindows().value(0);
    for (Kind kind : {Pipe, Socket, Folder, Missing}) {
        for (const char* name : {"w.tif", "w.xyz", "w.dat", "w.h5", "w.mrc"}) {
            const QString path = shortDir.filePath(name);
            const int socket = make(path, kind);
            for (const Route& route : all) {
                SCOPED_TRACE(std::string(route.name) + ", " + path.toStdString() + ", kind " + std::to_string(kind));
                scriptedUi().clear();
                const int before = gWindowList.count;
                bool waited = false;
                {
                    const PipeWatch watch(path);
                    route.open(path);
                    waited = watch.waited;
                }
                EXPECT_FALSE(waited) << "the route waited on the pipe";
                EXPECT_EQ(scriptedUi().messages(), QStringList{sentence(path, kind)});
                EXPECT_EQ(gWindowList.count, before);
            }
            if (socket >= 0)
                ::close(socket);
        }
        SCOPED_TRACE("Revert");
        make(water, kind);
        scriptedUi().clear();
        {
            const PipeWatch watch(water);
            crystal->doCommandRevertToSaved();
            EXPECT_FALSE(watch.waited.load());
        }
        EXPECT_EQ(scriptedUi().messages(), QStringList{sentence(water, kind)});
    }
    EXPECT_TRUE(recentFiles() == QStringList{QDir::cleanPath(water)});
}

// Revert of a crystal whose ".dat" file was emptied says the file is empty,
// as every way of opening it says.
TEST_F(Refusals, RevertOfAnEmptiedFileSaysItIsEmpty)
{
    QFile native(QUARVEX_TEST_DATA_DIR "/nacl.at");
    ASSERT_TRUE(native.open(QIODevice::ReadOnly));
    for (const char* name : {"nacl.dat", "nacl.at"}) {
        SCOPED_TRACE(name);
        native.seek(0);
        const QString path = writeFile(name, native.readAll());
        openStructurePath(path);
        TCrystalWindow* window = crystalWindows().value(crystalWindows().size() - 1);
        ASSERT_TRUE(window);
        writeFile(name, QByteArray());
        scriptedUi().clear();
        window->doCommandRevertToSaved();
        EXPECT_EQ(scriptedUi().messages(), QStringList{QDir::toNativeSeparators(path) + ": the file is empty"});
        scriptedUi().clear();
        openStructurePath(path);
        EXPECT_EQ(scriptedUi().messages(), QStringList{QDir::toNativeSeparators(path) + ": the file is empty"});
    }
}

} // namespace
