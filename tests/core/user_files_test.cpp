#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/user_files.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every name the file system takes saves, new or over an old file, also
// through a link: the new file written beside the target has a name of its
// own, however long the target's, and none is left behind.
TEST(UserFiles, EveryNameTheFileSystemTakesSaves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names of 255 bytes: ASCII, and two-byte characters to the last byte.
    const QString longest = QString(251, QLatin1Char('n')) + ".cif";
    const QString accented = QString(125, QChar(0x00e9)) + "xy.at"; // 250 + 5 bytes
    ASSERT_EQ(QFile::encodeName(accented).size(), 255);
    const struct {
        const char* what;
        QString name;
        bool old;  // a file of that name exists already
        bool link; // the name is a link to a file of the same name in another folder
    } cases[] = {
        {"a short name", "Si.at", false, false},
        {"242 bytes", QString(238, QLatin1Char('a')) + ".xyz", false, false},
        {"255 bytes, new", longest, false, false},
        {"255 bytes over an old file", longest, true, false},
        {"255 bytes of two-byte characters", accented, true, false},
        {"255 bytes through a link", longest, true, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir folder(dir.filePath(QString::number(run++)));
        ASSERT_TRUE(folder.mkpath("files"));
        const QString path = folder.filePath(c.name);
        const QString target = c.link ? folder.filePath("files/" + c.name) : path;
        if (c.old) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            file.write("old\n");
        }
        if (c.link) {
            ASSERT_TRUE(QFile::link(target, path));
        }
        const QStringList before = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);

        QString reason;
        EXPECT_TRUE(writeUserFile(path, "new contents\n", &reason)) << reason.toStdString();
        EXPECT_EQ(bytesOf(target), "new contents\n");
        QStringList expected = before;
        if (!c.old)
            expected << c.name;
        expected.sort();
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
        if (c.link) {
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            EXPECT_EQ(QDir(folder.filePath("files")).entryList(QDir::Files | QDir::Hidden), QStringList{c.name});
        }
    }
    // One byte more is the file system's refusal, with its reason.
    QString reason;
    EXPECT_FALSE(writeUserFile(dir.filePath("x" + longest), "new\n", &reason));
    EXPECT_EQ(reason, "File name too long");
}
