/*
 * Checks the element lookup, the covalent-radius loader, the styling of atoms and the snapping of
 * values near zero or a reference. The fixture tests start with the resource file loaded into the
 * global tables, which the loader changes in place, so a test may overwrite them and leave the
 * restoring to teardown. Dialogs raised by the loader are read back from the scripted user
 * interaction.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "model/crystal/atom_site.h"
#include "model/crystal/element_table.h"
#include "scripted_user_interaction.h"

namespace {

class ElementTable : public ::testing::Test
{
protected:
    // A wrong row count is fatal here, so gtest skips the test body instead of checking tables
    // that were not filled; teardown still runs.
    void SetUp() override { ASSERT_EQ(loadCovalentRadiiFrom(":/Datafiles/CovalentRadii.txt"), 94); }
    // Leave the compiled-in table in place for every other test.
    void TearDown() override { loadCovalentRadii(); }
};

QList<QByteArray> resourceLines()
{
    QFile file(":/Datafiles/CovalentRadii.txt");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    // LF and CR both end a line: each LF becomes CR before the split, and the empty pieces that a
    // CR LF pair leaves are dropped below, so the line count does not depend on the line endings.
    text.replace('\n', '\r');
    QList<QByteArray> lines;
    for (const QByteArray& line : text.split('\r'))
        if (!line.isEmpty())
            lines.append(line);
    return lines;
}

} // namespace

TEST(ElementLookup, SymbolsToAtomicNumbers)
{
    // Case is ignored and a suffix starting with a digit or bracket is cut off, so "cu(1)" gives
    // 29. D and X give -1 although the radius file has rows for them.
    struct Case {
        const char* symbol;
        int z;
    } cases[] = {{"fe", 26}, {"FE", 26}, {"Fe", 26}, {"Fe2+", 26}, {"O2-", 8}, {"H", 1}, {"U", 92},
                 {"cu(1)", 29}, {"", -1}, {nullptr, -1}, {"Xx", -1}, {"D", -1}, {"X", -1},
                 // the characters between 'Z' and 'a' belong to the symbol
                 {"Fe_", -1}, {"C[", -1},
                 {"Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(atomicNumberOfSymbol(c.symbol), c.z) << (c.symbol ? c.symbol : "(null)");
    EXPECT_STREQ(elementSymbolOf(26), "Fe");
    // Numbers outside 1 to 92 give an empty string, not a null pointer.
    EXPECT_STREQ(elementSymbolOf(0), "");
    EXPECT_STREQ(elementSymbolOf(-1), "");
    EXPECT_STREQ(elementSymbolOf(93), "");
}

TEST_F(ElementTable, CompiledInFileHoldsTheFixedRows)
{
    const QList<QByteArray> lines = resourceLines();
    // Fatal, because last() and the indexing below need a filled list.
    ASSERT_EQ(lines.size(), 94);
    EXPECT_EQ(lines.last().left(1), "X");
    for (int i = 1; i < 93; ++i) // alphabetical, the dummy atom last
        EXPECT_LT(lines[i - 1].split(' ').first(), lines[i].split(' ').first());
    EXPECT_TRUE(lines.contains("Ti     1.57       0.47237   0.79393   1.00000 * corrected, 9 Oct 2001"));

    struct Row {
        const char* symbol;
        // A red of -1 marks a row whose radius alone is checked.
        float radius, red, green, blue;
    } rows[] = {{"H", 0.33f, 1.0f, 0.8f, 0.8f},
                {"C", 0.78f, 0.50430f, 0.28659f, 0.16236f},
                {"N", 0.78f, -1, -1, -1},
                {"O", 0.78f, 0.99997f, 0.01328f, 0.0f},
                {"Si", 1.30f, -1, -1, -1},
                {"Fe", 1.44f, -1, -1, -1},
                {"Cu", 1.62f, 0.13390f, 0.28022f, 0.86606f},
                {"Zr", 1.66f, -1, -1, -1},
                {"D", 0.33f, 0.8f, 0.8f, 1.0f},
                {"X", 0.11f, 0.0f, 0.0f, 0.0f},
                {"Ti", 1.57f, 0.47237f, 0.79393f, 1.0f}};
    ASSERT_EQ(gElementEntries.size(), 94u);
    EXPECT_STREQ(gElementEntries.back()->symbol, "X");
    for (const Row& row : rows) {
        const ElementEntry* found = nullptr;
        // Entries are matched by symbol because D and X have no atomic number to index by.
        for (const ElementEntry* entry : gElementEntries)
            if (qstrcmp(entry->symbol, row.symbol) == 0)
                found = entry;
        ASSERT_NE(found, nullptr) << row.symbol;
        EXPECT_FLOAT_EQ(found->radius, row.radius) << row.symbol;
        if (row.red >= 0) {
            // The file holds colours as fractions, the table on a scale of 65535: the red of Cu,
            // 0.13390, becomes about 8775.
            EXPECT_FLOAT_EQ(found->red, row.red * 65535.0f) << row.symbol;
            EXPECT_FLOAT_EQ(found->green, row.green * 65535.0f) << row.symbol;
            EXPECT_FLOAT_EQ(found->blue, row.blue * 65535.0f) << row.symbol;
        }
    }

    // Per-element tables: loaded rows overwrite, At, Rn and Fr keep the built-in radii.
    EXPECT_FLOAT_EQ(gElementRadii[5], 0.78f);
    // The index is the atomic number minus one: 28 is Cu (29), and 84 to 86 are At, Rn and Fr (85
    // to 87).
    EXPECT_FLOAT_EQ(gElementRadii[28], 1.62f);
    EXPECT_FLOAT_EQ(gElementRadii[84], 1.45f);
    EXPECT_FLOAT_EQ(gElementRadii[85], 1.50f);
    EXPECT_FLOAT_EQ(gElementRadii[86], 2.55f);
    EXPECT_FLOAT_EQ(gElementColors[28].blue, 0.86606f * 65535.0f);
}

TEST_F(ElementTable, AtomsTakeTheirStyleFromTheFile)
{
    AtomSite fresh;
    EXPECT_STREQ(fresh.symbol, "Cu");
    EXPECT_EQ(fresh.atomicNumber, 29);
    // The table holds floats, so the expected value is the float widened to double; the double
    // literal 1.62 would not compare equal.
    EXPECT_DOUBLE_EQ(fresh.radius, static_cast<double>(1.62f));
    EXPECT_EQ(fresh.color, gElementColors[28]);
    EXPECT_EQ(fresh.typeIndex, 1);
    EXPECT_EQ(fresh.basisIndex, -1);
    EXPECT_DOUBLE_EQ(fresh.B, 0.5);

    AtomSite lower;
    lower.symbol = "cu";
    // A radius and colour that Cu does not have are set first, so that a style that was applied
    // can be told from one left alone.
    lower.radius = 9.0;
    lower.color = kRedColor;
    lower.applyElementStyle();
    EXPECT_DOUBLE_EQ(lower.radius, static_cast<double>(1.62f));
    EXPECT_EQ(lower.color, gElementColors[28]);

    // Styling compares the whole symbol apart from case: "Cu1" matches no row and keeps its
    // values, though the element lookup would cut the digit off.
    AtomSite labelled;
    labelled.symbol = "Cu1";
    labelled.radius = 9.0;
    labelled.color = kRedColor;
    labelled.applyElementStyle();
    EXPECT_DOUBLE_EQ(labelled.radius, 9.0);
    EXPECT_EQ(labelled.color, kRedColor);

    AtomSite deuterium;
    deuterium.symbol = "D";
    deuterium.applyElementStyle();
    EXPECT_DOUBLE_EQ(deuterium.radius, static_cast<double>(0.33f));

    AtomSite site;
    site.setLabelSuffix("ABCDEFGHIJ");
    EXPECT_STREQ(site.labelSuffix, "ABCDE");
}

TEST_F(ElementTable, DamagedRadiusFilesAreReportedAndStopTheLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file closes when the lambda returns, so its bytes are written out before the loader
    // opens the returned path.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath(name);
    };

    // Rows before a broken line stay; the broken line and the rest are ignored.
    const QString partial = write("partial.txt", "Fe 2.00 1 0 0\nVeryLongSymbolName 1.5 0 0 0 extra\n"
                                                 "Cu 1.2\nZn 9.9 0 0 0\n");
    // Fe and the long name count, the latter cut to seven characters; "Cu 1.2" lacks its colours
    // and ends the load before Zn's 9.9.
    EXPECT_EQ(loadCovalentRadiiFrom(partial), 2);
    EXPECT_FLOAT_EQ(gElementRadii[25], 2.0f);
    EXPECT_STREQ(gElementEntries[1]->symbol, "VeryLon");
    EXPECT_FLOAT_EQ(gElementRadii[29], 1.55f); // Zn keeps the value loaded before

    EXPECT_EQ(loadCovalentRadiiFrom(write("nan.txt", "Fe nan 0 0 0\n")), 0);
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end: 4 control bytes and 7 letters make 11.
    EXPECT_EQ(loadCovalentRadiiFrom(write("binary.txt", QByteArray("\0\1\2\3garbage", 11))), 0);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    EXPECT_EQ(loadCovalentRadiiFrom(dir.filePath("missing.txt")), 0);
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Unable to open file");

    // 2 << 20 bytes are 2 MiB. Unlike the small damaged files this one raises a dialog, the second
    // after that of the missing file.
    EXPECT_EQ(loadCovalentRadiiFrom(write("huge.txt", QByteArray(2 << 20, 'A'))), 0);
    EXPECT_EQ(scriptedUi().calls.size(), 2u);
}

TEST(ElementTableSnap, SnapsNearZeroAndNearTheReference)
{
    struct Case {
        float value, reference, expected;
    } cases[] = {{0.00009f, 1.0f, 0.0f}, {0.99995f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.5f},
                 {-0.00009f, 1.0f, 0.0f}, {2.0001f, 2.0f, 2.0f}, {0.3f, 0.0f, 0.3f},
                 // The tolerance does not grow with a deep block: a fifth of
                 // an angstrom off either face stays where it is.
                 {0.2f, 2097.0f, 0.2f}, {-0.2f, 2097.0f, -0.2f}, {2096.8f, 2097.0f, 2096.8f},
                 {2096.999f, 2097.0f, 2097.0f}, {0.0004f, 25.0f, 0.0f}, {0.01f, 25.0f, 0.01f}};
    for (const Case& c : cases) {
        float v = c.value;
        // The value is changed in place, so a copy goes in and the failure message can still show
        // the original.
        snapNearValue(&v, c.reference);
        EXPECT_FLOAT_EQ(v, c.expected) << c.value << " / " << c.reference;
    }
}
