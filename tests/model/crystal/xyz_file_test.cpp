#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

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
        {"", "Error reading number of atoms"},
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
         "Error reading atom coordinates for atom # 1: the line \"O 0 0\" has fewer than the four values label, x, "
         "y and z"},
        {"2\nc\nO 0 0 0\nH 1 inf 1\n",
         "Error reading atom coordinates for atom # 2: the line \"H 1 inf 1\" holds a value that is not a finite "
         "number"},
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

TEST(XyzFile, WritersAndRoundTrip)
{
    TCrystal crystal;
    buildCrystal(crystal, 4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.5, 0.5, 1.0, "1"}, {8, 0.25, 0.25, 0.25}}, 1);
    crystal.setName("cubic test");
    crystal.buildDisplayList();
    ASSERT_EQ(crystal.displayCount, 2);
    const QByteArray text = xyzFileText(crystal, false);
    // The element column holds the element alone, whatever the label.
    EXPECT_EQ(text.toStdString(), "2\ncubic test\nO -1.000000 -1.000000 -1.000000\nCu 0.000000 0.000000 0.000000\n");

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
    EXPECT_EQ(lines[2], "O 1.500000 -2.250000 3.000000");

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
