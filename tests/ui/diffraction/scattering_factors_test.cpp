// The compiled-in scattering-factor table, the electron scattering factors
// and |V_g| against the committed reference of an independent implementation
// (tools/scattering_factors.py reference, python3-gemmi).

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "model/crystal/element_table.h"
#include "model/diffraction/scattering_factor_table.h"
#include "diffraction_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Follows the table from resource text to finished reflections: raw lines are checked first, then
// the parser's nine floats, then the electron factors computed from them, then the potentials of
// whole patterns. The loaded table is shared by all tests in the process, so those that look lines
// up directly load it first. The last test swaps in a damaged and then a missing table, and ends
// by showing that the real one returns.
QStringList resourceLines()
{
    QFile file(":/Datafiles/ScatteringFactors.txt");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(ScatteringFactorResource, HoldsNinetyEightElementsInOrder)
{
    const QStringList lines = resourceLines();
    // Fatal, because the loop below indexes the list up to 97.
    ASSERT_EQ(lines.size(), 98);
    const char* beyondUranium[] = {"NP", "PU", "AM", "CM", "BK", "CF"};
    for (int n = 1; n <= 98; ++n) {
        const QStringList fields = lines[n - 1].split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(fields.size(), 10) << n;
        // The symbol table is used only up to 92; from there the local list takes over, so n = 93
        // reads index 0, NP.
        const QString symbol = n <= 92 ? QString::fromLatin1(gElementSymbols[n - 1]).toUpper()
                                       : QString::fromLatin1(beyondUranium[n - 93]);
        EXPECT_EQ(fields[0], QString("%1(%2)").arg(n).arg(symbol));
        // The coefficients sum to the electron count at s = 0.
        double sum = fields[9].toDouble();
        // At s = 0 every exponential is 1, so only the a values (fields 1, 3, 5, 7) and the
        // constant (field 9) count. Hydrogen gives 0.493002 + 0.322912 + 0.140191 + 0.04081 +
        // 0.003038 = 0.999953.
        for (int i = 0; i < 4; ++i)
            sum += fields[1 + 2 * i].toDouble();
        EXPECT_LT(std::fabs(sum - n), 0.1) << n;
    }
}

TEST(ScatteringFactorResource, ParsesTheTableValues)
{
    ASSERT_TRUE(loadScatteringFactorLines());
    const struct {
        int z;
        // Four a, b pairs interleaved as in the line, then the constant.
        float values[9];
    } cases[] = {
        {1, {0.493002f, 10.5109f, 0.322912f, 26.1257f, 0.140191f, 3.14236f, 0.04081f, 57.7997f, 0.003038f}},
        {29, {13.338f, 3.5828f, 7.1676f, 0.247f, 5.6158f, 11.3966f, 1.6735f, 64.8126f, 1.191f}},
    };
    for (const auto& c : cases) {
        float a[4], b[4], cc;
        ASSERT_TRUE(parseScatteringFactorLine(scatteringFactorLine(c.z), a, b, &cc));
        for (int i = 0; i < 4; ++i) {
            // Compared without tolerance: the parser must produce the same float as the literal.
            EXPECT_EQ(a[i], c.values[2 * i]);
            EXPECT_EQ(b[i], c.values[2 * i + 1]);
        }
        EXPECT_EQ(cc, c.values[8]);
    }
    EXPECT_EQ(scatteringFactorLine(0), nullptr);
    // The resource has a line for 93, but the lookup ends at uranium.
    EXPECT_EQ(scatteringFactorLine(93), nullptr);
}

TEST(ScatteringFactorResource, RejectsLinesThatDoNotParse)
{
    float a[4], b[4], c;
    // Covers no fields, too few, a last field that is no number, and "nan", which number
    // conversion may accept and so needs its own rejection.
    for (const char* line : {"", "29(CU) 13.338 3.5828", "29(CU) 1 2 3 4 5 6 7 8 x", "29(CU) 1 2 3 4 5 6 7 8 nan"})
        EXPECT_FALSE(parseScatteringFactorLine(line, a, b, &c)) << line;
    // Null is what the lookup returns outside its range, so its result can be passed on unchecked.
    EXPECT_FALSE(parseScatteringFactorLine(nullptr, a, b, &c));
}

// --- the committed reference ---------------------------------------------------------------

struct ReferenceCrystal {
    std::string name;
    double cell[6] = {};
    std::vector<CrystalTestSite> sites;
    struct Entry {
        int h, k, l;
        double potential;
    };
    std::vector<Entry> entries;
};

struct Reference {
    std::vector<std::pair<std::pair<std::string, double>, double>> factors; // (symbol, s) -> f
    std::vector<ReferenceCrystal> crystals;
};

// Reads one tagged record per line and skips unknown tags. Site and vg lines belong to the latest
// crystal line, which must come before them because back() needs a non-empty vector. A file that
// does not open yields an empty reference, which the callers' size checks catch.
Reference readReference()
{
    Reference ref;
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR) + "/structure_factor_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "fe") {
            std::string symbol;
            double s, f;
            fields >> symbol >> s >> f;
            ref.factors.push_back({{symbol, s}, f});
        } else if (tag == "crystal") {
            ReferenceCrystal c;
            fields >> c.name;
            for (double& v : c.cell)
                fields >> v;
            ref.crystals.push_back(c);
        } else if (tag == "site") {
            CrystalTestSite s{};
            fields >> s.z >> s.x >> s.y >> s.zz >> s.B >> s.occupancy;
            ref.crystals.back().sites.push_back(s);
        } else if (tag == "vg") {
            ReferenceCrystal::Entry e{};
            fields >> e.h >> e.k >> e.l >> e.potential;
            ref.crystals.back().entries.push_back(e);
        }
    }
    return ref;
}

TEST(ScatteringFactorReference, ElectronFactorsAgree)
{
    const Reference ref = readReference();
    ASSERT_EQ(ref.factors.size(), 20u);
    ASSERT_TRUE(loadScatteringFactorLines());
    for (const auto& [key, expected] : ref.factors) {
        const int z = atomicNumberOfSymbol(key.first.c_str());
        float a[4], b[4], c;
        ASSERT_TRUE(parseScatteringFactorLine(scatteringFactorLine(z), a, b, &c));
        const float s = static_cast<float>(key.second);
        const float f = electronScatteringFactor(a, b, c, z, s * s);
        // The tolerance is relative, so it relies on the expected factors being positive.
        EXPECT_NEAR(f, expected, 1e-4 * expected) << key.first << " s=" << key.second;
    }
}

TEST(ScatteringFactorReference, PotentialsAgreeForP1Sites)
{
    const Reference ref = readReference();
    ASSERT_EQ(ref.crystals.size(), 5u);
    for (const ReferenceCrystal& rc : ref.crystals) {
        SCOPED_TRACE(rc.name);
        // Space group 1 adds no symmetry copies, so the listed sites are the whole cell content.
        auto lattice = makePattern(
            makeCrystal(rc.cell[0], rc.cell[1], rc.cell[2], rc.cell[3], rc.cell[4], rc.cell[5], rc.sites, 1));
        // Must precede the recompute, which builds the reflections searched below.
        lattice->maxGVector = 3.0f;
        ASSERT_TRUE(lattice->recomputeReflections());
        // Without entries the loop would pass having compared nothing.
        ASSERT_FALSE(rc.entries.empty());
        for (const auto& e : rc.entries) {
            const Reflection* r = lattice->findReflection(e.h, e.k, e.l);
            ASSERT_NE(r, nullptr) << e.h << " " << e.k << " " << e.l;
            // The relative tolerance takes over above a potential of 10; below that the fixed 1e-3
            // keeps weak or zero reflections from needing near-exact equality.
            EXPECT_NEAR(r->potential, e.potential, std::max(1e-3, 1e-4 * e.potential))
                << e.h << " " << e.k << " " << e.l;
        }
    }
}

// --- a damaged resource ----------------------------------------------------------------------

TEST(ScatteringFactorResource, DamagedOrMissingTablesScatterNothing)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/factors.txt";
    {
        // Copper's line is garbage; every other line is the real one.
        QStringList lines = resourceLines();
        // Index 28 is element 29; the label stays intact, so only the coefficients fail to parse.
        lines[28] = "29(CU) garbage";
        // The enclosing block closes the file, flushing it to disk before the reload reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join('\n').toLatin1());
    }
    ASSERT_TRUE(reloadScatteringFactorLines(path));
    {
        auto copper = makePattern(makeCopper());
        // The reflection is still listed, with zero potential, when its only element has no usable
        // factors.
        EXPECT_EQ(copper->reflectionAt(1, 1, 1)->potential, 0.0f);
        auto salt = makePattern(makeSodiumChloride());
        EXPECT_GT(salt->reflectionAt(2, 0, 0)->potential, 1.0f);
    }

    EXPECT_FALSE(reloadScatteringFactorLines(dir.path() + "/missing.txt"));
    // Exactly one message: the missing file is reported, while copper's bad line raised none.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Unable to open file");
    EXPECT_EQ(scriptedUi().calls[0].text, dir.path() + "/missing.txt");
    {
        // The next lattice tries the real table again.
        auto copper = makePattern(makeCopper());
        EXPECT_NEAR(copper->reflectionAt(1, 1, 1)->potential, 11.70, 0.01);
    }
}

} // namespace
