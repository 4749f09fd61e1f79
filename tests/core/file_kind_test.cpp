#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/file_kind.h"

namespace {

// The whole suffix decides, case ignored: one that holds a known suffix
// inside it names no kind.
TEST(FileKind, TheWholeSuffixDecides)
{
    const struct {
        const char* path;
        FileKind kind;
    } cases[] = {
        {"a/Si.at", FileKind::NativeStructure}, {"NACL.AT", FileKind::NativeStructure},
        {"w.Xyz", FileKind::XyzStructure},      {"q.mcif", FileKind::CifStructure},
        {"x.TIFF", FileKind::Tiff},             {"emd_1234.map", FileKind::Mrc},
        {"p.mrcs", FileKind::Mrc},              {"g.emd", FileKind::Hdf5},
        {"s.wav", FileKind::RawImage},          {"no_such.dat", FileKind::RawImage},
        {"m.mat", FileKind::Unknown},           {"m.data", FileKind::Unknown},
        {"run.bat", FileKind::Unknown},         {"x.tif2", FileKind::Unknown},
        {"x.rawtif", FileKind::Unknown},        {"x.bin", FileKind::Unknown},
        {"Na0.8CoO2", FileKind::Unknown},       {"nosuffix", FileKind::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileKindOf(c.path), c.kind) << c.path;
}

// A ".dat" file is a native structure file when it holds lines of text,
// raw image data otherwise: values with no NUL byte among them are data all
// the same, and so is a text without a line break.
TEST(FileKind, ADatFileIsJudgedByWhatItHolds)
{
    QTemporaryDir dir;
    QByteArray counts; // 12-bit counts, no zero byte
    for (int i = 0; i < 4096; ++i) {
        auto v = quint16(0x0101 + (i * 37) % 0x0E00);
        if ((v & 0xFF) == 0)
            ++v;
        counts.append(reinterpret_cast<const char*>(&v), 2);
    }
    QByteArray late = QByteArray("title\n225\n").append(QByteArray(70 * 1024, 'x')) + '\x01';
    const struct {
        const char* name;
        QByteArray bytes;
        FileKind kind;
    } cases[] = {
        {"nacl.dat", "NaCl\r\n225\r\n5.64 5.64 5.64 90 90 90\r\n", FileKind::NativeStructure},
        {"latin1.dat", "Ni\xC5 \x0c\n225\t-h\n", FileKind::NativeStructure},
        // A byte past the first 64 KB is not looked at.
        {"late.dat", late, FileKind::NativeStructure},
        {"counts.DAT", counts, FileKind::RawImage},
        {"nul.dat", QByteArray("text\n\0more\n", 11), FileKind::RawImage},
        {"line.dat", "ABCDEFGH", FileKind::RawImage},
        {"empty.dat", QByteArray(), FileKind::RawImage},
    };
    for (const auto& c : cases) {
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(fileKindOf(file.fileName()), c.kind) << c.name;
    }
    // A folder of that name is not read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dat"));
    EXPECT_EQ(fileKindOf(dir.filePath("folder.dat")), FileKind::RawImage);
}

} // namespace
