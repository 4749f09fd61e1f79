#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/user_files.h"
#include "scripted_user_interaction.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kind of what is at path, links not followed.
char kindAt(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return '-';
    return S_ISREG(info.st_mode) ? 'f' : S_ISDIR(info.st_mode) ? 'd' : S_ISFIFO(info.st_mode) ? 'p'
           : S_ISSOCK(info.st_mode) ? 's' : S_ISCHR(info.st_mode) ? 'c' : S_ISLNK(info.st_mode) ? 'l' : '?';
}

// A Unix socket bound at path; -1 when none can be made.
int boundSocket(const QString& path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (s < 0 || encoded.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    return ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? s : -1;
}

// A character device to save over, reached through a link at path: a node
// of the null device made in `folder` where the user may make one (root),
// else the system's own /dev/null (which no other user can replace). Empty
// when neither can be had.
QString deviceLinkAt(const QDir& folder, const QString& path)
{
    QString device = folder.filePath("null-device");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = "/dev/null";
    return QFile::link(device, path) ? device : QString();
}

} // namespace

// A save writes only a regular file: a name that is, or leads through links
// to, a pipe, a socket, a device or a folder, and a link that leads nowhere,
// are refused before any question, naming what they are, and stay as they
// were, by the replace question's check and by the save itself (a plain Save
// asks nothing); a file that turns into a pipe while the bytes are written
// is not replaced either.
TEST(UserFiles, ASaveWritesOnlyARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir folder(dir.path());
    const QString pipe = folder.filePath("pipe.at"), socket = folder.filePath("socket.at"),
                  device = folder.filePath("device.at"), sub = folder.filePath("folder.at"),
                  dangling = folder.filePath("dangling.at"), pipeLink = folder.filePath("pipe-link.at");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const int s = boundSocket(socket);
    ASSERT_GE(s, 0);
    ::chmod(QFile::encodeName(socket).constData(), 0755);
    const QString node = deviceLinkAt(folder, device);
    ASSERT_FALSE(node.isEmpty());
    ASSERT_TRUE(folder.mkdir("folder.at"));
    ASSERT_TRUE(QFile::link(folder.filePath("nowhere/missing.at"), dangling));
    ASSERT_TRUE(QFile::link(pipe, pipeLink));
    const struct {
        QString path;
        QString reason;
        QString what; // the kind of what is there, kept
        char kind;
    } cases[] = {
        {pipe, "It is a pipe, not a regular file; Quarvex saves only into regular files.", pipe, 'p'},
        {socket, "It is a socket, not a regular file; Quarvex saves only into regular files.", socket, 's'},
        {sub, "It is a folder, not a regular file; Quarvex saves only into regular files.", sub, 'd'},
        {device, "It is a link to " + node + ", which is a character device, not a regular file; Quarvex saves only into regular files.",
         node, 'c'},
        {pipeLink, "It is a link to " + pipe + ", which is a pipe, not a regular file; Quarvex saves only into regular files.",
         pipe, 'p'},
        {dangling, "It is a dangling link: it points to " + folder.filePath("nowhere/missing.at") +
                       ", which does not exist, and Quarvex does not make a file through it.",
         dangling, 'l'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(saveTargetRefusal(c.path), c.reason);
        // Save As: one message before any question.
        scriptedUi().clear();
        scriptedUi().queueAnswer(0); // Replace, were it asked
        EXPECT_FALSE(mayReplaceSaveTargets("Save File", {folder.filePath("fresh.at"), c.path}));
        EXPECT_EQ(scriptedUi().messages(), QStringList{unableToSaveMessage(c.path, c.reason)});
        for (const auto& call : scriptedUi().calls)
            EXPECT_NE(call.kind, "question") << call.text.toStdString();
        // A plain save asks nothing and is refused with the same reason.
        QString reason;
        EXPECT_FALSE(writeUserFile(c.path, "new contents\n", &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(kindAt(c.what), c.kind);
    }
    EXPECT_EQ(kindAt(folder.filePath("nowhere")), '-');
    EXPECT_EQ(QFileInfo(socket).permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
    ::close(s);

    // A regular file, and a link to one, still save.
    const QString plain = folder.filePath("plain.at"), plainLink = folder.filePath("plain-link.at");
    ASSERT_TRUE(writeUserFile(plain, "old\n"));
    ASSERT_TRUE(QFile::link(plain, plainLink));
    for (const QString& path : {plain, plainLink}) {
        EXPECT_EQ(saveTargetRefusal(path), QString());
        EXPECT_TRUE(writeUserFile(path, "new\n"));
    }
    EXPECT_EQ(kindAt(plainLink), 'l');

    // The target made a pipe while the save wrote its bytes.
    {
        UserFileSave save(plain);
        ASSERT_TRUE(save.ok());
        save.write("newer\n");
        ASSERT_TRUE(QFile::remove(plain));
        ASSERT_EQ(::mkfifo(QFile::encodeName(plain).constData(), 0644), 0);
        EXPECT_FALSE(save.commit());
        EXPECT_EQ(save.reason(), "It is a pipe, not a regular file; Quarvex saves only into regular files.");
    }
    EXPECT_EQ(kindAt(plain), 'p');
    EXPECT_EQ(folder.entryList(QDir::Hidden | QDir::Files).filter(".quarvex-save"), QStringList());
}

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
