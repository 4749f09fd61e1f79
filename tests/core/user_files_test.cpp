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

// The text typed into a save dialog is one name, resolved in the folder the
// dialog shows: quotes and blanks are part of it, an existing folder is gone
// into, "~" is the home folder, and a name no file can take (too long, or a
// folder typed that is not there) or a name of blanks is refused with the
// reason.
TEST(UserFiles, ATypedSaveNameIsOneName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sv"));
    QFile file(dir.filePath("sv/file.at"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString f = dir.path();
    const QString tooLong = QString(128, QChar(0x00e9)) + ".at"; // two-byte characters: 259 bytes
    const struct {
        QString typed;
        TypedSaveName::Kind kind;
        QString path;
        QString refusal;
    } cases[] = {
        {"", TypedSaveName::kNothing, "", ""},
        {R"(sv/a b 'c' "d".at)", TypedSaveName::kFile, f + R"(/sv/a b 'c' "d".at)", ""},
        {R"("x" "y")", TypedSaveName::kFile, f + R"(/"x" "y")", ""},
        {f + "/sv/abs.xyz", TypedSaveName::kFile, f + "/sv/abs.xyz", ""},
        {"sv/../up.at", TypedSaveName::kFile, f + "/up.at", ""},
        {"sv", TypedSaveName::kFolder, f + "/sv", ""},
        {"~/h.at", TypedSaveName::kFile, QDir::homePath() + "/h.at", ""},
        {"  ", TypedSaveName::kRefused, f + "/  ",
         "Unable to save the file " + f + "/  \nThe name is blank: a file needs a name of more than blanks."},
        {" \t.at", TypedSaveName::kRefused, f + "/ \t.at",
         "Unable to save the file " + f + "/ \t.at\nThe name is blank: a file needs a name of more than blanks."},
        {".hidden", TypedSaveName::kFile, f + "/.hidden", ""},
        {"new/", TypedSaveName::kRefused, f + "/new",
         "Unable to save the file " + f + "/new/\nNo such file or directory"},
        {"no/such/x.at", TypedSaveName::kRefused, f + "/no/such/x.at",
         "Unable to save the file " + f + "/no/such/x.at\nNo such file or directory"},
        {"sv/file.at/x.at", TypedSaveName::kRefused, f + "/sv/file.at/x.at",
         "Unable to save the file " + f + "/sv/file.at/x.at\nNot a directory"},
        {tooLong, TypedSaveName::kRefused, f + "/" + tooLong,
         "Unable to save the file " + f + "/" + tooLong +
             "\nFile name too long: the name is 259 bytes long, and the file system takes names of at most 255 bytes."},
        {tooLong + "/x.at", TypedSaveName::kRefused, f + "/" + tooLong + "/x.at",
         "Unable to save the file " + f + "/" + tooLong + "/x.at\nFile name too long: the folder name " + tooLong +
             " is 259 bytes long, and the file system takes names of at most 255 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const TypedSaveName name = typedSaveName(f, c.typed);
        EXPECT_EQ(name.kind, c.kind);
        EXPECT_EQ(name.path.toStdString(), c.path.toStdString());
        EXPECT_EQ(name.refusal.toStdString(), c.refusal.toStdString());
    }
}
