// Every file a user names is opened through openUserFile, which opens only a
// regular file and never waits on a pipe. A scan of src/ finds every other
// call that opens a file by name; each is either checked by
// userFileReadProblem or openUserFile earlier in the same function (for the
// libraries that open a name themselves), or named below as a file of the
// program's own, with the number of such opens it holds.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <tuple>
#include <future>
#include <map>

#include "core/bounded_reader.h"
#include "core/user_files.h"

namespace {

// Calls that open a file by its name, for reading or for the library's own
// use: a QFile or C stream, a POSIX open, the HDF5 library, image readers,
// the media backend, the CIF library's lexer.
const QRegularExpression& opensByName()
{
    // A name: a string, or a variable that names a path, file or folder.
    const QString name = QStringLiteral(R"(\s*(QStringLiteral|QString|QLatin1String|"|\w*(Path|path|File|file|Name|name|Folder|folder)\b))");
    static const QRegularExpression pattern(
        QStringLiteral(R"((\.|->)open\s*\(\s*QIODevice::Read)"
                       R"(|\bifstream\b|\bfopen\s*\(|(^|[^\w>])::open\s*\(|\bH5Fopen\s*\(|\.openFile\s*\(|\bisHdf5\s*\()"
                       R"(|\bQImageReader\b|\bQMovie\b|\b(QImage|QPixmap|QIcon|QBitmap)\s*\()") +
        name + QStringLiteral(R"(|\.load\s*\()") + name +
        QStringLiteral(R"(|setSource\s*\(\s*QUrl::fromLocalFile|\b(lexer|included)\.open\s*\(|QFile::copy\s*\()"));
    return pattern;
}

struct Allowed {
    int opens;          // how many the file holds
    const char* reason; // whose file they open
};

// Files that open files of the program's own, never one a user named.
const std::map<QString, Allowed>& ownFiles()
{
    static const std::map<QString, Allowed> files = {
        {"core/user_files.cpp", {1, "the new file of a save, written beside its target and never read"}},
        {"core/system_memory.cpp", {3, "the system's /proc and cgroup figures"}},
        {"model/imagefiles/hdf_file_probe.cpp", {2, "/proc of the probing child; the walk of a checked path"}},
        {"model/imagefiles/hdf_data_sets.cpp", {1, "the index of a file the probe walked"}},
        {"model/crystal/space_group.cpp", {2, "the compiled-in space-group tables"}},
        {"model/crystal/element_table.cpp", {1, "the compiled-in covalent radii"}},
        {"model/diffraction/scattering_factor_table.cpp", {1, "the compiled-in scattering factors"}},
        {"ui/app/quarvex_application.cpp", {1, "the compiled-in version file"}},
        {"ui/frame/video_player.cpp", {1, "a replay of the movie the player opened"}},
        {"ui/frame/tool_window.cpp", {2, "the compiled-in tool pictures"}},
        {"ui/texteditor/text_edit.cpp", {1, "the compiled-in toolbar icons"}},
        {"cif/cif_hash.cpp", {1, "the CIF library's own guarded reader (non-blocking, regular files only)"}},
        {"cif/cif_library.cpp", {2, "the CIF library's cache file; its lexer, which reads through that reader"}},
        {"cif/cif_parser.cpp", {1, "an included file, read through the same reader"}},
        {"model/crystal/cif_dictionaries.cpp", {1, "the CIF dictionaries shipped beside the program"}},
    };
    return files;
}

// The text of a function up to a position: from the last line that closes
// a function (a "}" in the first column) before it.
QString functionBefore(const QString& text, qsizetype position)
{
    const qsizetype start = text.lastIndexOf(QStringLiteral("\n}"), position);
    return text.mid(start < 0 ? 0 : start, position - (start < 0 ? 0 : start));
}

QString withoutLineComments(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const qsizetype comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0 && !line.left(comment).contains(QLatin1Char('"')))
            line.truncate(comment);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(UserFileOpens, EveryOpenByNameIsGuardedOrOfTheProgramsOwn)
{
    const QString source = QStringLiteral(QUARVEX_TEST_SOURCE_DIR "/../../src");
    ASSERT_TRUE(QFileInfo(source + "/core/user_files.cpp").isFile());
    std::map<QString, int> counted;
    QStringList unguarded;
    QDirIterator files(source, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QDir(source).relativeFilePath(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = withoutLineComments(QString::fromUtf8(file.readAll()));
        ++scanned;
        for (auto it = opensByName().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1;
            const QString line = text.mid(lineStart, text.indexOf(QLatin1Char('\n'), lineStart) - lineStart);
            if (line.contains(QStringLiteral("\":/")))
                continue; // a compiled-in resource named on the line
            const QString before = functionBefore(text, match.capturedStart());
            if (before.contains(QStringLiteral("userFileReadProblem(")) ||
                before.contains(QStringLiteral("openUserFile(")))
                continue;
            if (ownFiles().count(name)) {
                ++counted[name];
                continue;
            }
            const int lineNumber = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
            unguarded << QStringLiteral("%1:%2: %3").arg(name).arg(lineNumber).arg(line.trimmed());
        }
    }
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(unguarded.isEmpty()) << "opens a file by its name without openUserFile or userFileReadProblem:\n"
                                     << unguarded.join('\n').toStdString();
    // Each file of the program's own holds the opens it is known for: one
    // more would be a new open that nobody looked at.
    for (const auto& [name, allowed] : ownFiles())
        EXPECT_EQ(counted[name], allowed.opens) << name.toStdString() << ": " << allowed.reason;
}

// A pipe, a socket and a folder are refused at once with the same words by
// the guarded opener and by the whole-file reader; a regular file opens. A
// pipe nobody writes to would hold an unguarded open for ever: the open runs
// beside the test, which fails after a timeout instead of hanging.
TEST(UserFileOpens, APipeASocketAndAFolderAreRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath("pipe.tif"), socket = dir.filePath("socket.at"), folder = dir.filePath("folder.mrc"),
                  plain = dir.filePath("plain.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socket);
    ASSERT_LT(encoded.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    {
        QFile out(plain);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("1 2 3\n");
    }
    const QString notRegular = " is not a regular file (a pipe, a socket or a device), which is never read";
    const struct {
        QString path;
        QString sentence;
        QString reason; // the cause alone, as a reader names the file itself
    } cases[] = {
        {pipe, QDir::toNativeSeparators(pipe) + notRegular,
         "it is not a regular file (a pipe, a socket or a device), which is never read"},
        {socket, QDir::toNativeSeparators(socket) + notRegular,
         "it is not a regular file (a pipe, a socket or a device), which is never read"},
        {folder, QDir::toNativeSeparators(folder) + " is a folder, not a file", "it is a folder, not a file"},
        {dir.filePath("missing.tif"),
         "The file " + QDir::toNativeSeparators(dir.filePath("missing.tif")) +
             " cannot be read: No such file or directory",
         "it cannot be read: No such file or directory"},
        {plain, QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto opened = std::async(std::launch::async, [&] {
            QFile file(c.path);
            QString reason;
            const QString sentence = openUserFile(file, -1, &reason);
            BoundedReader reader;
            reader.open(c.path);
            return std::tuple{sentence, reason, file.isOpen(), reader.errorText()};
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open return before the test ends.
            QFile writer(pipe);
            ADD_FAILURE() << "the open waited on the file";
            (void)writer.open(QIODevice::WriteOnly);
            opened.wait();
            continue;
        }
        const auto [sentence, reason, isOpen, readerError] = opened.get();
        EXPECT_EQ(sentence, c.sentence);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(isOpen, c.sentence.isEmpty());
        EXPECT_EQ(readerError, c.reason);
        EXPECT_EQ(userFileReadProblem(c.path), c.sentence);
    }
    ::close(s);
}
