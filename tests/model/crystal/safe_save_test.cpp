// Saving over an existing file on a full disk, into a read-only folder or
// onto a file the user may not write must fail with the system's reason and
// leave the old file byte for byte.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/slice_series.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/crystal/xyz_file.h"
#include "model/image/checked_output.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/movie/gif_writer.h"
#include "model/movie/video_encoder.h"
#include "scripted_user_interaction.h"
#include "small_file_system.h"

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct Writer {
    const char* file;
    std::function<bool(TCrystal&, QString&)> save;
};

const Writer kWriters[] = {
    {"model.at", [](TCrystal& c, QString& p) { return writeVantrelFile(c, p); }},
    {"model.cif", [](TCrystal& c, QString& p) { return saveAsCIFFile(c, p); }},
    {"model.xyz", [](TCrystal& c, QString& p) { return saveAsXYZFile(c, p); }},
    {"slice_0.at", [](TCrystal& c, QString&) { return writeSliceSeries(c, 1, QStringLiteral("slice_")); }},
};

// Every writer fails over its old file with the reason, and the old file
// and the folder stay as they were.
void expectEveryWriterFails(SmallFileSystem& disk, const QString& reason)
{
    TCrystal crystal;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.file);
        scriptedUi().clear();
        const QString old = disk.path(w.file);
        const QByteArray before = contents(old);
        const QStringList files = QDir(disk.path(".")).entryList(QDir::Files | QDir::Hidden);
        QString path = old;
        const QString current = QDir::currentPath();
        QDir::setCurrent(disk.path("."));
        EXPECT_FALSE(w.save(crystal, path));
        QDir::setCurrent(current);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].contains(reason)) << scriptedUi().messages()[0].toStdString();
        EXPECT_EQ(contents(old), before);
        EXPECT_EQ(QDir(disk.path(".")).entryList(QDir::Files | QDir::Hidden), files) << "a temporary file was left";
    }
}

} // namespace

TEST(SafeSave, FullDiskAndReadOnlyFolderKeepTheOldFile)
{
    SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root in a privileged container)";
    for (const Writer& w : kWriters)
        writeBytes(disk.path(w.file), QByteArray("the previous version of ") + w.file + "\n");
    ASSERT_TRUE(disk.fill());
    expectEveryWriterFails(disk, "No space left on device");

    ASSERT_TRUE(disk.unfill());
    ASSERT_TRUE(disk.remountReadOnly());
    expectEveryWriterFails(disk, "Read-only file system");
}

// Without root a folder without write permission does the same.
TEST(SafeSave, ReadOnlyFolderKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into folders without write permission; the tmpfs test covers this";
    QTemporaryDir folder;
    const QString path = folder.filePath("model.at");
    writeBytes(path, "the previous version\n");
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    TCrystal crystal;
    QString target = path;
    scriptedUi().clear();
    EXPECT_FALSE(writeVantrelFile(crystal, target));
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].endsWith("Permission denied"));
    EXPECT_EQ(contents(path), "the previous version\n");
}

namespace {

// A writer of any kind: what the user is shown when it refuses, empty when
// it saved.
struct AnyWriter {
    const char* file;
    std::function<QString(const QString&)> save;
};

const std::vector<AnyWriter>& everyWriter()
{
    static TCrystal crystal;
    static const std::vector<float> pixels(64, 1.5f);
    static TImage micrograph(8, 8, pixels.data(), 90.0f, kPixelFloat);
    static TImage3D volume(4, 4, 4, pixels.data(), kPixelFloat, 90.0f, false);
    // The structure writers show their message; the image writers leave it
    // to the window, which says unableToSaveText; the picture writer gives
    // the reason and the window names the file.
    const auto shown = [](bool saved) { return saved ? QString() : scriptedUi().messages().join('|'); };
    const auto unable = [](bool saved, const QString& p) { return saved ? QString() : unableToSaveText(p); };
    const auto picture = [](const QString& p) {
        QString reason;
        return writePictureFile(QImage(8, 8, QImage::Format_RGB32), p, &reason) ? QString() : p + '\n' + reason;
    };
    static const std::vector<AnyWriter> writers = {
        {"model.at", [=](QString p) { return shown(writeVantrelFile(crystal, p)); }},
        {"model.cif", [=](QString p) { return shown(saveAsCIFFile(crystal, p)); }},
        {"model.xyz", [=](QString p) { return shown(saveAsXYZFile(crystal, p)); }},
        {"slice_0.at", [=](QString p) { return shown(writeSliceSeries(crystal, 1, p.chopped(4))); }},
        {"image.tif", [=](QString p) { return unable(micrograph.saveAs(p, kImageFileTiffFloat, false), p); }},
        {"image.txt", [=](QString p) { return unable(micrograph.saveAs(p, kImageFileText, false), p); }},
        {"image.mrc", [=](QString p) { return unable(micrograph.saveAsMrc(p), p); }},
        {"image.raw", [=](QString p) { return unable(micrograph.exportRawData(p, kPixelUInt16, false), p); }},
        {"volume.mrc", [=](QString p) { return unable(volume.saveAsMrc(p), p); }},
        {"picture.png", picture},
        {"picture.gif", picture},
        {"movie.mpg",
         [](const QString& p) {
             try {
                 VideoEncoder encoder(p, VideoEncoder::kMpeg2VideoCodec);
                 return QString();
             } catch (const tgt::Exception& e) {
                 return QString::fromUtf8(e.what());
             }
         }},
    };
    return writers;
}

// Run in a child process as an ordinary user (root gives up its rights
// there: root may write any file, so the refusal shows only for others).
// Each writer faces its own old file of mode 444 in a folder the user may
// write; the exit status is the number of writers that did not refuse.
[[noreturn]] void everyWriterRefusesAProtectedFile()
{
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/protected-XXXXXX";
    if (!::mkdtemp(folder.data()))
        std::_Exit(100);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 &&
        (::chown(folder.constData(), kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 ||
         ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        std::fprintf(stderr, "cannot become an ordinary user\n");
        std::_Exit(101);
    }
    const QDir dir(QFile::decodeName(folder));
    int failures = 0;
    for (const AnyWriter& w : everyWriter()) {
        const QString path = dir.filePath(w.file);
        const QByteArray before = QByteArray("the protected version of ") + w.file + "\n";
        writeBytes(path, before);
        ::chmod(QFile::encodeName(path).constData(), 0444);
        scriptedUi().clear();
        const QString shown = w.save(path);
        const bool left = dir.entryList(QDir::Files | QDir::Hidden) != QStringList{QString(w.file)};
        if (contents(path) != before || !shown.contains(path) || !shown.endsWith("Permission denied") || left) {
            ++failures;
            std::fprintf(stderr, "%s: message \"%s\"%s\n", w.file, qPrintable(shown),
                         left ? ", files left beside it" : "");
        }
        QFile::remove(path);
    }
    dir.rmdir(dir.path());
    std::fflush(stderr);
    std::_Exit(failures);
}

} // namespace

// A rename replaces a file whatever its own permissions: every writer asks
// first, as cp, a shell redirection or an open for writing would.
TEST(SafeSave, ProtectedFileIsRefusedByEveryWriter)
{
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        everyWriterRefusesAProtectedFile();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100 || WEXITSTATUS(status) == 101)
        GTEST_SKIP() << "no ordinary user to write as here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writers that replaced a protected file";
}
