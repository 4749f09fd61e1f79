// Files a user may hand the open command that no reader can take: for each
// reader a table of hostile inputs, each of which must end in exactly one
// message saying what is wrong, no window and no crash (the table also runs
// in the sanitizer build). Then the files that must open although they look
// odd: extreme but possible cells, paths with non-ASCII characters and
// paths longer than 511 bytes.

#include "road_test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include "model/crystal/cif_dictionaries.h"
#include "ui/crystalview/crystal_window.h"

namespace {

struct HostileCase {
    const char* file;
    QByteArray bytes;
    const char* message; // a part of the one message expected
};

std::string allMessages()
{
    return scriptedUi().messages().join(" | ").toStdString();
}

const QByteArray kAtoms = "1 1\n2 1\n1 Si 0 0 0\n1 O 0.3 0.3 0.3\n";

// A native file with the given cell line and atom lines.
QByteArray nativeFile(const char* cell, const QByteArray& atoms = kAtoms)
{
    return QByteArray("T\n1\n") + cell + "\n2\n0 0 1\n" + atoms +
           "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n1.5 0\n0 0 0 0\nx,y,z\n";
}

QByteArray cifFile(const char* cell, const char* atoms = "Si1 0 0 0\nO1 0.3 0.3 0.3\n")
{
    return QByteArray("data_x\n") + cell +
           "\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" + atoms;
}

const char* const kCubicCif = "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
                              "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90";

class HostileFiles : public RoadTest
{
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        installCifDictionariesFrom(QUARVEX_CIF_DIR,
                                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }

    // Opens the file as the recent-file menu or the command line does and
    // expects one message holding the expected part, and no window.
    void expectRefused(const QString& path, const char* message, const char* what)
    {
        SCOPED_TRACE(what);
        scriptedUi().clear();
        openStructurePath(path);
        EXPECT_TRUE(crystalWindows().isEmpty());
        EXPECT_EQ(chooser(), nullptr);
        ASSERT_EQ(scriptedUi().messages().size(), 1) << allMessages();
        EXPECT_TRUE(scriptedUi().messages()[0].contains(QString::fromUtf8(message))) << allMessages();
    }

    void runTable(const std::vector<HostileCase>& cases)
    {
        for (const HostileCase& c : cases)
            expectRefused(writeFile(c.file, c.bytes), c.message, c.file);
    }

    // A FIFO and a link to /dev/zero under the reader's suffix.
    void expectEndlessFilesRefused(const char* suffix)
    {
        const QString fifo = folder.filePath(QStringLiteral("pipe.") + suffix);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        expectRefused(fifo, "is not a regular file", "FIFO");
        const QString zero = folder.filePath(QStringLiteral("zero.") + suffix);
        if (QFile::link("/dev/zero", zero))
            expectRefused(zero, "is not a regular file", "link to /dev/zero");
    }
};

} // namespace

TEST_F(HostileFiles, NativeFiles)
{
    QByteArray nul = nativeFile("4 4 4 90 90 90");
    nul.insert(nul.indexOf("1 O"), '\0');
    runTable({
        {"zero.at", nativeFile("0 4 4 90 90 90"), "The cell length a = 0 \u00C5 lies outside"},
        {"huge.at", nativeFile("3.8e7 4 4 90 90 90"), "The cell length a = 3.8e+07 \u00C5 lies outside"},
        {"flat.at", nativeFile("4 4 4 0 90 90"), "The cell angle alpha = 0 degrees"},
        {"straight.at", nativeFile("4 4 4 90 180 90"), "The cell angle beta = 180 degrees"},
        {"obtuse.at", nativeFile("4 4 4 150 150 150"), "describe no cell"},
        {"sum.at", nativeFile("4 4 4 30 30 90"), "describe no cell"},
        {"nan.at", nativeFile("4 4 4 90 90 90", "1 1\n1 1\n1 Si nan 0 0\n"), "Error reading atom coordinates"},
        {"nul.at", nul, "holds a NUL byte on line 9"},
    });
    expectEndlessFilesRefused("at");

    // A file beyond the structure-file limit (sparse: it takes no disk).
    const QString large = writeFile("large.at", "");
    ASSERT_TRUE(QFile::resize(large, qint64(300) * 1024 * 1024));
    expectRefused(large, "The file is too large: 300.0 MB, and structure files are read up to 256.0 MB.",
                  "300 MB");
}

TEST_F(HostileFiles, XyzFiles)
{
    runTable({
        {"wide.xyz", "2\nwide\nSi 0 0 0\nO 2e5 0 0\n", "span no usable cell"},
        {"nan.xyz", "1\nnan\nSi nan 0 0\n", "Error reading atom coordinates"},
        {"nul.xyz", QByteArray("2\nx\nSi 0 0 0\n\0O 1 1 1\n", 23), "holds a NUL byte on line 4"},
    });
    expectEndlessFilesRefused("xyz");
}

TEST_F(HostileFiles, CifFiles)
{
    const QString included = writeFile("one_line.inc", "_cell_length_a 5\n");
    QByteArray includes = "data_x\n";
    for (int i = 0; i < 30; ++i)
        includes += "include_ one_line.inc\n";
    // Two-byte values (the smallest there are) take far more memory than
    // their text: a few megabytes of them pass what a file may take.
    QByteArray tiny = "data_x\nloop_\n_t.v\n";
    tiny += QByteArray("a ").repeated(2 * 1024 * 1024);
    QByteArray nul = cifFile(kCubicCif);
    nul.insert(nul.indexOf("O1"), '\0');
    runTable({
        {"zero.cif", cifFile("_cell_length_a 0\n_cell_length_b 5\n_cell_length_c 5"),
         "The cell length a = 0 \u00C5 lies outside"},
        {"huge.cif", cifFile("_cell_length_a 5\n_cell_length_b 3.8e7\n_cell_length_c 5"),
         "The cell length b = 3.8e+07 \u00C5"},
        {"obtuse.cif",
         cifFile("_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
                 "_cell_angle_alpha 130\n_cell_angle_beta 130\n_cell_angle_gamma 130"),
         "describe no cell"},
        {"flat.cif", cifFile("_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_gamma 180"),
         "The cell angle gamma = 180 degrees"},
        {"inf.cif", cifFile(kCubicCif, "Si1 inf 0 0\n"), "The atom site \"Si1\" (row 1) has a position"},
        {"nan.cif", cifFile(kCubicCif, "Si1 0 nan 0\n"), "The atom site \"Si1\" (row 1) has a position"},
        {"occupancy.cif",
         QByteArray("data_x\n") + kCubicCif +
             "\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_occupancy\nSi1 0 nan\n",
         "has a position, displacement or occupancy"},
        {"nul.cif", nul, "line 14: a NUL character"},
        {"includes.cif", includes, "holds no structure"},
        {"tiny.cif", tiny, "needs more memory than a file of its size may take"},
    });
    expectEndlessFilesRefused("cif");
    QFile::remove(included);
}

// Extreme but possible cells open and draw; non-ASCII and very long paths
// open, and a CIF file's cache works for them.
TEST_F(HostileFiles, OddButReadableFiles)
{
    for (const char* cell : {"4 4 4 7 95 90", "4 4 4 10 10 10"}) {
        openStructurePath(writeFile("thin.at", nativeFile(cell)));
        ASSERT_FALSE(crystalWindows().isEmpty()) << allMessages();
        crystalWindows().last()->resize(400, 300);
        EXPECT_FALSE(crystalWindows().last()->grab().isNull());
    }

    const QString cif = cifFile(kCubicCif);
    QString longName = "/" + QString(60, QChar('d'));
    QDir(folder.path()).mkpath("M\u00FCller/\u7ED3\u6784" + longName.repeated(8));
    const QStringList paths = {folder.filePath("M\u00FCller/\u7ED3\u6784/x.cif"),
                               folder.filePath("M\u00FCller/\u7ED3\u6784" + longName.repeated(8) + "/x.cif")};
    ASSERT_GT(QFile::encodeName(paths[1]).size(), 511);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cif.toUtf8());
        file.close();
        // The second open takes the cache the first one wrote.
        for (int pass = 0; pass < 2; ++pass) {
            scriptedUi().clear();
            openCifFile(path);
            EXPECT_TRUE(scriptedUi().messages().isEmpty()) << allMessages();
            EXPECT_EQ(QDir(QFileInfo(path).absolutePath() + "/.ciflib").entryList(QDir::Files).size(), 1);
        }
    }
    EXPECT_EQ(crystalWindows().size(), 6);
}
