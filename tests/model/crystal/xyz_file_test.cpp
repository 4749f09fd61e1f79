#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/crystal/element_table.h"
#include "model/crystal/xyz_file.h"
#include "structure_file_test_support.h"

using namespace structure_test;

TEST(XyzFile, WaterWithAndWithoutCommentLineAndAnyLineEnds)
{
    const QByteArray withComment = "2\nwater\nO 0 0 0\nH 0.96 0 0\n";
    const QByteArray withoutComment = "2\nO 0 0 0\nH 0.96 0 0";
    // A comment that reads like an atom line, followed by the two atoms.
    const QByteArray atomLikeComment = "2\nH2O 1.0 2.0 3.0\nO 0 0 0\nH 0.96 0 0\n";
    for (const QByteArray& text : {withComment, withoutComment, atomLikeComment, withLineEnds(withComment, "\r"),
                                   withLineEnds(withComment, "\r\n"), withLineEnds(withoutComment, "\r")}) {
        const auto record = readText(text, kStructureFileXyz);
        ASSERT_TRUE(record->ok) << text.toStdString();
        EXPECT_EQ(record->spaceGroupNumber, 1);
        EXPECT_FLOAT_EQ(record->a, 4.96f);
        EXPECT_FLOAT_EQ(record->b, 4.0f);
        EXPECT_FLOAT_EQ(record->c, 4.0f);
        EXPECT_FLOAT_EQ(record->gamma, 90.0f);
        ASSERT_EQ(record->atomCount, 2);
        EXPECT_EQ(record->atomTypeCount, 2);
        EXPECT_STREQ(record->atoms[0].symbol, "O");
        EXPECT_NEAR(record->atoms[0].x, 2.0 / 4.96, 1e-6);
        EXPECT_NEAR(record->atoms[0].y, 0.5, 1e-9);
        EXPECT_STREQ(record->atoms[1].symbol, "H");
        EXPECT_NEAR(record->atoms[1].x, 2.96 / 4.96, 1e-6);
        EXPECT_NEAR(record->atoms[1].z, 0.5, 1e-9);
        EXPECT_EQ(record->atoms[1].B, 0.5);
        EXPECT_EQ(record->atoms[1].radius, gElementRadii[0]);
    }
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

// A trajectory's later frames, each beginning with its count, are not
// taken for more atoms: the first frame opens.
TEST(XyzFile, FirstFrameOfATrajectoryOpens)
{
    const auto record = readText("2\nframe 1\nO 0 0 0\nH 0.96 0 0\n2\nframe 2\nO 0 0 0\nH 0.97 0 0\n", kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    ASSERT_EQ(record->atomCount, 2);
    EXPECT_FLOAT_EQ(record->a, 4.96f);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST(XyzFile, LabelsTypesAndOrder)
{
    auto record = readText("1\n\nC 3 4 5\n", kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    EXPECT_FLOAT_EQ(record->a, 4.0f);
    EXPECT_NEAR(record->atoms[0].x, 0.5, 1e-9);
    EXPECT_NEAR(record->atoms[0].z, 0.5, 1e-9);

    record = readText("2\niron\nFe1 0 0 0\nFe2 1 1 1\n", kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    EXPECT_EQ(record->atomTypeCount, 1);
    EXPECT_STREQ(record->atoms[0].labelSuffix, "1");
    EXPECT_STREQ(record->atoms[1].labelSuffix, "2");
    EXPECT_STREQ(record->atoms[1].symbol, "Fe");

    record = readText("4\nquartz\nO 0 0 0\nSi 1 0 0\nO 2 0 0\nSi 3 0 0\n", kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    const char* symbols[] = {"O", "O", "Si", "Si"};
    const int types[] = {1, 1, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(record->atoms[i].symbol, symbols[i]);
        EXPECT_EQ(record->atoms[i].typeIndex, types[i]);
    }
}

TEST(XyzFile, DamagedInputGivesAMessage)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "the file is empty"},
        {"  \r\n \n", "Error reading number of atoms"},
        {"2", "Error reading the File. EOF found"},
        {"0\nnothing\n", "The file contains no atoms"},
        {"-3\nc\nO 0 0 0\n", "Error reading number of atoms"},
        // A count that disagrees with the atom lines, or is no number, names
        // the line (blank lines count, whatever ends them).
        {"3\nc\nO 0 0 0\nH 1 0 0\n",
         "The file does not contain sufficient number of atoms: line 1 announces 3 atoms, and the file ends after 2 of "
         "them"},
        {"2000000000\nc\nO 0 0 0\n",
         "The file does not contain sufficient number of atoms: line 1 announces 2000000000 atoms, and the file ends "
         "after 1 of them"},
        {"2\r\nc\r\nO 0 0 0\r\n\r\nH 1 0 0\rH 2 0 0\r\n",
         "The file holds more atoms than the 2 that line 1 announces: line 6, \"H 2 0 0\", is one more"},
        {"\n\r\nthree\nC 0 0 0\nC 1.4 0 0\nC 2.8 0 0\n",
         "Error reading number of atoms: line 3, \"three\", is not a whole number"},
        {"2.5\nc\nO 0 0 0\nH 1 0 0\n", "Error reading number of atoms: line 1, \"2.5\", is not a whole number"},
        // The line that cannot be read is quoted.
        {"2\nc\nO 0 0\nH 1.0 1.0 1.0\n",
         "Error reading atom coordinates for atom # 1: the line \"O 0 0\" has 3 values, fewer than the 4 values "
         "label, x, y and z"},
        {"2\nc\nO 0 0 0\nH 1 inf 1\n",
         "Error reading atom coordinates for atom # 2: the line \"H 1 inf 1\" has the y value \"inf\", which is not a "
         "finite number"},
        {"1\nc\nZn 0\xff 0 0\n",
         "Error reading atom coordinates for atom # 1: the line \"Zn 0\u00ff 0 0\" has the x value \"0\u00ff\", "
         "which is not a number"},
        {"1\nc\nZn 0 0 0.25abc\n",
         "Error reading atom coordinates for atom # 1: the line \"Zn 0 0 0.25abc\" has the z value \"0.25abc\", "
         "which is not a number"},
        {"2\nwater\nO 0.0 0.0 0.0\nH 0.757 2.5e6 -0.12\n",
         "Error reading atom coordinates for atom # 2: the line \"H 0.757 2.5e6 -0.12\" holds a coordinate beyond "
         "1000000 \u00C5"},
        {"1\nc\n7 0 0 0\n", "The atom line \"7 0 0 0\" names no element"},
        {"1\nQq 0 0 0\n", "The atom line \"Qq 0 0 0\" names no element"},
    };
    for (const Case& c : cases) {
        scriptedUi().clear();
        const auto record = readText(c.text, kStructureFileXyz);
        EXPECT_FALSE(record->ok) << c.text;
        ASSERT_EQ(scriptedUi().messages().size(), 1) << c.text;
        EXPECT_EQ(scriptedUi().messages()[0].toStdString(), c.message) << c.text;
    }
    std::mt19937 random(11);
    for (int n = 0; n < 200; ++n) {
        QByteArray text = n % 2 ? QByteArray("3\nc\nO 0 0 0\nSi 1 2 3\nO 4 5 6\n")
                                : QByteArray(static_cast<int>(random() % 500), ' ');
        const int changes = n % 2 ? 1 + static_cast<int>(random() % 4) : text.size();
        for (int k = 0; k < changes && !text.isEmpty(); ++k)
            text[static_cast<int>(random() % text.size())] = static_cast<char>(1 + random() % 255);
        scriptedUi().clear();
        const auto record = readText(text, kStructureFileXyz);
        if (!record->ok) {
            EXPECT_EQ(scriptedUi().messages().size(), 1);
        }
    }
}

// Properties= may put the species (or the atomic numbers, Z) and the
// positions anywhere among columns of any type and width; a list without
// them refuses the file saying which is missing.
TEST(XyzFile, PropertiesColumnsInAnyOrder)
{
    const auto record = readText("2\nProperties=name:S:1:pos:R:3:fixed:L:3:species:S:1:vel:R:2 pbc=\"F F F\"\n"
                                 "a 1.0 2.0 3.0 T F T fe 0.1 0.2\n"
                                 "b 1.5 2.0 3.0 F F F O 0.3 0.4\n",
                                 kStructureFileXyz);
    ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
    ASSERT_EQ(record->atomCount, 2);
    EXPECT_STREQ(record->atoms[0].symbol, "Fe");
    EXPECT_STREQ(record->atoms[1].symbol, "O");
    EXPECT_FLOAT_EQ(record->a, 4.5f);
    EXPECT_NEAR(record->atoms[0].x, 2.0 / 4.5, 1e-6);
    EXPECT_NEAR(record->atoms[1].x, 2.5 / 4.5, 1e-6);

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1\nProperties=id:I:1:pos:R:3\n1 0 0 0\n",
         "The comment line gives Properties=id:I:1:pos:R:3, which names no species column (species:S:1, or Z:I:1 "
         "for atomic numbers)"},
        {"1\nLattice=\"5 0 0 0 6 0 0 0 7\" Properties=species:S:1:vel:R:3\nFe 0 0 0\n",
         "The comment line gives Properties=species:S:1:vel:R:3, which names no pos column (pos:R:3)"},
        {"1\nProperties=id:I:1:mass:R:1\n1 55.8\n",
         "The comment line gives Properties=id:I:1:mass:R:1, which names neither a species column (species:S:1, or "
         "Z:I:1 for atomic numbers) nor a pos column (pos:R:3)"},
        {"1\nProperties=species:S:1:pos:X:3\nFe 0 0 0\n",
         "The comment line gives Properties=species:S:1:pos:X:3, which gives pos the type \"X\", which is none of S, "
         "R, I and L"},
        {"1\nProperties=species:S:1:pos:R\nFe 0 0 0\n",
         "The comment line gives Properties=species:S:1:pos:R, which is not a list of name:type:columns triples"},
        {"1\nProperties=Z:I:1:pos:R:3\n94 0 0 0\n",
         "The atom line \"94 0 0 0\" gives the atomic number 94, and Quarvex holds the elements 1 to 92 (hydrogen to "
         "uranium)"},
        {"1\nProperties=Z:I:1:pos:R:3\n26.5 0 0 0\n",
         "Error reading atom coordinates for atom # 1: the line \"26.5 0 0 0\" does not hold the 4 values of the "
         "comment line's Properties=, with a number in each pos column and a whole number in the Z column"},
        {"1\nProperties=species:S:1:pos:R:3:Z:I:1\nO 0 0 0 26\n",
         "The atom line \"O 0 0 0 26\" gives the species O and the atomic number 26, which name different elements"},
    };
    for (const Case& c : cases) {
        scriptedUi().clear();
        EXPECT_FALSE(readText(c.text, kStructureFileXyz)->ok) << c.text;
        ASSERT_EQ(scriptedUi().messages().size(), 1) << c.text;
        EXPECT_EQ(scriptedUi().messages()[0].toStdString(), c.message) << c.text;
    }
}

// Every element of the table reads as itself, by symbol and by atomic
// number; the symbols beyond it (neptunium to oganesson) are refused, never
// shortened to a lighter element.
TEST(XyzFile, EverySymbolGivesItsOwnElementOrARefusal)
{
    for (int z = 1; z <= kElementCount; ++z) {
        const QByteArray symbol = gElementSymbols[z - 1];
        for (const QByteArray& text : {"1\nc\n" + symbol + "1 0 0 0\n",
                                       "1\nProperties=Z:I:1:pos:R:3\n" + QByteArray::number(z) + " 0 0 0\n"}) {
            const auto record = readText(text, kStructureFileXyz);
            ASSERT_TRUE(record->ok) << text.toStdString();
            EXPECT_EQ(record->atoms[0].atomicNumber, z) << text.toStdString();
        }
    }
    const char* beyond[] = {"Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
                            "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};
    for (int k = 0; k < 26; ++k) {
        const QByteArray line = QByteArray(beyond[k]) + "1 0 0 0";
        scriptedUi().clear();
        EXPECT_FALSE(readText("1\nc\n" + line + "\n", kStructureFileXyz)->ok) << beyond[k];
        EXPECT_EQ(scriptedUi().messages().join('|').toStdString(),
                  QStringLiteral("The atom line \"%1\" names the element %2 (Z = %3); Quarvex holds the elements up "
                                 "to uranium (Z = 92)")
                      .arg(QString::fromLatin1(line), QString::fromLatin1(beyond[k]))
                      .arg(93 + k)
                      .toStdString());
        scriptedUi().clear();
        EXPECT_FALSE(readText("1\nProperties=Z:I:1:pos:R:3\n" + QByteArray::number(93 + k) + " 0 0 0\n",
                              kStructureFileXyz)
                         ->ok);
        EXPECT_TRUE(scriptedUi().messages().join('|').contains(
            QStringLiteral("gives the atomic number %1, and Quarvex holds the elements 1 to 92").arg(93 + k)));
    }
}

// The largest count a count line can give overflows nothing and is told
// against the atom lines after the comment line; a comment line too long
// to read is told as such; and no message quotes more than a short part of
// a line, however long the line.
TEST(XyzFile, HostileCountsAndLongLinesAreToldShortly)
{
    struct Case {
        QByteArray text;
        QString message;
    };
    const QByteArray feo = "Lattice=\"5.0 0.0 0.0 0.0 6.0 0.0 0.0 0.0 7.0\" Properties=species:S:1:pos:R:3 pbc=\"T T T\"";
    const QByteArray longComment = feo + " info=\"" + QByteArray(70000 - feo.size() - 8, 'x') + "\"";
    ASSERT_EQ(longComment.size(), 70000);
    const std::vector<Case> exact = {
        {"2147483647\n" + feo + "\nFe 1.0 1.5 2.1\n",
         "The file does not contain sufficient number of atoms: line 1 announces 2147483647 atoms, and the file ends "
         "after 1 of them"},
        {"2147483647\nH2O 1.0 2.0 3.0\nO 0 0 0\n",
         "The file does not contain sufficient number of atoms: line 1 announces 2147483647 atoms, and the file ends "
         "after 1 of them"},
        {"2\n" + longComment + "\nFe 1.0 1.5 2.1\nO 3.5 4.5 5.6\n",
         "Line 2, the comment line, is 70000 characters long, and Quarvex reads comment lines of up to 65536 "
         "characters"},
    };
    for (const Case& c : exact) {
        scriptedUi().clear();
        EXPECT_FALSE(readText(c.text, kStructureFileXyz)->ok);
        EXPECT_EQ(scriptedUi().messages().join('|'), c.message);
    }

    // Each message that quotes a line, given a long one: longer than a line
    // is read (many), or long within what is read (some, letters).
    const QByteArray many(5000, '7'), some(3000, '7'), letters(3000, 'x');
    const QByteArray properties = "Properties=species:S:1:pos:R:3";
    const std::vector<Case> quoting = {
        {many + "x\nc\nO 0 0 0\n", "is not a whole number"},
        {"1\nLattice=\"" + many + "\"\nO 0 0 0\n", "which is not the nine numbers"},
        {"1\nProperties=" + many + ":R:1\nO 0 0 0\n", "which names neither a species column"},
        {"1\nProperties=" + many + ":R:0\nO 0 0 0\n", "the number of columns \"0\": Quarvex reads 1 to 1000"},
        {"1\nProperties=id:" + many + ":1\nO 0 0 0\n", "which is none of S, R, I and L"},
        {"1\nc\nO " + many + "\n", "fewer than the 4 values label, x, y and z"},
        {"1\n" + properties + "\nO 0 0 " + letters + "\n", "does not hold the 4 values"},
        {"1\nProperties=tag:S:1:species:S:1:pos:R:3\n" + many + " O 0 0 0\n", "is longer than the 4095 characters"},
        {"1\n" + properties + "\n" + some + "Qq 0 0 0\n", "names no element"},
        {"1\nc\nO inf 0 0 " + many + "\n", "has the x value \"inf\", which is not a finite number"},
        {"1\nc\nO 1e7 0 0 " + many + "\n", "beyond 1000000"},
        {"1\nProperties=Z:I:1:pos:R:3:tag:S:1\n0 0 0 0 " + many + "\n", "gives the atomic number 0"},
        {"1\n" + properties + ":Z:I:1\nO 0 0 0 26 " + many + "\n", "which name different elements"},
        {"1\nc\nO 0 0 0\nO 0 0 0 " + many + "\n", "is one more"},
    };
    for (const Case& c : quoting) {
        scriptedUi().clear();
        EXPECT_FALSE(readText(c.text, kStructureFileXyz)->ok) << c.message.toStdString();
        const QString message = scriptedUi().messages().join('|');
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        EXPECT_LT(message.size(), 300) << message.toStdString();
    }
}

TEST(XyzFile, WritersAndRoundTrip)
{
    TCrystal crystal;
    buildCrystal(crystal, 4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.5, 0.5, 1.0, "1"}, {8, 0.25, 0.25, 0.25}}, 1);
    crystal.setName("cubic test");
    crystal.buildDisplayList();
    ASSERT_EQ(crystal.displayCount, 2);
    const QByteArray text = xyzFileText(crystal, false);
    // The element column holds the element alone, whatever the label.
    EXPECT_EQ(text.toStdString(), "2\ncubic test\nO -1.0 -1.0 -1.0\nCu 0.0 0.0 0.0\n");

    // Read back: the box around the written atoms with 2 angstroms to spare.
    const auto record = readText(text, kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    EXPECT_FLOAT_EQ(record->a, 5.0f);
    ASSERT_EQ(record->atomCount, 2);
    EXPECT_STREQ(record->atoms[0].symbol, "O");
    EXPECT_NEAR(record->atoms[0].x, 0.4, 1e-6);
    EXPECT_STREQ(record->atoms[1].symbol, "Cu");
    EXPECT_NEAR(record->atoms[1].y, 0.6, 1e-6);

    // View coordinates as the display records hold them.
    crystal.displayAtoms[0].viewX = 1.5;
    crystal.displayAtoms[0].viewY = -2.25;
    crystal.displayAtoms[0].viewZ = 3;
    const std::vector<std::string> lines = splitLines(xyzFileText(crystal, true));
    EXPECT_EQ(lines[2], "O 1.5 -2.25 3.0");

    // Files: suffix forced; an unwritable target reports failure.
    QTemporaryDir dir;
    QString path = dir.filePath("model.txt");
    ASSERT_TRUE(saveAsXYZFile(crystal, path));
    EXPECT_EQ(path, dir.filePath("model.xyz"));
    QString upper = dir.filePath("model.XYZ");
    ASSERT_TRUE(saveViewAsXYZFile(crystal, upper));
    EXPECT_EQ(upper, dir.filePath("model.XYZ"));
    QString bad = dir.filePath("missing/model");
    EXPECT_FALSE(saveAsXYZFile(crystal, bad));
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unable to save the file " + dir.filePath("missing/model.xyz") +
                                                      "\n"));
}

// The crystal's name goes on the comment line; a name that reads like the
// cell or the columns of an extended file (a CIF block "data_Lattice=5")
// must stay a comment, for this reader and for ASE, which split the line
// alike: the characters they give a meaning are escaped.
TEST(XyzFile, NameOnTheCommentLineStaysAComment)
{
    struct Case {
        const char* name;
        const char* comment;
    };
    const Case cases[] = {
        {"Lattice=5", "Lattice\\=5"},
        {"Properties=x", "Properties\\=x"},
        {"Properties=species:S:1:pos:R:3 Lattice=\"1 0 0 0 1 0 0 0 1\"",
         "Properties\\=species:S:1:pos:R:3 Lattice\\=\\\"1 0 0 0 1 0 0 0 1\\\""},
        {"it's [Fe{2}] \\ x", "it\\'s \\[Fe\\{2}] \\\\ x"},
        {"two\nlines\r", "two lines "},
        {"cubic test", "cubic test"},
    };
    TCrystal crystal;
    buildCrystal(crystal, 4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.5}, {8, 0.25, 0.25, 0.25}}, 1);
    crystal.buildDisplayList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptedUi().clear();
        crystal.setName(QString::fromLatin1(c.name));
        const QByteArray text = xyzFileText(crystal, false);
        const std::vector<std::string> lines = splitLines(text);
        ASSERT_EQ(lines.size(), 5u); // and the empty rest after the last line end
        EXPECT_EQ(lines[1], c.comment);
        const auto record = readText(text, kStructureFileXyz);
        EXPECT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
        EXPECT_EQ(record->atomCount, 2);
        EXPECT_FLOAT_EQ(record->a, 5.0f); // the atoms' box, no cell from the comment
    }
}

TEST(XyzFile, HexagonalCellKeepsDistances)
{
    TCrystal crystal;
    buildCrystal(crystal, 3, 3, 5, 90, 90, 120, {{30, 1.0 / 3, 2.0 / 3, 0.25}, {8, 0.8, 0.1, 0.6}}, 1);
    crystal.buildDisplayList();
    const auto record = readText(xyzFileText(crystal, false), kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    ASSERT_EQ(record->atomCount, 2);
    const Vector3 p = crystal.fractionalToCartesian(Vector3(1.0 / 3 - 0.8, 2.0 / 3 - 0.1, 0.25 - 0.6));
    const double expected = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const double dx = (record->atoms[0].x - record->atoms[1].x) * record->a;
    const double dy = (record->atoms[0].y - record->atoms[1].y) * record->b;
    const double dz = (record->atoms[0].z - record->atoms[1].z) * record->c;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), expected, 1e-5);
}

// The written positions are the crystal's own, in double precision: an atom
// a hair above a cell face stays there and is written once (the drawing
// puts it on the face and draws it on the opposite face too), an atom on a
// face is written on both, and no coordinate loses digits to the text.
TEST(XyzFile, ShownAtomsAreWrittenAtTheirExactPositions)
{
    TCrystal crystal;
    const double hair = 6e-8; // 6e-6 A in a 100 A cell
    buildCrystal(crystal, 100, 100, 100, 90, 90, 90,
                 {{26, 0.5, 0.5, hair}, {29, 1.0 / 3, 2.0 / 3, 0.123456789}, {8, 0.25, 0.75, 0.0}}, 1);
    crystal.buildDisplayList();
    ASSERT_EQ(crystal.displayCount, 5); // Fe and O drawn on both faces
    const std::vector<std::string> lines = splitLines(xyzFileText(crystal, false));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "4");
    std::map<std::string, std::vector<Vector3>> written;
    for (size_t i = 2; i < lines.size(); ++i) {
        char symbol[8];
        char x[64], y[64], z[64];
        if (std::sscanf(lines[i].c_str(), "%7s %63s %63s %63s", symbol, x, y, z) == 4)
            written[symbol].push_back(Vector3(std::strtod(x, nullptr), std::strtod(y, nullptr), std::strtod(z, nullptr)));
    }
    const auto expected = [&](double fx, double fy, double fz) {
        return crystal.fractionalToCartesian(Vector3(fx - 0.5, fy - 0.5, fz - 0.5));
    };
    // Within 1e-9 A: the unit cell's atoms carry the last bits of their
    // placement into the cell, the drawing 1e-6 A and more.
    const auto same = [](const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
    };
    ASSERT_EQ(written["Fe"].size(), 1u);
    EXPECT_TRUE(same(written["Fe"][0], expected(0.5, 0.5, hair)));
    ASSERT_EQ(written["Cu"].size(), 1u);
    EXPECT_TRUE(same(written["Cu"][0], expected(1.0 / 3, 2.0 / 3, 0.123456789)));
    ASSERT_EQ(written["O"].size(), 2u);
    EXPECT_TRUE(same(written["O"][0], expected(0.25, 0.75, 0.0)) || same(written["O"][1], expected(0.25, 0.75, 0.0)));
    EXPECT_TRUE(same(written["O"][0], expected(0.25, 0.75, 1.0)) || same(written["O"][1], expected(0.25, 0.75, 1.0)));

    // The view's coordinates take the same positions.
    const std::vector<std::string> view = splitLines(xyzFileText(crystal, true));
    EXPECT_EQ(view[0], "4");
}
