// Saving over an existing file on a full disk or into a read-only folder
// must fail with the system's reason and leave the old file byte for byte.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/slice_series.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/crystal/xyz_file.h"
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
    {"slice_0.at", [](TCrystal& c, QString&) { return writeSliceSeries(c, 2, QStringLiteral("slice_")); }},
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
