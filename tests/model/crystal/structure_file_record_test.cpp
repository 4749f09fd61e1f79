/*
 * Checks structure file records: building them from text, numbering and sorting their atoms by
 * type, choosing a format from a path, and reading and writing files. Failures show in two places,
 * a return value or ok flag and a message collected by scriptedUi(), and the tests look at both.
 * The collected messages add up within a test, so a test that provokes a second failure clears
 * them first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "model/crystal/structure_file_record.h"
#include "structure_file_test_support.h"

using namespace structure_test;

namespace {

// Builds an atom with just the fields the type and sort tests look at. z must be 1 or more, since
// the symbol table starts at index 0: 29 takes entry 28. The tag tells apart atoms that are
// otherwise equal, so a test can see where each one went.
AtomSite atomOf(int z, double B, const char* tag = "")
{
    AtomSite atom;
    atom.atomicNumber = static_cast<int16_t>(z);
    atom.symbol = gElementSymbols[z - 1];
    atom.B = B;
    atom.setLabelSuffix(tag);
    return atom;
}

} // namespace

TEST(StructureFileRecord, EmsFormatGivesTheDefaultStructure)
{
    // The text is not a structure file, yet the record comes out ok: for this format the
    // constructor fills in a fixed structure whatever text it is given.
    StructureFileRecord record("anything at all", kStructureFileEms);
    EXPECT_TRUE(record.ok);
    EXPECT_STREQ(record.title, "Vantrel Structure File");
    EXPECT_EQ(record.spaceGroupNumber, 1);
    EXPECT_FLOAT_EQ(record.a, 4.0f);
    EXPECT_FLOAT_EQ(record.c, 4.0f);
    EXPECT_FLOAT_EQ(record.gamma, 90.0f);
    ASSERT_EQ(record.atomCount, 1);
    EXPECT_STREQ(record.atoms[0].symbol, "Cu");
    EXPECT_EQ(record.atoms[0].x, 0.0);
    EXPECT_EQ(record.atoms[0].B, 0.5);
    EXPECT_EQ(record.symmetryOperatorCount, 1);
    EXPECT_STREQ(record.symmetryOperatorText[0], "x,y,z");
    EXPECT_STREQ(record.microscopeName, "CM300");
    EXPECT_EQ(record.simulationMatrix[1][2], 0.5);
    EXPECT_EQ(record.simulationMatrix[3][3], 1.0);
    EXPECT_EQ(record.simulationMatrix[2][3], 0.0);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST(StructureFileRecord, UnknownFormatFailsWithAMessage)
{
    // 7 is none of the known formats. The constructor does not throw; callers have to look at ok.
    StructureFileRecord record("1\n", 7);
    EXPECT_FALSE(record.ok);
    EXPECT_EQ(scriptedUi().messages().size(), 1);
}

TEST(StructureFileRecord, AtomTypesByElementAndB)
{
    struct Case {
        std::vector<AtomSite> atoms;
        int types;
        std::vector<int> typeIndices; // after numberAtomTypes, in the sorted order
        std::vector<int> elements;
    };
    // Types are numbered by first appearance: Cu, O, Cu, O with one B gives Cu type 1 and O type
    // 2, and sorting then yields 29, 29, 8, 8. The same element with B 0.3 and 0.5 counts as two
    // types.
    const std::vector<Case> cases = {
        {{atomOf(29, 0.5), atomOf(8, 0.5), atomOf(29, 0.5), atomOf(8, 0.5)}, 2, {1, 1, 2, 2}, {29, 29, 8, 8}},
        {{atomOf(26, 0.3), atomOf(26, 0.3)}, 1, {1, 1}, {26, 26}},
        {{atomOf(26, 0.3), atomOf(26, 0.5)}, 2, {1, 2}, {26, 26}},
        {{atomOf(26, 0.5), atomOf(8, 0.5)}, 2, {1, 2}, {26, 8}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        // A copy, because numberAtomTypes reorders the array in place.
        std::vector<AtomSite> atoms = cases[n].atoms;
        EXPECT_EQ(numberAtomTypes(atoms.data(), static_cast<int>(atoms.size())), cases[n].types) << n;
        for (size_t i = 0; i < atoms.size(); ++i) {
            EXPECT_EQ(atoms[i].typeIndex, cases[n].typeIndices[i]) << n << " " << i;
            EXPECT_EQ(atoms[i].atomicNumber, cases[n].elements[i]) << n << " " << i;
        }
    }
    // assignAtomTypes numbers without sorting.
    std::vector<AtomSite> atoms = {atomOf(29, 0.5), atomOf(8, 0.5), atomOf(29, 0.5)};
    // The oxygen gets type 2 but stays at index 1, between the two coppers, where numberAtomTypes
    // would have moved it to the end.
    EXPECT_EQ(assignAtomTypes(atoms.data(), 3), 2);
    EXPECT_EQ(atoms[1].typeIndex, 2);
    EXPECT_EQ(atoms[1].atomicNumber, 8);
    // An empty list may come as a null pointer and has no types.
    EXPECT_EQ(numberAtomTypes(nullptr, 0), 0);
}

TEST(StructureFileRecord, ShellSortOrderOfEqualKeys)
{
    // Keys 2a, 1a, 2b, 1b: the procedure gives 1a, 1b, 2a, 2b.
    std::vector<AtomSite> atoms = {atomOf(1, 0.5, "a"), atomOf(1, 0.5, "c"), atomOf(1, 0.5, "b"),
                                   atomOf(1, 0.5, "d")};
    // By tag, a and b get key 2, c and d key 1. The expected "cdab" puts key 1 first and keeps the
    // input order within each key, which the keys alone could not show.
    const int keys[4] = {2, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        atoms[i].typeIndex = keys[i];
    sortAtomsByType(atoms.data(), 4);
    std::string order;
    for (const AtomSite& atom : atoms)
        order += atom.labelSuffix;
    EXPECT_EQ(order, "cdab");

    std::vector<AtomSite> three = {atomOf(1, 0.5, "3"), atomOf(1, 0.5, "1"), atomOf(1, 0.5, "2"),
                                   atomOf(1, 0.5, "4")};
    const int keys2[4] = {3, 1, 2, 1};
    // Keys 3, 1, 2, 1 must come out as 1, 1, 2, 3; the order of the two equal ones is not checked
    // here.
    for (int i = 0; i < 4; ++i)
        three[i].typeIndex = keys2[i];
    sortAtomsByType(three.data(), 4);
    EXPECT_EQ(three[0].typeIndex, 1);
    EXPECT_EQ(three[1].typeIndex, 1);
    EXPECT_EQ(three[2].typeIndex, 2);
    EXPECT_EQ(three[3].typeIndex, 3);
    sortAtomsByType(three.data(), 1); // a single record stays
    EXPECT_EQ(three[0].typeIndex, 1);
}

TEST(StructureFileRecord, SuffixRulesAndFormatBySuffix)
{
    struct Case {
        const char* path;
        const char* suffix;
        const char* expected;
    };
    // A known suffix is replaced, one that already matches in any case is left as typed, and
    // otherwise the new one is appended. Only the file name counts: the dot in "dir.v2/model"
    // belongs to the folder.
    const Case cases[] = {
        {"model.xyz", "at", "model.at"},     {"model", "at", "model.at"},
        {"MODEL.AT", "at", "MODEL.AT"},      {"dir.v2/model", "at", "dir.v2/model.at"},
        {"model.txt", "xyz", "model.xyz"},   {"model.XYZ", "xyz", "model.XYZ"},
        {"model.at", "cif", "model.cif"},    {"model", "cif", "model.cif"},
        {"model.CIF", "cif", "model.CIF"},   {"a.b.xyz", "at", "a.b.at"},
        // A tail that is no known suffix is part of the name.
        {"Na0.8CoO2", "cif", "Na0.8CoO2.cif"}, {"Na0.8CoO2.at", "cif", "Na0.8CoO2.cif"},
        {"a.b.c", "at", "a.b.c.at"},
    };
    for (const Case& c : cases) {
        QString path = QString::fromUtf8(c.path);
        // Edits the path in place, hence the local QString.
        forceFileSuffix(path, QString::fromLatin1(c.suffix));
        EXPECT_EQ(path.toStdString(), c.expected) << c.path;
    }
    // The whole suffix decides: one that merely holds "at" names no
    // structure file.
    EXPECT_EQ(structureFileFormatOfPath("x/Si.at"), kStructureFileNative);
    EXPECT_EQ(structureFileFormatOfPath("water.XYZ"), kStructureFileXyz);
    EXPECT_EQ(structureFileFormatOfPath("quartz.cif"), kStructureFileCif);
    EXPECT_EQ(structureFileFormatOfPath("quartz.mcif"), kStructureFileCif);
    EXPECT_EQ(structureFileFormatOfPath("model.ems"), kStructureFileEms);
    // -1 is the answer for a path that names no structure file, so callers must test for it before
    // using the result as a format.
    for (const char* other : {"notes.txt", "m.mat", "m.data", "run.bat", "m.at2", "m.xyzw"})
        EXPECT_EQ(structureFileFormatOfPath(other), -1) << other;
    // ".dat" by what the file holds: text is a structure file, data are not.
    QTemporaryDir dir;
    // The file closes when the lambda returns, so its bytes are on disk before the returned path
    // is examined.
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    // Two files with the same suffix get different answers, so for ".dat" the file has to exist
    // and be opened; the name alone is not enough.
    EXPECT_EQ(structureFileFormatOfPath(write("old.dat", "Si\n227\n5.43 5.43 5.43 90 90 90\n")), kStructureFileNative);
    EXPECT_EQ(structureFileFormatOfPath(write("frame.dat", QByteArray("\x10\x42\x8f\x3f\x01\x40", 6))), -1);
}

TEST(StructureFileRecord, FilesThatCannotBeReadGiveAMessage)
{
    QTemporaryDir dir;
    // A record comes back even when the file is missing, with ok false, and the caller owns it.
    std::unique_ptr<StructureFileRecord> missing(readStructureFile(dir.filePath("none.at"), kStructureFileNative));
    EXPECT_FALSE(missing->ok);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("none.at"));

    // Oversized files are refused before they are read.
    const QString big = dir.filePath("big.at");
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QByteArray bytes;
    // Drops the message about the missing file, so that the count of 1 below belongs to the size
    // limit alone.
    scriptedUi().clear();
    EXPECT_FALSE(readWholeFile(big, bytes, 1024));
    EXPECT_TRUE(bytes.isEmpty());
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("too large"));
    // The limit is inclusive: 4096 bytes pass a limit of 4096, while 1024 refused them and left
    // the buffer empty.
    EXPECT_TRUE(readWholeFile(big, bytes, 4096));
    EXPECT_EQ(bytes.size(), 4096);
}

TEST(StructureFileRecord, UnwritableTargetReportsFailure)
{
    QTemporaryDir dir;
    // The parent folder does not exist, and writing does not create it; the call returns false and
    // gives one message.
    const QString path = dir.filePath("no_such_folder/model.at");
    EXPECT_FALSE(writeStructureFile(path, "text\n"));
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    // Only the start is fixed; whatever follows the line break is left open.
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unable to save the file " + path + "\n"));
}
