#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/nano/nanotube_parameters.h"

namespace {

struct Point {
    double x, y, z;
};

std::vector<Point> positions(const AtomSiteArray& atoms, int first = 0, int end = -1)
{
    std::vector<Point> out;
    for (int i = first; i < (end < 0 ? atoms.count : end); ++i)
        out.push_back({atoms.items[i].x, atoms.items[i].y, atoms.items[i].z});
    return out;
}

// Pairs of atoms closer than 1e-3 angstroms.
int coincidentPairs(const std::vector<Point>& p)
{
    int pairs = 0;
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            if (std::hypot(p[i].x - p[j].x, p[i].y - p[j].y, p[i].z - p[j].z) < 1e-3)
                ++pairs;
    return pairs;
}

// Folds z onto [0, length) and counts the positions left when those within
// 1e-3 angstroms (periodically in z) are merged.
int distinctFolded(std::vector<Point> p, double length)
{
    for (Point& q : p) {
        q.z = std::fmod(q.z, length);
        if (q.z < 0)
            q.z += length;
        if (q.z > length - 1e-3)
            q.z -= length;
    }
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.z < b.z; });
    int distinct = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        bool seen = false;
        for (size_t j = i; j-- > 0 && p[i].z - p[j].z < 1e-3;)
            seen = seen || std::hypot(p[i].x - p[j].x, p[i].y - p[j].y) < 1e-3;
        distinct += seen ? 0 : 1;
    }
    return distinct;
}

NanotubeParameters tube(int n, int m, int repeats)
{
    NanotubeParameters p;
    p.n[0] = n;
    p.m[0] = m;
    p.repeats[0] = repeats;
    return p;
}

// Two walls as the dialog stores the default second wall: (20, 10) + 4 x (2, 1).
NanotubeParameters twoDefaultWalls()
{
    NanotubeParameters p;
    p.numberOfWalls = 2;
    p.nIncrement[1] = 8;
    p.mIncrement[1] = 4;
    return p;
}

struct Reference {
    int atomsPerPeriod;
    double radius, period;
};

std::map<std::pair<int, int>, Reference> readReference()
{
    std::map<std::pair<int, int>, Reference> table;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/nanotube_reference.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        table[{f[0].toInt(), f[1].toInt()}] = {f[2].toInt(), f[3].toDouble(), f[4].toDouble()};
    }
    return table;
}

} // namespace

TEST(NanotubeGeometry, TranslationVectorRadiusAndLength)
{
    struct Row {
        int n, m;
        int64_t divisor, t1, t2;
        float radius, period;
    };
    const Row rows[] = {
        {20, 10, 10, 4, -5, 10.3566f, 11.2709f},
        {10, 10, 30, 1, -1, 6.78f, 2.45951f},
        {10, 0, 10, 1, -2, 3.91444f, 4.26f},
        // Both index sums above 100: only the exact divisor gives a vector normal to Ch.
        {34, 33, 1, 100, -101, 22.7138f, 247.190f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "(" << r.n << ", " << r.m << ")");
        const auto t = nanotubeTranslationVector(r.n, r.m);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->divisor, r.divisor);
        EXPECT_EQ(t->t1, r.t1);
        EXPECT_EQ(t->t2, r.t2);
        // Ch . T in units of a^2 (a1 . a2 = a^2 / 2).
        EXPECT_EQ(2 * (r.n * t->t1 + r.m * t->t2) + r.n * t->t2 + r.m * t->t1, 0);
        EXPECT_NEAR(nanotubeRadius(r.n, r.m), r.radius, 1e-4);
        EXPECT_NEAR(nanotubeTranslationLength(t->t1, t->t2), r.period, 2e-3);
    }
    EXPECT_FLOAT_EQ(kNanotubeLatticeConstant, 2.4595122f);
    EXPECT_FALSE(nanotubeTranslationVector(0, 0));
    EXPECT_FALSE(nanotubeTranslationVector(15, -31));

    const NanotubeBaseTube base = nanotubeBaseTube(chiralIndexRatio(20, 10));
    EXPECT_TRUE(base.found);
    EXPECT_EQ(base.n, 2);
    EXPECT_EQ(base.m, 1);
    EXPECT_NEAR(base.radius, 1.03566, 1e-5);
    EXPECT_NEAR(nanotubeChiralAngle(20, 10), 19.1066, 1e-4);
    EXPECT_FALSE(nanotubeBaseTube(std::numeric_limits<float>::infinity()).found);
    EXPECT_FALSE(nanotubeBaseTube(std::nanf("")).found);
}

TEST(NanotubeBuilder, TubesOfTheTable)
{
    struct Row {
        const char* what;
        std::function<NanotubeParameters()> make;
        int atoms, seamPairs;
        double zMin, zMax;
        const char* name;
    };
    const Row rows[] = {
        // L periods and the closing ring at the far end: (20, 10) x 2 is
        // 2 x 280 + 10, (10, 10) 40 + 20, (10, 0) 40 + 10, (6, 6) x 3 3 x 24 + 12.
        {"defaults", [] { return NanotubeParameters(); }, 570, 0, 0.0, 22.5418, "C-C Nanotube20_10"},
        {"armchair", [] { return tube(10, 10, 1); }, 60, 0, 0.0, 2.45951, "C-C Nanotube10_10"},
        {"zigzag", [] { return tube(10, 0, 1); }, 50, 0, 0.0, 4.26, "C-C Nanotube10_0"},
        {"(6, 6) x 3", [] { return tube(6, 6, 3); }, 84, 0, 0.0, 7.37854, "C-C Nanotube6_6"},
        {"two walls", twoDefaultWalls, 1368, 0, 0.0, 22.5418, "C-C Nanotube20_10"},
        {"boron nitride outside",
         [] {
             NanotubeParameters p = twoDefaultWalls();
             p.subLatticeType1[1] = 5;
             p.subLatticeType2[1] = 7;
             return p;
         },
         1368, -1, 0.0, 22.5418, "B-N Nanotube20_10"},
        // One period of 4 (34^2 + 34 x 33 + 33^2) sites and a ring of one.
        {"(34, 33)", [] { return tube(34, 33, 1); }, 13469, -1, 0.0, 247.190, "C-C Nanotube34_33"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const NanotubeParameters p = r.make();
        const AtomSiteArray atoms = buildNanotubeAtoms(p);
        ASSERT_EQ(atoms.count, r.atoms);
        EXPECT_EQ(countNanotubeAtoms(p), r.atoms);
        double zMin = 1e9, zMax = -1e9;
        for (const Point& q : positions(atoms)) {
            zMin = std::min(zMin, q.z);
            zMax = std::max(zMax, q.z);
        }
        EXPECT_NEAR(zMin, r.zMin, 2e-3);
        EXPECT_NEAR(zMax, r.zMax, 2e-3);
        if (r.seamPairs >= 0)
            EXPECT_EQ(coincidentPairs(positions(atoms)), r.seamPairs);
        EXPECT_EQ(nanotubeName(p), r.name);
    }
}

TEST(NanotubeBuilder, AtomRecordsAndOrder)
{
    const NanotubeParameters p;
    const AtomSiteArray atoms = buildNanotubeAtoms(p);
    int perType[3] = {0, 0, 0};
    for (int i = 0; i < atoms.count; ++i) {
        const AtomSite& a = atoms.items[i];
        ASSERT_TRUE(a.typeIndex == 1 || a.typeIndex == 2);
        ++perType[a.typeIndex];
        EXPECT_EQ(a.atomicNumber, 6);
        EXPECT_STREQ(a.symbol, "C");
        EXPECT_STREQ(a.labelSuffix, "");
        EXPECT_EQ(a.B, 0.5);
        EXPECT_EQ(a.occupancy, 1.0);
    }
    // 140 sites of each sub-lattice per period; the end rings of (20, 10)
    // hold ten sites of the first.
    EXPECT_EQ(perType[1], 290);
    EXPECT_EQ(perType[2], 280);

    // Armchair (10, 10): full rings of 20 at 0, 1.23 and 2.46, the last one
    // included although its sites compute a rounding error beyond the end.
    const AtomSiteArray armchair = buildNanotubeAtoms(tube(10, 10, 1));
    std::map<long, int> rings;
    for (const Point& q : positions(armchair))
        ++rings[std::lround(q.z * 100)];
    EXPECT_EQ(rings, (std::map<long, int>{{0, 20}, {123, 20}, {246, 20}}));

    // Two walls: the second follows the first, at the radius of (28, 14).
    const AtomSiteArray two = buildNanotubeAtoms(twoDefaultWalls());
    for (int i = 0; i < two.count; ++i)
        EXPECT_NEAR(std::hypot(two.items[i].x, two.items[i].y), i < 570 ? 10.3566 : 14.4993, 1e-3) << i;
}

TEST(NanotubeBuilder, RotationAndTranslationMoveOneWall)
{
    NanotubeParameters moved;
    moved.rotation[0] = 30.0f;
    moved.translation[0] = 5.0f;
    const AtomSiteArray plain = buildNanotubeAtoms(NanotubeParameters());
    const AtomSiteArray turned = buildNanotubeAtoms(moved);
    ASSERT_EQ(turned.count, plain.count);
    const double c = std::cos(gPi / 6), s = std::sin(gPi / 6);
    for (int i = 0; i < plain.count; ++i) {
        const AtomSite& a = plain.items[i];
        const AtomSite& b = turned.items[i];
        EXPECT_NEAR(b.x, c * a.x - s * a.y, 1e-4);
        EXPECT_NEAR(b.y, s * a.x + c * a.y, 1e-4);
        EXPECT_NEAR(b.z, a.z + 5.0, 1e-4);
    }
}

// Every wall on its cylinder, and the tube folded onto its length equal to L
// periods of an independent builder's tube.
TEST(NanotubeBuilder, AgreesWithIndependentReference)
{
    const auto reference = readReference();
    struct Row {
        int n, m, repeats;
        float rotation, translation;
    };
    const Row rows[] = {{20, 10, 2, 0, 0}, {10, 10, 1, 0, 0}, {10, 0, 1, 0, 0},  {6, 6, 3, 0, 0},
                        {28, 14, 2, 0, 0}, {8, 22, 1, 0, 0},  {22, 8, 1, 0, 0},  {20, 10, 2, 30, 5},
                        {12, 0, 5, 0, 0},  {9, 9, 4, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "(" << r.n << ", " << r.m << ") L " << r.repeats);
        const auto found = reference.find({r.n, r.m});
        ASSERT_NE(found, reference.end());
        const Reference& ref = found->second;
        NanotubeParameters p = tube(r.n, r.m, r.repeats);
        p.rotation[0] = r.rotation;
        p.translation[0] = r.translation;
        const AtomSiteArray atoms = buildNanotubeAtoms(p);
        const std::vector<Point> points = positions(atoms);
        for (const Point& q : points)
            ASSERT_NEAR(std::hypot(q.x, q.y), ref.radius, 1e-4);
        const auto wall = nanotubeWall(p, 0);
        ASSERT_TRUE(wall);
        EXPECT_NEAR(wall->length, r.repeats * ref.period, 1e-3);
        EXPECT_EQ(distinctFolded(points, wall->length), r.repeats * ref.atomsPerPeriod);
        // L periods and one closing ring: the rings at both ends hold as many
        // atoms, and the count is L periods of the reference plus one of them.
        int low = 0, high = 0;
        for (const Point& q : points) {
            low += std::fabs(q.z - r.translation) < 1e-3;
            high += std::fabs(q.z - r.translation - wall->length) < 1e-3;
        }
        EXPECT_GT(low, 0);
        EXPECT_EQ(low, high);
        EXPECT_EQ(atoms.count, r.repeats * ref.atomsPerPeriod + low);
        // No seam twins: no two atoms closer than a (slightly curved) bond.
        double shortest = 1e9;
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t j = i + 1; j < points.size(); ++j)
                shortest = std::min(shortest, std::hypot(points[i].x - points[j].x, points[i].y - points[j].y,
                                                         points[i].z - points[j].z));
        EXPECT_GT(shortest, 1.35);
    }

    // Too large for the reference builder: one period holds 4 (N^2 + NM + M^2) / dR sites.
    const AtomSiteArray big = buildNanotubeAtoms(tube(34, 33, 1));
    const auto wall = nanotubeWall(tube(34, 33, 1), 0);
    EXPECT_EQ(distinctFolded(positions(big), wall->length), 4 * (34 * 34 + 34 * 33 + 33 * 33));
}

TEST(NanotubeBuilder, WallsItCannotBuild)
{
    // Negative indices, both indices 0, no repeats and unknown elements are
    // skipped; the other walls are built as usual.
    NanotubeParameters p = twoDefaultWalls();
    p.numberOfWalls = 6;
    const int n[] = {20, 29, 0, 20, 20, 20};
    const int m[] = {10, -5, 0, 10, 10, 10};
    for (int w = 1; w < 6; ++w) {
        p.n[w] = n[w];
        p.m[w] = m[w];
        p.nIncrement[w] = p.mIncrement[w] = 0;
    }
    p.repeats[3] = 0;
    p.repeats[4] = -2;
    p.subLatticeType1[5] = 0;
    EXPECT_EQ(countNanotubeAtoms(p), 570);
    EXPECT_EQ(nanotubeName(p), "C-C Nanotube20_10");

    NanotubeParameters none = tube(0, 0, 1);
    EXPECT_EQ(buildNanotubeAtoms(none).count, 0);
    EXPECT_EQ(buildNanotubeCrystal(none), nullptr);

    // A list beyond what an int can index is refused before any site is tested.
    EXPECT_THROW(countNanotubeAtoms(tube(INT_MAX, INT_MAX - 1, 1)), std::length_error);
    NanotubeParameters longTube = tube(20, 10, INT_MAX);
    EXPECT_THROW(buildNanotubeAtoms(longTube), std::length_error);
}

TEST(NanotubeBuilder, CrystalIsABoxAroundTheTube)
{
    std::unique_ptr<TCrystal> crystal(buildNanotubeCrystal(NanotubeParameters()));
    ASSERT_TRUE(crystal);
    EXPECT_EQ(crystal->basisAtomCount, 570);
    EXPECT_STREQ(crystal->name, "C-C Nanotube20_10");
    EXPECT_NEAR(crystal->c, 22.5418 + 4.0, 1e-3);
    EXPECT_NEAR(crystal->a, 2 * 10.3566 + 4.0, 0.05);
}
