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
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "model/crystal/cif_dictionaries.h"
#include "ui/app/open_commands.h"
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
        {"inf.cif", cifFile(kCubicCif, "Si1 inf 0 0\n"),
         "The atom site \"Si1\" (row 1) gives 'inf' for _atom_site_fract_x, which is no number"},
        {"overflow.cif", cifFile(kCubicCif, "Si1 1e999 0 0\n"), "The atom site \"Si1\" (row 1) has a position"},
        {"nan.cif", cifFile(kCubicCif, "Si1 0 nan 0\n"),
         "The atom site \"Si1\" (row 1) gives 'nan' for _atom_site_fract_y, which is no number"},
        {"occupancy.cif",
         QByteArray("data_x\n") + kCubicCif +
             "\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                 "_atom_site_occupancy\nSi1 0 0 0 nan\n",
         "gives 'nan' for _atom_site_occupancy, which is no number"},
        {"nul.cif", nul, "line 14: a NUL character"},
        // An image chosen as a CIF: its first bytes would fail as a value
        // without a name; its control characters say what it is.
        {"image.cif", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "line 2: a control character (byte 0x1A), which no CIF text holds: the file is not CIF text"},
        // A download cut short inside an atom row; a coordinate left unknown.
        {"cut.cif", cifFile(kCubicCif, "Si1 0 0 0\nO1 0.3"),
         "line 14: Number of item values does not match number of item names (data block x)"},
        {"unknown_z.cif", cifFile(kCubicCif, "Si1 0 0 0\nO1 0.3 0.3 ?\n"),
         "The atom site \"O1\" (row 2) gives '?' for _atom_site_fract_z, which is no number (data block x)"},
        {"includes.cif", includes, "holds no structure"},
        {"tiny.cif", tiny, "needs more memory than a file of its size may take"},
    });
    expectEndlessFilesRefused("cif");
    QFile::remove(included);
}

// An operator the file spoils is replaced by its symbol's own operators: the
// crystal opens in its window and one message says what stood in.
TEST_F(HostileFiles, CifOperatorThatCannotBeReadIsReplacedBySymbol)
{
    const QString path = writeFile("spoiled.cif", QByteArray("data_x\n") + kCubicCif +
                                                      "\n_symmetry_space_group_name_H-M 'P m -3 m'\n"
                                                      "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'x,y'\n"
                                                      "loop_\n_atom_site_label\n_atom_site_fract_x\n"
                                                      "_atom_site_fract_y\n_atom_site_fract_z\nSi1 0.1 0.2 0.3\n");
    scriptedUi().clear();
    openStructurePath(path);
    ASSERT_EQ(crystalWindows().size(), 1);
    EXPECT_EQ(crystalWindows()[0]->crystal->symmetryOperatorCount, 48);
    EXPECT_EQ(crystalWindows()[0]->crystal->unitCellAtomCount, 48);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{QStringLiteral("In the file %1:\nThe symmetry operator \"x,y\" does not have three components "
                                         "(row 2 of the symmetry operators of data block x); the 48 operators of the "
                                         "space group 'P m -3 m' are used instead.")
                              .arg(QDir::toNativeSeparators(path))});
}

namespace {

// Little-endian words, as the image headers here are written.
QByteArray words(std::initializer_list<std::int32_t> values)
{
    QByteArray out;
    for (std::int32_t v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}

// An MRC header of the given sizes and axis fields, then `dataBytes` bytes.
QByteArray mrcBytes(std::int32_t nx, std::int32_t ny, std::int32_t nz, std::int32_t mapc, qsizetype dataBytes)
{
    QByteArray h(1024, '\0');
    h.replace(0, 16, words({nx, ny, nz, 2}));
    h.replace(64, 12, words({mapc, 2, 3}));
    h.replace(208, 6, QByteArray("MAP \x44\x44", 6));
    return h + QByteArray(dataBytes, '\0');
}

// A little-endian TIFF header and one directory of LONG entries (tag, value).
QByteArray tiffBytes(std::uint32_t directory, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> entries)
{
    QByteArray out("II*\0", 4);
    out += words({std::int32_t(directory)});
    const std::uint16_t n = std::uint16_t(entries.size());
    out.append(reinterpret_cast<const char*>(&n), 2);
    for (const auto& [tag, value] : entries) {
        const std::uint16_t head[2] = {tag, 4};
        out.append(reinterpret_cast<const char*>(head), 4);
        out += words({1, std::int32_t(value)});
    }
    return out + words({0});
}

} // namespace

// Every image or structure file a reader refuses gets one message that
// names the file and says why: truncated, garbage and oversized-header
// inputs for each reader open nothing and crash nothing.
TEST_F(HostileFiles, RefusalsNameTheFile)
{
    QByteArray garbage(700, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    const QByteArray ebnHeader = QByteArray(2, '\0');
    QFile truncatedHdf(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/hdf_truncated.h5"));
    ASSERT_TRUE(truncatedHdf.open(QIODevice::ReadOnly));
    const std::vector<HostileCase> images = {
        {"short.tif", QByteArray("II*\0", 4), "Error Reading Tiff Header"},
        {"garbage.tif", garbage, "does not begin with II or MM"},
        {"far.tif", tiffBytes(0x7FFFFFF0, {}), "lies outside the file"},
        {"wide.tif", tiffBytes(8, {{256, 100000}, {257, 2}, {258, 8}, {273, 8}, {279, 2}}), "100000 x 2 pixels"},
        {"strip.tif", tiffBytes(8, {{256, 4}, {257, 4}, {258, 8}, {273, 8}, {279, 4000}}), "lies outside the file"},
        {"short.mrc", mrcBytes(4, 4, 1, 1, 0).left(100), "too short to hold an MRC header"},
        {"huge.mrc", mrcBytes(100000, 100000, 100000, 1, 16), "which Quarvex cannot read"},
        {"beyond.mrc", mrcBytes(64, 64, 1, 1, 16), "more than the file holds"},
        {"axes.mrc", mrcBytes(4, 4, 1, INT32_MIN, 64), "(MAPC, MAPR, MAPS)"},
        // The longest extended header a header can claim is named as such.
        {"nsymbt.mrc", mrcBytes(4, 4, 1, 1, 64).replace(92, 4, words({INT32_MAX})),
         "an extended header of 2147483647 bytes (NSYMBT), more than the 64 bytes the file holds"},
        {"short.ebn", QByteArray(13, '\1'), "sufficient data"},
        {"huge.ebn", ebnHeader + words({30000, 30000, 14}), "sufficient data"},
        {"offset.ebn", ebnHeader + words({2, 2, 1 << 30}) + QByteArray(8, '\0'), "offset is past the end"},
        {"short.dm3", QByteArray("\0\0", 2), ""},
        {"garbage.dm3", garbage, ""},
        {"garbage.dm4", garbage, "does not begin as a DM3 or DM4 file"},
        {"short.dm4", QByteArray("\0\0", 2), "too short to be a DM3 or DM4 file"},
        {"version4.dm4", words({0x04000000}) + QByteArray(60, '\0'), "it is a DM4 file"},
        {"short.ser", QByteArray("\x49\x49", 2), ""},
        {"garbage.ser", garbage, ""},
        {"text.emd", "not an HDF5 file at all", "is not an HDF5 file"},
        {"cut.emd", truncatedHdf.readAll(), "could not be read: "},
    };
    for (const HostileCase& c : images) {
        SCOPED_TRACE(c.file);
        const QString path = writeFile(c.file, c.bytes);
        scriptedUi().clear();
        EXPECT_FALSE(openImagePath(path));
        ASSERT_EQ(scriptedUi().messages().size(), 1) << allMessages();
        const QString message = scriptedUi().messages()[0];
        EXPECT_TRUE(message.contains(QFileInfo(path).fileName())) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    }

    const std::vector<HostileCase> structures = {
        {"short.at", "T\n", "Error reading the space group number"},
        {"cell.at", nativeFile("4 4"), "Error reading a,b,c,alpha,beta,gamma"},
        {"short.xyz", "2\n", "EOF found"},
        {"count.xyz", "99999999\nc\nO 0 0 0\n", "sufficient number of atoms"},
    };
    for (const HostileCase& c : structures) {
        const QString path = writeFile(c.file, c.bytes);
        expectRefused(path, c.message, c.file);
        EXPECT_TRUE(scriptedUi().messages().value(0).startsWith(QDir::toNativeSeparators(path) + ": ")) << allMessages();
    }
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
