/*
 * Exercises the native structure file in both directions: texts go through readText into a
 * StructureFileRecord, and crystals go through vantrelFileText into text, which several tests read
 * back and compare. Refused input is judged by the record's ok flag and by the messages gathered
 * in scriptedUi(), so cases that count messages clear that list before reading. The other shared
 * state is gStructureFileMicroscope, from which the writer takes microscope values; the fixture
 * resets it around each test. The tests start from kFullFile, changed by text replacement, from
 * the short file of smallFile, or from crystals made with buildCrystal.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/annotations/line_connect.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/crystal/microscope.h"
#include "model/crystal/vantrel_structure_file.h"
#include "structure_file_test_support.h"

using namespace structure_test;

namespace {

// A file with every block filled and values the writer reproduces exactly.
const char* const kFullFile = "Test title\n"
                              "225\n"
                              "3.61 3.61 3.61 90 90 90\n"
                              "2.5\n"
                              "1 1 0\n"
                              "3 4 1 2 3\n"
                              "2 1\n"
                              "1 Cu1 0 0 0 0.3 1\n"
                              "1 Cu2 0.5 0.5 0\n"
                              "JEM2010 1.2 25 0.5 1.25 2.5 3.75 4 5.25 6.5 7.75 8 0.125 0.0123 3 2.5 0.0456 7 0.5 1.5 2.5 "
                              "3.5 4.5 9\n"
                              "200\n"
                              "0.25 0.75\n"
                              "50,100,10\n"
                              "YES\n"
                              "2\n"
                              "1 0 0\n"
                              "0 1 -1\n"
                              "-500,-400,20\n"
                              "1.5 0.25\n"
                              "0 0 0.1 0.2\n"
                              "x,y,z\n"
                              "-x,-y, z\n"
                              "-y,x,z\n"
                              "15\n"
                              "10 20 30\n"
                              "2 0.5 1\n"
                              "1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 5 6 7\n"
                              "12\n";

// A file with the given group, zone and atom lines and minimal other blocks.
QByteArray smallFile(const char* group, const char* zone, const std::vector<const char*>& atomLines,
                     int count = -1)
{
    QByteArray text = "T\n";
    text += group;
    text += "\n4 4 4 90 90 90\n2\n";
    text += zone;
    text += "\n1 1\n";
    // A negative count stands for the number of atom lines, while zero or more is written as given
    // and may disagree with them. The number of types stays 1 even where the lines use types 1 and
    // 2; the reader accepts that, as the O and Mg cases of AtomLines show.
    text += QByteArray::number(count < 0 ? static_cast<int>(atomLines.size()) : count) + " 1\n";
    for (const char* line : atomLines)
        text += QByteArray(line) + "\n";
    // The single operator x,y,z at the end has to agree with the first number of the "1 1" line
    // above. After NO the defocus follows at once, with no index count, and the optional
    // simulation lines are left out, so the record keeps its defaults for them.
    text += "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n1.5 0\n0 0 0 0\nx,y,z\n";
    return text;
}

// The count is asserted, not just expected, because the loop indexes both atom arrays up to it. A
// fatal failure here leaves this helper alone; the calling test runs on.
void expectSameAtoms(const StructureFileRecord& x, const StructureFileRecord& y)
{
    ASSERT_EQ(x.atomCount, y.atomCount);
    for (int i = 0; i < x.atomCount; ++i) {
        const AtomSite& p = x.atoms[i];
        const AtomSite& q = y.atoms[i];
        // EXPECT_EQ compares the symbol pointers, not their letters: it holds when both atoms
        // point at the same string, as two entries taken from gElementSymbols do.
        EXPECT_EQ(p.symbol, q.symbol) << i;
        EXPECT_STREQ(p.labelSuffix, q.labelSuffix) << i;
        EXPECT_EQ(p.typeIndex, q.typeIndex) << i;
        EXPECT_NEAR(p.x, q.x, 1e-6) << i;
        EXPECT_NEAR(p.y, q.y, 1e-6) << i;
        EXPECT_NEAR(p.z, q.z, 1e-6) << i;
        EXPECT_NEAR(p.B, q.B, 1e-6) << i;
        EXPECT_NEAR(p.occupancy, q.occupancy, 1e-6) << i;
        EXPECT_NEAR(p.radius, q.radius, 1e-5) << i;
        // Colour parts run from 0 to 65535 in the record but from 0 to 1 in the file. Six decimals
        // leave an error of at most 0.0000005 * 65535, about 0.03, well inside the tolerance of 1.
        EXPECT_NEAR(p.color.red, q.color.red, 1.0) << i;
        EXPECT_NEAR(p.color.blue, q.color.blue, 1.0) << i;
    }
}

// Every field but the atoms and the connectors.
void expectSameValues(const StructureFileRecord& x, const StructureFileRecord& y)
{
    // Compares the two records field by field with non-fatal checks, so that one run shows the
    // differing fields together. Tolerances are used where a value passes through decimals or a
    // change of unit; counts, flags and texts have to agree exactly.
    EXPECT_EQ(x.ok, y.ok);
    EXPECT_STREQ(x.title, y.title);
    EXPECT_EQ(x.spaceGroupNumber, y.spaceGroupNumber);
    EXPECT_EQ(x.hexagonalAxes, y.hexagonalAxes);
    EXPECT_EQ(x.useAlternateSetting, y.useAlternateSetting);
    // The index printed on a failure follows this order: 0 to 2 are the lengths, 3 to 5 the
    // angles, 6 is gMax. Both arrays must keep the same order.
    const float cellX[] = {x.a, x.b, x.c, x.alpha, x.beta, x.gamma, x.gMax};
    const float cellY[] = {y.a, y.b, y.c, y.alpha, y.beta, y.gamma, y.gMax};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(cellX[i], cellY[i], 1e-5) << "cell " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(x.zoneIndices[i], y.zoneIndices[i]) << "zone " << i;
    EXPECT_EQ(x.symmetryOperatorCount, y.symmetryOperatorCount);
    for (int i = 0; i < x.symmetryOperatorCount; ++i)
        EXPECT_STREQ(x.symmetryOperatorText[i], y.symmetryOperatorText[i]);
    EXPECT_EQ(x.sliceCount, y.sliceCount);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(x.extraCounts[i], y.extraCounts[i]);
    EXPECT_EQ(x.atomTypeCount, y.atomTypeCount);
    EXPECT_STREQ(x.microscopeName, y.microscopeName);
    // Scalars from different lines of the file are gathered here, so the printed number is a place
    // in this list and not in the microscope line: 0 is the voltage, 8 and 9 the Laue circle
    // centre, 10 the trailing value.
    const float mx[] = {x.voltage, x.sphericalAberration, x.microscopeValue16, x.microscopeValue4,
                        x.microscopeValue3, x.microscopeValue13, x.microscopeValue14, x.microscopeValue17,
                        x.laueCircleCentre[0], x.laueCircleCentre[1], x.trailingValue};
    const float my[] = {y.voltage, y.sphericalAberration, y.microscopeValue16, y.microscopeValue4,
                        y.microscopeValue3, y.microscopeValue13, y.microscopeValue14, y.microscopeValue17,
                        y.laueCircleCentre[0], y.laueCircleCentre[1], y.trailingValue};
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(mx[i], my[i]) << "microscope " << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(x.microscopeValues[i], y.microscopeValues[i]) << "value " << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(x.microscopeValues19to23[i], y.microscopeValues19to23[i]);
    EXPECT_EQ(x.microscopeValue15, y.microscopeValue15);
    EXPECT_EQ(x.microscopeValue18, y.microscopeValue18);
    EXPECT_EQ(x.microscopeValue24, y.microscopeValue24);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(x.thickness[i], y.thickness[i]);
        EXPECT_FLOAT_EQ(x.defocus[i], y.defocus[i]);
        EXPECT_FLOAT_EQ(x.simulationRange[i], y.simulationRange[i]);
        EXPECT_FLOAT_EQ(x.boxLengths[i], y.boxLengths[i]);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(x.objectiveAperture[i], y.objectiveAperture[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(x.laueCentreAndOpticAxis[i], y.laueCentreAndOpticAxis[i]);
    EXPECT_EQ(x.pendellosungFlag, y.pendellosungFlag);
    // Fatal on purpose: the loops below use this count as the bound for both index arrays, and a
    // shorter one would be read past its end.
    ASSERT_EQ(x.pendellosungIndexCount, y.pendellosungIndexCount);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < x.pendellosungIndexCount; ++i)
            EXPECT_EQ(x.pendellosungIndices[k][i], y.pendellosungIndices[k][i]);
    EXPECT_EQ(x.simulationOptions, y.simulationOptions);
    EXPECT_EQ(x.simulationMode, y.simulationMode);
    EXPECT_EQ(x.simulationFlag, y.simulationFlag);
    EXPECT_EQ(x.simulationMatrixFlag, y.simulationMatrixFlag);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(x.simulationMatrix[r][col], y.simulationMatrix[r][col], 1e-6);
}

// Keeps the tests independent of their order. A microscope left in the global by one test would
// otherwise turn up in the text another test writes, as CrystalsRoundTrip relies on when it sets
// one.
class VantrelFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadCovalentRadii();
        gStructureFileMicroscope = TMicroscope();
    }
    void TearDown() override
    {
        // Reset after the test as well, so that tests outside this fixture in the same program do
        // not inherit a microscope set here, even when a test ends early on a fatal failure:
        // TearDown still runs then.
        gStructureFileMicroscope = TMicroscope();
    }
};

} // namespace

// Pins the written text of a default-constructed crystal, number formats included. The cell and
// the atom's position, B and occupancy appear in their shortest form with at least one decimal
// (4.0, 0.5), while colour and radius keep six places. The atom's B of 0.5 is a default and not a
// given value, which the line records as dw=none; without that mark a reader would take it as
// given.
TEST_F(VantrelFile, DefaultCrystalIsWrittenLineByLine)
{
    TCrystal crystal;
    const std::vector<std::string> expected = {
        "Vantrel Structure File",
        "1",
        // Cell and positions with the digits that read back as the values.
        "4.0 4.0 4.0 90.0 90.0 90.0",
        "2.0",
        "0 0 1",
        "1 1 0",
        "1 1",
        "1 Cu 0.0 0.0 0.0 0.5 1.0 0.133900 0.280220 0.866060 1.620000 dw=none",
        "CM300 0.6000 20.00 0.1500 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.001000 0 0.00 0.001000",
        "300.000000",
        "0.0 0.0",
        "100.00",
        "NO",
        "-600.000000",
        "1.500000 0.000000",
        " 0.000000 0.000000 0.000000 0.000000",
        "x,y,z",
        "1",
        "0.000000 0.000000 0.000000",
        "1",
        "0 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0 4.000000 4.000000 "
        "4.000000",
        "8.000000",
        "",
    };
    // splitLines cuts at line feeds, so a text ending in one yields an empty last piece. The empty
    // string closing the expected list therefore checks that the last line is terminated.
    const std::vector<std::string> written = splitLines(vantrelFileText(crystal));
    // Has to be fatal, as the loop below indexes the written lines by the expected count.
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
}

TEST_F(VantrelFile, GroupAndZoneLines)
{
    // For a refused case only ok and message are looked at, so number, flags and indices are mere
    // fillers there. For an accepted one message stays null.
    struct Case {
        const char* group;
        const char* zone;
        bool ok;
        int number;
        bool hexagonal;
        bool alternate;
        double zoneIndices[4];
        const char* message;
    };
    // "-h" after the number selects hexagonal axes and makes four zone indices necessary: "1 0 -1
    // 0" reads, "1 0 0" is refused. "-2" selects the alternate setting, but behind "-h" it leaves
    // the flag false. Group 0 reads as 1, and a zone axis 0 0 0 becomes 0 0 1, keeping a fourth
    // index such as 2. With three indices the fourth entry is 0.
    const Case cases[] = {
        {"225", "0 1 1", true, 225, false, false, {0, 1, 1, 0}, nullptr},
        {"194-h", "1 0 -1 0", true, 194, true, false, {1, 0, -1, 0}, nullptr},
        {"227-2", "0 0 1", true, 227, false, true, {0, 0, 1, 0}, nullptr},
        {"0", "0 0 0", true, 1, false, false, {0, 0, 1, 0}, nullptr},
        {"231", "0 0 1", false, 0, false, false, {}, "Error interpreting the spacegroup number"},
        {"194-h-2", "0 0 0 2", true, 194, true, false, {0, 0, 1, 2}, nullptr},
        {"194-h", "1 0 0", false, 0, false, false, {}, "Error reading the zone axis"},
        {"12", "1 1", false, 0, false, false, {}, "Error reading the zone axis"},
    };
    for (const Case& c : cases) {
        // Messages pile up across reads, so the counts below hold only if the list is emptied
        // before each case.
        scriptedUi().clear();
        const auto record = readText(smallFile(c.group, c.zone, {"1 Cu 0 0 0"}), kStructureFileNative);
        EXPECT_EQ(record->ok, c.ok) << c.group << " / " << c.zone;
        if (!c.ok) {
            ASSERT_EQ(scriptedUi().messages().size(), 1) << c.group;
            // Section 0 of the message is its first line. Further lines may quote the offending
            // line of the file; those are checked by ALineThatHoldsNoSuchValuesIsQuoted.
            EXPECT_EQ(scriptedUi().messages()[0].section('\n', 0, 0).toStdString(), c.message);
            continue;
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << c.group;
        EXPECT_EQ(record->spaceGroupNumber, c.number) << c.group;
        EXPECT_EQ(record->hexagonalAxes, c.hexagonal) << c.group;
        EXPECT_EQ(record->useAlternateSetting, c.alternate) << c.group;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(record->zoneIndices[i], c.zoneIndices[i]) << c.group << " zone " << i;
    }
}

TEST_F(VantrelFile, AtomLines)
{
    // B and occupancy carry over from the line before.
    auto record = readText(smallFile("1", "0 0 1", {"1 Cu1 0 0 0 0.3 1", "1 Cu2 0.5 0.5 0"}), kStructureFileNative);
    // "Cu1" is split into the symbol Cu and the suffix 1. The second line stops after z, so its B
    // of 0.3 and occupancy of 1 come from the first, and so does the mark that B was given.
    ASSERT_TRUE(record->ok);
    ASSERT_EQ(record->atomCount, 2);
    EXPECT_STREQ(record->atoms[1].symbol, "Cu");
    EXPECT_STREQ(record->atoms[0].labelSuffix, "1");
    EXPECT_STREQ(record->atoms[1].labelSuffix, "2");
    EXPECT_EQ(record->atoms[1].B, 0.3);
    EXPECT_TRUE(record->atoms[1].displacementGiven);
    EXPECT_EQ(record->atoms[1].occupancy, 1.0);
    // Until a line gives B, the atoms keep the default, not a given one.
    record = readText(smallFile("1", "0 0 1", {"1 Cu1 0 0 0", "1 Cu2 0.5 0.5 0 0.3"}), kStructureFileNative);
    ASSERT_TRUE(record->ok);
    EXPECT_FALSE(record->atoms[0].displacementGiven);
    EXPECT_TRUE(record->atoms[1].displacementGiven);

    // A negative occupancy drops the atom; of two equal atoms at z = 0 the
    // first stays.
    record = readText(smallFile("1", "0 0 1",
                                {"1 Cu 0 0 0 0.5 -1", "2 O 0.5 0.5 0.5 0.5 1", "1 Cu 0.5 0.5 0", "1 Cu 0.5 0.5 0"}),
                      kStructureFileNative);
    // Four lines leave two atoms: the Cu of occupancy -1 goes, and so does the second of the equal
    // pair at z = 0. The pair gives no occupancy and takes 1 from the O line. O comes first
    // because it is the earliest line kept.
    ASSERT_TRUE(record->ok);
    ASSERT_EQ(record->atomCount, 2);
    EXPECT_STREQ(record->atoms[0].symbol, "O");
    EXPECT_STREQ(record->atoms[1].symbol, "Cu");

    // Partial sites sharing one place on the base face (a mixed Fe/Mg site)
    // are all kept, as at z = 1/2; a copy that would overfill the place is not.
    record = readText(smallFile("1", "0 0 1",
                                {"1 Fe2 0.2 0.3 0 0.6 0.049", "1 Fe3 0.2 0.3 0 0.6 0.021", "2 Mg 0.2 0.3 0 0.6 0.93",
                                 "1 Fe4 0.2 0.3 0.5 0.6 0.049", "1 Fe5 0.2 0.3 0.5 0.6 0.021",
                                 "1 Fe2 0.2 0.3 0 0.6 0.049"}),
                      kStructureFileNative);
    // At z = 0 the three different sites add up to 0.049 + 0.021 + 0.93 = 1, a full place. The
    // sixth line would bring it to 1.049 and is dropped, which leaves five atoms.
    ASSERT_TRUE(record->ok);
    ASSERT_EQ(record->atomCount, 5);
    double iron = 0.0;
    for (int i = 0; i < record->atomCount; ++i)
        if (record->atoms[i].atomicNumber == 26)
            iron += record->atoms[i].occupancy;
    // Iron counts 0.049 + 0.021 at z = 0 and the same again at z = 1/2, together 0.14. A surviving
    // copy of Fe2 would show up here as 0.189.
    EXPECT_NEAR(iron, 0.14, 1e-12);

    // Eight values set the colour and keep the default radius; eleven set both.
    const double defaultRadius = AtomSite().radius;
    record = readText(smallFile("1", "0 0 1", {"1 Cu 0 0 0 0.5 1 1 0 0.5", "1 Cu 0.5 0 0 0.5 1 0 1 0 2.5"}),
                      kStructureFileNative);
    // The first line ends after its three colour parts and the second adds the radius 2.5. Colour
    // parts are scaled by 65535, so 0.5 becomes 32767.5, and a line without a radius must leave
    // the one a new AtomSite has.
    ASSERT_TRUE(record->ok);
    EXPECT_EQ(record->atoms[0].color, (ColorRGB{65535.0f, 0.0f, 32767.5f}));
    EXPECT_EQ(record->atoms[0].radius, defaultRadius);
    EXPECT_EQ(record->atoms[1].color, (ColorRGB{0.0f, 65535.0f, 0.0f}));
    EXPECT_FLOAT_EQ(static_cast<float>(record->atoms[1].radius), 2.5f);

    // Fewer than five values, an unknown element, and non-finite numbers.
    struct Bad {
        std::vector<const char*> lines;
        const char* message;
    };
    // The texts are compared whole, quoted line included. Atoms are numbered from 1 in them, and
    // the byte 0xff comes back as the character U+00FF, so the reader shows the bytes of a line as
    // Latin-1 and does not lose one that is no valid UTF-8.
    const Bad bad[] = {
        {{"1 Cu 0 0 0", "1 Cu 0.5 0.5"},
         "Error reading atom coordinates for atom # 2: the line \"1 Cu 0.5 0.5\" has 4 values, fewer than the 5 "
         "values type, label, x, y and z"},
        {{"1 Xq7 0 0 0"}, "The atom line \"1 Xq7 0 0 0\" names no element"},
        // Each value is judged, and the one that does not read is named.
        {{"1 Zn 0\xff 0 0"},
         "Error reading atom coordinates for atom # 1: the line \"1 Zn 0\u00ff 0 0\" has the x value \"0\u00ff\", "
         "which is not a number"},
        {{"1 Cu nan 0 0"},
         "Error reading atom coordinates for atom # 1: the line \"1 Cu nan 0 0\" has the x value \"nan\", which is "
         "not a finite number"},
        {{"1 Zn 0 0 0 0.5 1", "2 O 0.5 0.5 inf 0.5"},
         "Error reading atom coordinates for atom # 2: the line \"2 O 0.5 0.5 inf 0.5\" has the z value \"inf\", "
         "which is not a finite number"},
        {{"1.5 Zn 0 0 0"},
         "Error reading atom coordinates for atom # 1: the line \"1.5 Zn 0 0 0\" has the type value \"1.5\", which "
         "is not a whole number"},
        {{"1 Zn 0 0 0 0.5 1,0"},
         "Error reading atom coordinates for atom # 1: the line \"1 Zn 0 0 0 0.5 1,0\" has the occupancy value "
         "\"1,0\", which is not a number"},
    };
    // Each damaged text must give exactly one message: the reader stops at the first fault and
    // does not go on to report its consequences.
    for (const Bad& b : bad) {
        scriptedUi().clear();
        record = readText(smallFile("1", "0 0 1", b.lines), kStructureFileNative);
        EXPECT_FALSE(record->ok) << b.message;
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_EQ(scriptedUi().messages()[0].toStdString(), b.message);
    }
}

TEST_F(VantrelFile, LineEndsAndBlankLinesDoNotMatter)
{
    // The text with plain line feeds serves as the yardstick, so this test needs no expected
    // values of its own; those are checked in FullFileValues.
    const QByteArray lf(kFullFile);
    const auto reference = readText(lf, kStructureFileNative);
    ASSERT_TRUE(reference->ok);
    QByteArray spaced = lf;
    // The pattern occurs once, at the line with the atom count. It gets an empty line and one of
    // blanks before it and an empty line after it, so both kinds must be skipped between blocks.
    spaced.replace("\n2 1\n", "\n\n   \n2 1\n\n");
    for (const QByteArray& text : {withLineEnds(lf, "\r"), withLineEnds(lf, "\r\n"), spaced}) {
        const auto record = readText(text, kStructureFileNative);
        ASSERT_TRUE(record->ok);
        expectSameValues(*reference, *record);
        expectSameAtoms(*reference, *record);
    }
    // Nothing clears the list between the reads, so this covers the reference and the three
    // variants together.
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST_F(VantrelFile, FullFileValues)
{
    // The expected numbers below are those typed into kFullFile. Its values differ from one
    // another where a mix-up of neighbours would otherwise go unseen, so keep them distinct when
    // changing that text.
    const auto record = readText(kFullFile, kStructureFileNative);
    ASSERT_TRUE(record->ok);
    EXPECT_STREQ(record->title, "Test title");
    EXPECT_EQ(record->symmetryOperatorCount, 3);
    EXPECT_STREQ(record->symmetryOperatorText[1], "-x,-y,z"); // spaces removed
    EXPECT_FLOAT_EQ(record->sphericalAberration, 1.2f);
    // Values 9, 10 go to entries 7, 8 and values 11, 12 to entries 5, 6.
    const float values[8] = {1.25f, 2.5f, 3.75f, 4.0f, 7.75f, 8.0f, 5.25f, 6.5f};
    // The positions in the microscope line count from 1 with the name as value 1. Value 5 is then
    // 1.25 and value 9 is 5.25, which lands in values[6], the seventh entry, while 7.75, value 11,
    // lands in values[4].
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(record->microscopeValues[i], values[i]) << i;
    EXPECT_EQ(record->microscopeValue24, 9);
    EXPECT_FLOAT_EQ(record->thickness[2], 10.0f);
    // The first subscript picks the component and the second the row of the file: the second row
    // is "0 1 -1", whose third component is -1.
    EXPECT_EQ(record->pendellosungIndices[2][1], -1);
    // The line "1.5 0.25" is stored in reverse: its first number goes to entry 1 and its second to
    // entry 0.
    EXPECT_FLOAT_EQ(record->objectiveAperture[1], 1.5f);
    EXPECT_FLOAT_EQ(record->objectiveAperture[0], 0.25f);
    EXPECT_EQ(record->simulationOptions, 31); // 15 is read as 31
    // The line "2 0.5 1" supplies the mode, its value and its flag in that order.
    EXPECT_EQ(record->simulationMode, 2);
    EXPECT_FLOAT_EQ(record->simulationModeValue, 0.5f);
    EXPECT_TRUE(record->simulationModeFlag);
    // All of these come from one line of fourteen numbers: the flag 1, nine matrix entries ending
    // with 0.9 at [2][2], the matrix flag 1, and the box lengths 5, 6 and 7.
    EXPECT_EQ(record->simulationFlag, 1);
    EXPECT_DOUBLE_EQ(record->simulationMatrix[2][2], 0.9);
    EXPECT_TRUE(record->simulationMatrixFlag);
    EXPECT_FLOAT_EQ(record->boxLengths[2], 7.0f);
    EXPECT_FLOAT_EQ(record->trailingValue, 12.0f);
    // The microscope made from the record sees the same values.
    const TMicroscope fromFile(*record);
    // Making a TMicroscope changes units: the spherical aberration is multiplied by 1e7 (1.2
    // becomes 1.2e7) and the divergence angle divided by 1000 (0.5 becomes 0.0005). The voltage
    // stays as the file has it.
    EXPECT_STREQ(fromFile.name, "JEM2010");
    EXPECT_FLOAT_EQ(fromFile.sphericalAberration, 1.2e7f);
    EXPECT_FLOAT_EQ(fromFile.divergenceAngle, 0.0005f);
    EXPECT_FLOAT_EQ(fromFile.values9and10[0], 5.25f);
    EXPECT_FLOAT_EQ(fromFile.voltage, 200.0f);

    // A trailing value out of 1 .. 16 becomes 8; one value in the range line
    // gives (v, v, 0); a single thickness gives (v, v, 0).
    QByteArray changed(kFullFile);
    // The line feeds in the pattern confine the replacement to the last line; a bare "12" could
    // also match inside another number, such as 0.125.
    changed.replace("\n12\n", "\n20\n");
    changed.replace("10 20 30", "7");
    changed.replace("50,100,10", "50");
    const auto other = readText(changed, kStructureFileNative);
    ASSERT_TRUE(other->ok);
    EXPECT_FLOAT_EQ(other->trailingValue, 8.0f);
    EXPECT_FLOAT_EQ(other->simulationRange[1], 7.0f);
    EXPECT_FLOAT_EQ(other->simulationRange[2], 0.0f);
    EXPECT_FLOAT_EQ(other->thickness[1], 50.0f);
    EXPECT_FLOAT_EQ(other->thickness[2], 0.0f);
}

TEST_F(VantrelFile, TruncatedFilesGiveTheMessageOfTheMissingLine)
{
    // Entry n is the message for a file cut after n lines, so the list runs parallel to the lines
    // of kFullFile up to its last operator. The texts are compared letter for letter; a line added
    // to kFullFile before that point needs its entry here.
    const std::vector<const char*> messages = {
        "the file is empty",
        "Error reading the space group number",
        "Error reading a,b,c,alpha,beta,gamma",
        "Error reading g-max",
        "Error reading the zone axis. EOF found",
        "Error reading the File. EOF found",
        "Error reading the File. EOF found",
        "The file does not contain sufficient number of atams",
        "The file does not contain sufficient number of atams",
        "Error reading the microscope information",
        "The file does not contain enough data",
        "The file does not contain enough data",
        "Error reading the File. EOF found. Expected thickness information",
        "Error reading the File. EOF found. Expected pendellosung flag information",
        "Error reading the Pendellosung Option Indices",
        "Error reading the Pendellosung Option Indices",
        "Error reading the Pendellosung Option Indices",
        "Error reading the defocus information",
        "Error reading microscope objective lens aperture",
        "Error reading microscope information",
        "Error reading symmetry operator # 1",
        "Error reading symmetry operator # 2",
        "Error reading symmetry operator # 3",
    };
    const std::vector<std::string> lines = splitLines(kFullFile);
    // The closing line feed of kFullFile makes splitLines return one empty piece more than there
    // are lines. The largest value of kept is therefore the number of lines, and the last round
    // reads the complete file.
    for (size_t kept = 0; kept < lines.size(); ++kept) {
        QByteArray prefix;
        for (size_t i = 0; i < kept; ++i)
            prefix += QByteArray::fromStdString(lines[i]) + "\n";
        scriptedUi().clear();
        const auto record = readText(prefix, kStructureFileNative);
        // With kept = 7, for example, the text ends after the atom count "2 1" and entry 7 reports
        // too few atoms. From 23 lines on the three operators are complete and the file must read
        // without a message.
        if (kept < messages.size()) {
            EXPECT_FALSE(record->ok) << kept;
            ASSERT_EQ(scriptedUi().messages().size(), 1) << kept;
            EXPECT_EQ(scriptedUi().messages()[0].toStdString(), messages[kept]) << kept;
        } else {
            // The simulation lines are optional.
            EXPECT_TRUE(record->ok) << kept;
            EXPECT_TRUE(scriptedUi().messages().isEmpty()) << kept;
        }
    }
    // A file that ends after its operators keeps the simulation defaults.
    QByteArray shortest;
    // The size of the message list doubles as the number of required lines: 23, the title through
    // the third operator.
    for (size_t i = 0; i < messages.size(); ++i)
        shortest += QByteArray::fromStdString(lines[i]) + "\n";
    const auto record = readText(shortest, kStructureFileNative);
    EXPECT_EQ(record->simulationOptions, 1);
    EXPECT_FLOAT_EQ(record->trailingValue, 8.0f);
}

// What a file gave an atom beyond the eleven values (its site label and
// row, uncertainties, a default B) follows them as key=value; lines
// without it read as they always did, and a damaged value is refused.
TEST_F(VantrelFile, AtomLineExtrasReadBackOrAreRefused)
{
    auto record = readText(smallFile("1", "0 0 1",
                                     {"1 C 0.1 0.2 0.3 1.25 1.0 0.1 0.2 0.3 0.7 site=C8S%20(a)%25 row=4 "
                                      "su=0.0005,-,0.0000 occ_su=0.04 dw=B dw_su=0.04",
                                      "1 C 0.4 0.2 0.3 0.5 1.0 0.1 0.2 0.3 0.7 dw=none",
                                      "1 C 0.5 0.2 0.3 0.6 1.0 0.1 0.2 0.3 0.7 note=kept words passed over",
                                      "1 H 0.6 0.2 0.3 0.6 1.0 0.1 0.2 0.3 0.7 SITE=H10 Row=9"}),
                           kStructureFileNative);
    // The list of messages is printed on failure, since a refused line says there which of its
    // values was at fault.
    ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
    ASSERT_EQ(record->atomCount, 4);
    // A key is read whatever its case.
    EXPECT_STREQ(record->atoms[3].siteLabel(), "H10");
    EXPECT_EQ(record->atoms[3].siteRow(), 9);
    const AtomSite& labelled = record->atoms[0];
    // %20 stands for the blank and %25 for the percent sign, so C8S%20(a)%25 reads as "C8S (a)%".
    // The escapes are needed because blanks separate the values of an atom line.
    EXPECT_STREQ(labelled.siteLabel(), "C8S (a)%");
    EXPECT_EQ(labelled.siteRow(), 4);
    // An uncertainty keeps the number of places it was written with, so 0.0000 comes back as that
    // text, whereas "-" means that none was given and is stored as 0.
    EXPECT_EQ(uncertaintyDecimalText(labelled.coordinateUncertainty[0]), "0.0005");
    EXPECT_EQ(labelled.coordinateUncertainty[1], 0);
    EXPECT_EQ(uncertaintyDecimalText(labelled.coordinateUncertainty[2]), "0.0000");
    EXPECT_EQ(uncertaintyDecimalText(labelled.occupancyUncertainty), "0.04");
    EXPECT_TRUE(labelled.displacementGiven && labelled.displacementGivenAsB);
    EXPECT_EQ(uncertaintyDecimalText(labelled.displacementUncertainty), "0.04");
    // Nothing carries over to the next line but B and occupancy.
    EXPECT_STREQ(record->atoms[1].siteLabel(), "");
    EXPECT_EQ(record->atoms[1].occupancyUncertainty, 0);
    // The line does hold a B of 0.5, but dw=none says it is a default. The third line has no dw
    // and its B of 0.6 counts as given; its unknown key and loose words are passed over.
    EXPECT_FALSE(record->atoms[1].displacementGiven);
    EXPECT_TRUE(record->atoms[2].displacementGiven);

    const char* const start = "1 C 0 0 0 0.5 1 0 0 0 0.7 ";
    // The rules behind the faults: uncertainties are plain decimals without exponent or sign, and
    // 99999 is too large for one; dw_su needs dw=U or dw=B beside it; a percent sign in a label
    // needs two digits after it; and a key may stand once on a line.
    const struct {
        const char* extra;
        const char* fault;
    } bad[] = {
        {"su=0.0005,0.0005", "has \"su=0.0005,0.0005\", which are not the uncertainties of x, y and z (three decimal "
                             "numbers or '-')"},
        {"su=0.5e-3,-,-", "has \"su=0.5e-3,-,-\", which are not the uncertainties of x, y and z (three decimal "
                          "numbers or '-')"},
        {"occ_su=-0.01", "has \"occ_su=-0.01\", which is no uncertainty of the occupancy (a decimal number or '-')"},
        {"occ_su=99999", "has \"occ_su=99999\", which is no uncertainty of the occupancy (a decimal number or '-')"},
        {"dw=Q", "has \"dw=Q\", which is none of U, B and none"},
        {"dw_su=0.004", "gives dw_su without saying whether it is one of U or of B (dw=U or dw=B)"},
        {"row=-2", "has \"row=-2\", which is no row of a file (a whole number from 0)"},
        {"site=", "has \"site=\", which names no site label (a blank or '%' in it written %XX)"},
        {"site=Mo%2", "has \"site=Mo%2\", which names no site label (a blank or '%' in it written %XX)"},
        {"site=A site=B", "has \"site=B\", a value given twice on the line"},
    };
    for (const auto& b : bad) {
        scriptedUi().clear();
        const QByteArray line = QByteArray(start) + b.extra;
        record = readText(smallFile("1", "0 0 1", {line.constData()}), kStructureFileNative);
        EXPECT_FALSE(record->ok) << b.extra;
        // Both texts are passed in one call of arg, which replaces %1 and %2 in a single pass.
        // With chained calls the "%2" inside the quoted "site=Mo%2" would be taken for a
        // placeholder and filled with the fault.
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{QStringLiteral("Error reading atom coordinates for atom # 1: the line \"%1\" %2")
                                  .arg(QString::fromLatin1(line), QString::fromLatin1(b.fault))});
    }

    // The cell line's uncertainties; a damaged list is refused.
    QByteArray cell = smallFile("1", "0 0 1", {"1 Cu 0 0 0"});
    // The list after su= follows the order of the cell line, lengths first and then angles, so
    // entry 0 belongs to a and entry 3 to alpha.
    cell.replace("4 4 4 90 90 90\n", "4 4 4 90 90 90 su=0.0003,-,-,0.02,-,-\n");
    record = readText(cell, kStructureFileNative);
    ASSERT_TRUE(record->ok);
    EXPECT_EQ(uncertaintyDecimalText(record->cellUncertainty[0]), "0.0003");
    EXPECT_EQ(uncertaintyDecimalText(record->cellUncertainty[3]), "0.02");
    const struct {
        const char* line;
        const char* fault;
    } badCells[] = {
        {"4 4 4 90 90 90 su=0.0003,x", "gives no six uncertainties (decimal numbers or '-') after su="},
        // One of two lists would be lost without a word.
        {"4 4 4 90 90 90 su=0.0003,-,-,-,-,- su=0.0004,-,-,-,-,-",
         "gives \"su=0.0004,-,-,-,-,-\", a value given twice on the line"},
    };
    for (const auto& bad : badCells) {
        QByteArray damaged = cell;
        damaged.replace("4 4 4 90 90 90 su=0.0003,-,-,0.02,-,-", bad.line);
        scriptedUi().clear();
        record = readText(damaged, kStructureFileNative);
        EXPECT_FALSE(record->ok) << bad.line;
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{QStringLiteral("Error reading a,b,c,alpha,beta,gamma\nline 3, \"%1\", %2")
                                  .arg(QLatin1String(bad.line), QLatin1String(bad.fault))});
    }

    // A line longer than an atom line can be is refused, not read as two.
    scriptedUi().clear();
    // The 1100 characters of the label alone exceed the limit of 1023, whatever the rest of the
    // line adds.
    const QByteArray longLine = QByteArray(start) + "site=" + QByteArray(1100, 'x');
    record = readText(smallFile("1", "0 0 1", {longLine.constData()}), kStructureFileNative);
    EXPECT_FALSE(record->ok);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].endsWith("is longer than 1023 characters"))
        << scriptedUi().messages()[0].toStdString();
}

TEST_F(VantrelFile, DamagedAndOversizedInputIsRefused)
{
    const QByteArray head = "T\n1\n4 4 4 90 90 90\n2\n0 0 1\n";
    struct Case {
        QByteArray text;
        const char* message;
    };
    QByteArray manyOperators = head + "300 1\n1 1\n1 Cu 0 0 0\n";
    QByteArray badOperator = smallFile("1", "0 0 1", {"1 Cu 0 0 0"});
    badOperator.replace("\nx,y,z\n", "\nq,r,s\n");
    QByteArray longOperator = smallFile("1", "0 0 1", {"1 Cu 0 0 0"});
    longOperator.replace("\nx,y,z\n", "\nx+1/2+1/2+1/2+1/2+1/2+1/2+1/2,y+1/2+1/2+1/2+1/2+1/2+1/2+1/2,z+1/2+1/2+1/2+1/2\n");
    QByteArray manyIndices(kFullFile);
    manyIndices.replace("YES\n2\n", "YES\n30000\n");
    // The count 2147483647 is the largest 32-bit int and must end in a message about missing
    // atoms, not in a huge allocation that brings the test down. A gamma of 180 with alpha and
    // beta of 90 lays a and b on one line, so the cell has no volume.
    const Case cases[] = {
        {head + "1 1\n2147483647 1\n1 Cu 0 0 0\n", "The file does not contain sufficient number of atams"},
        {head + "1 1\n-5 1\n", "Error reading the number of atoms in the basis or different type of atoms"},
        {head + "1 1\n0 1\n", "The file contains no atoms"},
        {head + "1 1\n3\n", "Error reading the number of atoms in the basis or different type of atoms"},
        {head + "1\n", "Error reading number of symmetry operators and number of slices"},
        {manyOperators, "The file lists 300 symmetry operators; at most 200 can be used"},
        {"T\n1\nnan 4 4 90 90 90\n", "Error reading a,b,c,alpha,beta,gamma"},
        {"T\n1\n4 -4 4 90 90 90\n", "Error reading a,b,c,alpha,beta,gamma"},
        {"T\n1\n4 4 4 90 90 180\n", "Error reading a,b,c,alpha,beta,gamma"},
        {manyIndices, "Error reading the Pendellosung Option Indices"},
    };
    for (const Case& c : cases) {
        scriptedUi().clear();
        const auto record = readText(c.text, kStructureFileNative);
        EXPECT_FALSE(record->ok) << c.message;
        ASSERT_EQ(scriptedUi().messages().size(), 1) << c.message;
        // The sentence, then what is wrong where there is more to say.
        EXPECT_EQ(scriptedUi().messages()[0].section('\n', 0, 0).toStdString(), c.message);
    }
    // Only the start is compared here: both texts have to fail at their first operator, whatever
    // the message says after it.
    for (const QByteArray& text : {badOperator, longOperator}) {
        scriptedUi().clear();
        const auto record = readText(text, kStructureFileNative);
        EXPECT_FALSE(record->ok);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Error reading symmetry operator # 1"));
    }

    // Random bytes, and the full file with random bytes overwritten.
    std::mt19937 random(7);
    // The generator has a fixed seed and the C++ standard fixes its sequence, so a failure at some
    // n can be repeated. Odd rounds overwrite 1 to 8 bytes of the full file; even ones take up to
    // 1999 blanks and make as many random writes, some of which may hit the same place.
    for (int n = 0; n < 300; ++n) {
        QByteArray text = n % 2 ? QByteArray(kFullFile) : QByteArray(static_cast<int>(random() % 2000), ' ');
        const int changes = n % 2 ? 1 + static_cast<int>(random() % 8) : text.size();
        // The check for an empty text avoids a remainder by zero when an even round draws length
        // 0. The new bytes run from 1 to 255: readText hands over a bare character pointer without
        // a length, so a zero byte would cut the text short.
        for (int k = 0; k < changes && !text.isEmpty(); ++k)
            text[static_cast<int>(random() % text.size())] = static_cast<char>(1 + random() % 255);
        scriptedUi().clear();
        const auto record = readText(text, kStructureFileNative);
        // Damage may leave a text readable, so either outcome is allowed, but a refusal comes with
        // exactly one message and the atom count is not negative in either case.
        if (!record->ok) {
            EXPECT_EQ(scriptedUi().messages().size(), 1);
        }
        EXPECT_GE(record->atomCount, 0);
    }
}

// A line that holds no such values is named and quoted after the sentence;
// a group line of words is refused, where it read as P 1.
TEST_F(VantrelFile, ALineThatHoldsNoSuchValuesIsQuoted)
{
    const QByteArray head = "T\n1\n4 4 4 90 90 90\n2\n";
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"T\nP 63 m c\n4 4 4 90 90 90\n",
         "Error reading the space group number\nline 2, \"P 63 m c\", does not begin with a space group number"},
        {"T\n1\na structure 1 2 3\n",
         "Error reading a,b,c,alpha,beta,gamma\nline 3, \"a structure 1 2 3\", does not hold six numbers"},
        {head + "0 0\n", "Error reading the zone axis\nline 5, \"0 0\", does not hold three indices"},
        {head + "0 0 1\nfour\n",
         "Error reading number of symmetry operators and number of slices\nline 6, \"four\", does not begin "
         "with two whole numbers"},
        {head + "0 0 1\n1 1\natoms 2\n",
         "Error reading the number of atoms in the basis or different type of atoms\nline 7, \"atoms 2\", does not "
         "begin with the number of atoms and the number of their types"},
    };
    // Unlike the tests that look at the first line of a message, this one compares the whole, so
    // the line number, the quoted text and the reason are fixed too.
    for (const auto& c : cases) {
        scriptedUi().clear();
        const auto record = readText(c.text, kStructureFileNative);
        EXPECT_FALSE(record->ok) << c.message;
        EXPECT_EQ(scriptedUi().messages(), QStringList{QString::fromLatin1(c.message)});
    }
}

// A position the CIF reader refuses is refused here too, naming the value;
// rows a file wrote at one place under labels of their own are each kept,
// where copies of a cell face (one label, or none) are one atom.
TEST_F(VantrelFile, RowsAndPositionsReadAsEveryReaderReadsThem)
{
    // Both numbers are finite, so they pass the check that refuses inf and nan; it is the distance
    // from the origin that rules them out. WrittenAtomLinesReadBack has the other side of the
    // limit, where 999999.5 is accepted.
    const struct {
        const char* line;
        const char* fault;
    } refused[] = {
        {"1 Na 1e300 0 0", "has the x value \"1e300\", which lies more than 1000000 cells from the origin"},
        {"1 Na 0 0 -1e308 0.5 1", "has the z value \"-1e308\", which lies more than 1000000 cells from the origin"},
    };
    for (const auto& bad : refused) {
        scriptedUi().clear();
        const auto record = readText(smallFile("225", "0 0 1", {bad.line, "1 Cl 0.5 0.5 0.5"}), kStructureFileNative);
        EXPECT_FALSE(record->ok) << bad.line;
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{QStringLiteral("Error reading atom coordinates for atom # 1: the line \"%1\" %2")
                                  .arg(QLatin1String(bad.line), QLatin1String(bad.fault))});
    }

    // The two rows of each case share the place x = 0.25, y = 0.5, z = 0 at occupancy 1. Different
    // labels keep both although together they fill the place twice; equal labels or none leave
    // one.
    const struct {
        std::vector<const char*> lines;
        int kept;
    } faces[] = {
        {{"1 Fe 0.25 0.5 0 0.5 1 0 0 0 0.7 site=Fe3", "1 Fe 0.25 0.5 0 0.5 1 0 0 0 0.7 site=Fe4"}, 2},
        {{"1 Fe 0.25 0.5 0 0.5 1 0 0 0 0.7 site=Fe3", "1 Fe 0.25 0.5 0 0.5 1 0 0 0 0.7 site=Fe3"}, 1},
        {{"1 Fe 0.25 0.5 0 0.5 1", "1 Fe 0.25 0.5 0 0.5 1"}, 1},
    };
    for (const auto& face : faces) {
        const auto record = readText(smallFile("1", "0 0 1", face.lines), kStructureFileNative);
        ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
        EXPECT_EQ(record->atomCount, face.kept) << face.lines[1];
    }
}

// Whatever the writer writes, the reader takes back as the same values:
// a huge B or occupancy and a long label with uncertainties stay within
// the length of an atom line.
TEST_F(VantrelFile, WrittenAtomLinesReadBack)
{
    // The line combines the extremes: coordinates just inside the limit, an occupancy that is the
    // largest finite double, and a label of 40 characters. In fixed notation 1e300 alone would
    // take 301 digits, so how the writer formats such values decides whether the line stays short
    // enough.
    const QByteArray label = "site=" + QByteArray(40, 'L');
    const QByteArray line = "1 Na 999999.5 -999999.25 0.125 1e300 1.7976931348623157e308 0.1 0.2 0.3 0.7 " + label +
                            " row=3 su=0.0005,0.0005,0.0005 occ_su=0.02 dw=B dw_su=0.04";
    auto record = readText(smallFile("1", "0 0 1", {line.constData()}), kStructureFileNative);
    ASSERT_TRUE(record->ok) << scriptedUi().messages().join('|').toStdString();
    // The crystal takes over the pointer and the unique_ptr is empty from here on, so the second
    // reading needs a record of its own.
    TCrystal crystal(record.release());
    const QByteArray text = vantrelFileText(crystal);
    // 1023 characters is the longest atom line the reader accepts, as
    // AtomLineExtrasReadBackOrAreRefused checks; a longer one would be written but refused on
    // reading.
    for (const std::string& written : splitLines(text))
        EXPECT_LT(written.size(), 1024u) << written.substr(0, 80);
    const auto again = readText(text, kStructureFileNative);
    ASSERT_TRUE(again->ok) << scriptedUi().messages().join('|').toStdString();
    ASSERT_EQ(again->atomCount, 1);
    const AtomSite& atom = again->atoms[0];
    // Exact comparison is meant: the writer puts out enough digits for a double to read back as
    // the same value.
    EXPECT_EQ(atom.x, 999999.5);
    EXPECT_EQ(atom.y, -999999.25);
    EXPECT_EQ(atom.B, 1e300);
    EXPECT_EQ(atom.occupancy, 1.7976931348623157e308);
    EXPECT_STREQ(atom.siteLabel(), QByteArray(40, 'L').constData());
}

TEST_F(VantrelFile, CrystalsRoundTrip)
{
    struct Case {
        std::vector<Site> basis;
        double cell[6];
        int group;
        bool alternate;
        bool hexagonal;
    };
    // The four cases cover an oblique P 1 cell with a label suffix and partial occupancy, a cubic
    // group whose operators are many, hexagonal axes, and the alternate setting. The angles are in
    // degrees, which buildCrystal turns into radians.
    const std::vector<Case> cases = {
        {{{29, 0, 0, 0, 0.3}, {8, 0.25, 0.5, 0.75, 0.7, 0.5, "1a"}, {14, 0.125, 0.375, 0.625}},
         {5.43, 6.1, 7.2, 80, 95, 110},
         1,
         false,
         false},
        {{{29, 0, 0, 0}}, {3.61, 3.61, 3.61, 90, 90, 90}, 225, false, false},
        {{{30, 1.0 / 3, 2.0 / 3, 0.25, 0.6}, {8, 1.0 / 3, 2.0 / 3, 0.625}}, {3.25, 3.25, 5.2, 90, 90, 120}, 186, false,
         true},
        {{{14, 0.125, 0.125, 0.125}}, {5.43, 5.43, 5.43, 90, 90, 90}, 227, true, false},
    };
    TMicroscope microscope;
    std::strcpy(microscope.name, "JEM2010");
    microscope.setVoltage(200.0f);
    microscope.sphericalAberration = 1.0e7f;
    microscope.value3 = 25.0f;
    microscope.values9and10[1] = 3.5f;
    microscope.defocus[0] = -500.0f;
    microscope.defocus[1] = -450.0f;
    microscope.defocus[2] = 20.0f;
    microscope.trailingValue = 4.0f;
    // The writer picks up the microscope from this global since these crystals are given no source
    // record. The checks at the end of the loop look for its values in the text read back.
    gStructureFileMicroscope = microscope;

    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        TCrystal crystal;
        buildCrystal(crystal, c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.basis, c.group,
                     c.alternate);
        // Set after buildCrystal, which has no parameter for it and has already expanded the group
        // by then; the writer needs the flag for the "-h" form of the group line.
        crystal.hexagonalAxes = c.hexagonal;
        const auto record = readText(vantrelFileText(crystal), kStructureFileNative);
        ASSERT_TRUE(record->ok) << n;
        EXPECT_EQ(record->spaceGroupNumber, c.group) << n;
        EXPECT_EQ(record->useAlternateSetting, c.alternate) << n;
        EXPECT_EQ(record->hexagonalAxes, c.hexagonal) << n;
        const double cell[6] = {record->a, record->b, record->c, record->alpha, record->beta, record->gamma};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(cell[i], c.cell[i], 1e-4) << n << " cell " << i;
        // The atoms are compared with the crystal's basis and not with the case's list, because
        // buildCrystal sorts them: the first case lists the elements 29, 8, 14.
        ASSERT_EQ(record->atomCount, crystal.basisAtomCount) << n;
        EXPECT_EQ(record->atomTypeCount, crystal.elementTypeCount) << n;
        for (int i = 0; i < record->atomCount; ++i) {
            const AtomSite& p = record->atoms[i];
            const AtomSite& q = crystal.basisAtoms[i];
            EXPECT_EQ(p.symbol, q.symbol) << n << " " << i;
            EXPECT_STREQ(p.labelSuffix, q.labelSuffix) << n << " " << i;
            EXPECT_NEAR(p.x, q.x, 1e-6) << n << " " << i;
            EXPECT_NEAR(p.y, q.y, 1e-6) << n << " " << i;
            EXPECT_NEAR(p.z, q.z, 1e-6) << n << " " << i;
            EXPECT_NEAR(p.B, q.B, 1e-6) << n << " " << i;
            EXPECT_NEAR(p.occupancy, q.occupancy, 1e-6) << n << " " << i;
            EXPECT_NEAR(p.radius, q.radius, 1e-5) << n << " " << i;
        }
        ASSERT_EQ(record->symmetryOperatorCount, crystal.symmetryOperatorCount) << n;
        for (int i = 0; i < crystal.symmetryOperatorCount; ++i)
            EXPECT_STREQ(record->symmetryOperatorText[i], crystal.symmetryOperatorText[i]) << n;
        EXPECT_STREQ(record->microscopeName, "JEM2010");
        EXPECT_FLOAT_EQ(record->voltage, 200.0f);
        // The aberration of 1.0e7 set above is written as 1, the reverse of the factor that
        // FullFileValues checks on reading.
        EXPECT_FLOAT_EQ(record->sphericalAberration, 1.0f);
        EXPECT_FLOAT_EQ(record->microscopeValue3, 25.0f);
        // values9and10[1] is value 10 of the microscope line, which the record keeps in entry 7.
        EXPECT_FLOAT_EQ(record->microscopeValues[7], 3.5f);
        EXPECT_FLOAT_EQ(record->defocus[1], -450.0f);
        EXPECT_FLOAT_EQ(record->trailingValue, 4.0f);
    }
}

// Operator translations written to four places are the thirds they
// round: the crystal holds them exactly and saves them as fractions.
TEST_F(VantrelFile, DecimalOperatorTranslationsAreSavedAsTheirFractions)
{
    QByteArray text(kFullFile);
    text.replace("\n-x,-y, z\n", "\n0.6667-x, 0.3333-y, z\n");
    auto record = readText(text, kStructureFileNative);
    ASSERT_TRUE(record->ok);
    TCrystal crystal(record.release());
    // The subscripts are operator, row and column, with the translation in column 3. EXPECT_EQ
    // asks for the very double 2.0 / 3.0, which the decimal 0.6667 is not, so the value must have
    // been replaced by the fraction.
    EXPECT_EQ(crystal.symmetryMatrices[1][0][3], 2.0 / 3.0);
    EXPECT_EQ(crystal.symmetryMatrices[1][1][3], 1.0 / 3.0);
    const QByteArray saved = vantrelFileText(crystal);
    EXPECT_TRUE(saved.contains("\n2/3-x,1/3-y,z\n")) << saved.constData();
    EXPECT_FALSE(saved.contains("0.6667")) << saved.constData();
}

TEST_F(VantrelFile, RecordValuesAreCarriedOverWhenSavedAgain)
{
    auto* original = new StructureFileRecord(kFullFile, kStructureFileNative);
    ASSERT_TRUE(original->ok);
    TCrystal crystal;
    buildCrystal(crystal, 3.61, 3.61, 3.61, 90, 90, 90, {{29, 0, 0, 0, 0.3}, {29, 0.5, 0.5, 0, 0.3}}, 1);
    // The record is only lent to the crystal while the text is written. It is detached again right
    // after, because the test goes on to change it and deletes it itself at the end.
    crystal.sourceRecord = original;
    const QByteArray written = vantrelFileText(crystal);
    crystal.sourceRecord = nullptr;
    const auto again = readText(written, kStructureFileNative);
    ASSERT_TRUE(again->ok);
    // The writer always writes options 1 and mode 1, its own title, cell,
    // group and operators; every other value comes back.
    original->simulationOptions = 1;
    original->simulationMode = 1;
    // Editing the original to what the writer puts out itself lets expectSameValues compare the
    // rest unchanged. The cell needs no such step, since the crystal was built with the 3.61 and
    // 90 of kFullFile.
    std::strcpy(original->title, "Vantrel Structure File");
    original->spaceGroupNumber = 1;
    original->symmetryOperatorCount = 1;
    std::strcpy(original->symmetryOperatorText[0], "x,y,z");
    expectSameValues(*original, *again);
    // These come from "3 4 1 2 3" and the microscope line of kFullFile. Checking them against
    // plain numbers shows that the comparison above did not merely match two defaults.
    EXPECT_EQ(again->sliceCount, 4);
    EXPECT_EQ(again->extraCounts[2], 3);
    EXPECT_EQ(again->microscopeValue18, 7);
    delete original;
}

TEST_F(VantrelFile, AnnotationConnectors)
{
    TCrystal crystal;
    buildCrystal(crystal, 4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}, {8, 0.5, 0.5, 0.5}}, 1);
    // Connectors name their atoms by index in the unit cell. In P 1 the two sites stay two atoms,
    // so 0 and 1 are the valid indices for the rest of the test.
    ASSERT_EQ(crystal.unitCellAtomCount, 2);
    auto* tube = new TLineConnect(0, 1, &crystal);
    tube->style = LineConnectStyle{1, true, false, 0.25f, 1.5f};
    crystal.addAnnotation(tube);
    // Still waiting for its end atom: not stored.
    crystal.addAnnotation(new TLineConnect(&crystal.displayAtoms[0], nullptr, &crystal));
    auto* line = new TLineConnect(1, 0, &crystal);
    crystal.addAnnotation(line);

    // The connector lines hold Cartesian end points, so the expected text converts the atoms'
    // fractional positions the same way and prints them with six decimals.
    const Vector3 p0 = crystal.fractionalToCartesian(
        Vector3(crystal.cellAtoms[0].x, crystal.cellAtoms[0].y, crystal.cellAtoms[0].z));
    const Vector3 p1 = crystal.fractionalToCartesian(
        Vector3(crystal.cellAtoms[1].x, crystal.cellAtoms[1].y, crystal.cellAtoms[1].z));
    char tubeLine[256], plainLine[256];
    std::snprintf(tubeLine, sizeof tubeLine, "TLineConnect:\t0 1 %f,%f,%f\t%f,%f,%f 1 1 0 0.250000 1.500000\n", p0.x,
                  p0.y, p0.z, p1.x, p1.y, p1.z);
    std::snprintf(plainLine, sizeof plainLine, "TLineConnect:\t1 0 %f,%f,%f\t%f,%f,%f 0 0 0 0.125000 1.125000\n",
                  p1.x, p1.y, p1.z, p0.x, p0.y, p0.z);
    QByteArray text = vantrelFileText(crystal);
    // The unfinished connector was added between the two complete ones, so the exact ending shows
    // that it is skipped and that the others keep the order in which they were added.
    EXPECT_TRUE(text.endsWith(QByteArray("8.000000\nAnnotations:\n") + tubeLine + plainLine)) << text.toStdString();

    // Indices outside the unit cell make no connector; other words are
    // ignored; a line with only the indices takes the default style.
    text += "TLineConnect:\t3 7\nSomething: 0 1\nTLineConnect:\t1 0\nTLineConnect:\t-1 0\n";
    const auto record = readText(text, kStructureFileNative);
    ASSERT_TRUE(record->ok);
    // The text now has five TLineConnect lines, of which the record keeps four. readAnnotations,
    // which checks against the atoms of a crystal, makes three of them below: 0 1, 1 0 and the
    // bare 1 0.
    EXPECT_EQ(record->annotationConnectors.size(), 4u);

    TCrystal other;
    buildCrystal(other, 4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}, {8, 0.5, 0.5, 0.5}}, 1);
    // Set away from the default so that the check of the bare line can tell the two apart: its
    // width must be the style's own 0.125 and not the crystal's 0.4.
    other.connectorLineWidth = 0.4f;
    EXPECT_EQ(readAnnotations(&other, QString::fromLatin1(text)), 3);
    ASSERT_EQ(other.annotations->count, 3);
    const auto* full = dynamic_cast<TLineConnect*>(other.annotations->objectAtIndex(0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->style.connectorType, 1);
    EXPECT_TRUE(full->style.transparentTubes);
    EXPECT_FLOAT_EQ(full->style.lineWidth, 0.25f);
    EXPECT_FLOAT_EQ(full->style.tubeRadius, 1.5f);
    EXPECT_EQ(full->firstAtom.cellAtomIndex, 0);
    EXPECT_EQ(full->secondAtom.cellAtomIndex, 1);
    // The atoms lie half a body diagonal apart in a cube of edge 4: 4 * sqrt(3) / 2 = 2 * sqrt(3),
    // about 3.46.
    EXPECT_NEAR(full->length, 2.0 * std::sqrt(3.0), 1e-6);
    const auto* plain = dynamic_cast<TLineConnect*>(other.annotations->objectAtIndex(1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->firstAtom.cellAtomIndex, 1);
    EXPECT_EQ(plain->style.connectorType, 0);
    const auto* bare = dynamic_cast<TLineConnect*>(other.annotations->objectAtIndex(2));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->firstAtom.cellAtomIndex, 1);
    EXPECT_TRUE(bare->firstSet && bare->secondSet);
    EXPECT_FLOAT_EQ(bare->style.lineWidth, 0.125f);

    // Written again, both stored connectors come back.
    TCrystal third;
    buildCrystal(third, 4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}, {8, 0.5, 0.5, 0.5}}, 1);
    // The second crystal holds three connectors, the bare one included, and all three must survive
    // being written and read once more.
    EXPECT_EQ(readAnnotations(&third, QString::fromLatin1(vantrelFileText(other))), 3);
}

TEST_F(VantrelFile, FilesAndPaths)
{
    QTemporaryDir dir;
    TCrystal crystal;
    buildCrystal(crystal, 4, 4, 4, 90, 90, 90, {{26, 0.25, 0, 0}}, 1);
    // Non-ASCII paths work; the suffix is forced to "at".
    QString path = dir.filePath(QString::fromUtf8("Kristall_\xC3\xB6_\xE2\x82\xAC.xyz"));
    // The path is changed in place: ".xyz" becomes ".at", and the caller goes on with the name
    // actually written. The reading below depends on that, as it derives the format from the same
    // path.
    ASSERT_TRUE(writeVantrelFile(crystal, path));
    EXPECT_TRUE(path.endsWith(QString::fromUtf8("\xE2\x82\xAC.at")));
    std::unique_ptr<StructureFileRecord> record(readStructureFile(path, structureFileFormatOfPath(path)));
    ASSERT_TRUE(record->ok);
    EXPECT_STREQ(record->atoms[0].symbol, "Fe");
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    QString unwritable = dir.filePath("missing/model");
    EXPECT_FALSE(writeVantrelFile(crystal, unwritable));
    // The directory "missing" was not created, so the write fails, yet the path has its new suffix
    // by then. The message names that final path, with further text after the line break that is
    // not compared.
    EXPECT_EQ(unwritable, dir.filePath("missing/model.at"));
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unable to save the file " + unwritable + "\n"));
}
