// The x axis of a zone: the zone's plane lattice of reflections and its
// reduced basis, the axis chosen among the zone's shortest reflections (the
// same as a search of the whole table finds where the zone has a strong
// reflection), and the work that choice costs, counted, for cells of any size.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "../crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/diffraction/zone_lattice.h"
#include "silicon_supercell.h"

namespace {

struct Metric {
    double g[3][3];
    double dot(const int64_t a[3], const int64_t b[3]) const
    {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += static_cast<double>(a[i]) * g[i][j] * static_cast<double>(b[j]);
        return sum;
    }
};

// The reciprocal metric of a lattice's cell.
Metric metricOf(const TRecipLattice& p)
{
    const double a = p.aStar, b = p.bStar, c = p.cStar;
    return {{{a * a, a * b * p.cosGammaStar, a * c * p.cosBetaStar},
             {a * b * p.cosGammaStar, b * b, b * c * p.cosAlphaStar},
             {a * c * p.cosBetaStar, b * c * p.cosAlphaStar, c * c}}};
}

TCrystal* cell(const char* name)
{
    const std::string n = name;
    if (n == "Cu")
        return newTestCrystal(3.615, 3.615, 3.615, 90, 90, 90, {{29, 0, 0, 0}}, 225);
    if (n == "Si")
        return newTestCrystal(5.431, 5.431, 5.431, 90, 90, 90, {{14, 0, 0, 0}}, 227);
    if (n == "ZnO")
        return newTestCrystal(3.2495, 3.2495, 5.2069, 90, 90, 120,
                              {{30, 1.0 / 3, 2.0 / 3, 0}, {8, 1.0 / 3, 2.0 / 3, 0.382}}, 186);
    if (n == "C2/m")
        return newTestCrystal(15.4, 4.2, 11.6, 90, 131.7, 90, {{52, 0.1, 0, 0.3}, {53, 0.35, 0, 0.15}}, 12);
    // Triclinic, two light atoms: weak reflections among strong ones.
    return newTestCrystal(6.1, 7.3, 8.2, 81, 77, 69, {{6, 0.1, 0.2, 0.3}, {8, 0.4, 0.1, 0.7}, {26, 0, 0, 0}}, 2);
}

// The x axis as a search of the whole table finds it: the shortest reflection
// of the zone (exactly in it) within the largest g whose potential exceeds
// the minimum, the first in the table's order among equal lengths; the
// zone's shortest reflection when none does.
Vector4 axisFromWholeTable(TRecipLattice& p, const int64_t zone[3])
{
    const float gMax2 = p.maxGVector * p.maxGVector;
    float strong = 1e20f, any = 1e20f;
    Vector4 strongAxis, anyAxis;
    for (int l = -p.lMax; l <= p.lMax; ++l)
        for (int k = -p.kMax; k <= p.kMax; ++k)
            for (int h = -p.hMax; h <= p.hMax; ++h) {
                if (h * zone[0] + k * zone[1] + l * zone[2] != 0)
                    continue;
                const Reflection* r = p.reflectionAt(h, k, l);
                if (!(r->gSquared < gMax2) || !(r->gSquared > 0.0f))
                    continue;
                if (r->gLength < any) {
                    any = r->gLength;
                    anyAxis = Vector4(h, k, l);
                }
                if (r->potential > p.minStructureFactor && r->gLength < strong) {
                    strong = r->gLength;
                    strongAxis = Vector4(h, k, l);
                }
            }
    return strong < 1e20f ? strongAxis : anyAxis;
}

bool inZone(const Vector4& g, const Vector4& zone)
{
    return g.x * zone.x + g.y * zone.y + g.z * zone.z == 0.0;
}

} // namespace

TEST(ZoneLattice, WholeDirectionsAndReducedBases)
{
    const struct {
        Vector4 typed;
        int64_t whole[3];
    } directions[] = {{{2, 4, 6}, {1, 2, 3}},   {{0.5, 0, 1}, {1, 0, 2}},     {{0, 0, -5}, {0, 0, -1}},
                      {{1, 1, 368}, {1, 1, 368}}, {{0.333333, 1, 0}, {1, 3, 0}}, {{-3, 5, 7}, {-3, 5, 7}}};
    int64_t out[3];
    for (const auto& d : directions) {
        SCOPED_TRACE(testing::Message() << d.typed.x << " " << d.typed.y << " " << d.typed.z);
        ASSERT_TRUE(wholeDirection(d.typed, out));
        EXPECT_EQ(std::vector<int64_t>(out, out + 3), std::vector<int64_t>(d.whole, d.whole + 3));
    }
    EXPECT_FALSE(wholeDirection(Vector4(0, 0, 0), out));
    EXPECT_FALSE(wholeDirection(Vector4(std::nan(""), 1, 0), out));

    // In cubic, hexagonal, monoclinic and triclinic metrics: the basis lies
    // in the zone, spans all of it (first x second is the zone), is reduced,
    // and its first vector is as short as the shortest reflection of the
    // zone found by brute force.
    for (const char* name : {"Cu", "ZnO", "C2/m", "triclinic"}) {
        TRecipLattice p(cell(name), kSADPattern, true, false);
        const Metric m = metricOf(p);
        for (const auto& d : directions) {
            SCOPED_TRACE(testing::Message() << name << " [" << d.whole[0] << " " << d.whole[1] << " " << d.whole[2]
                                            << "]");
            ZoneBasis basis;
            ASSERT_TRUE(reducedZoneBasis(d.whole, m.g, basis));
            const int64_t* f = basis.first;
            const int64_t* s = basis.second;
            EXPECT_EQ(f[0] * d.whole[0] + f[1] * d.whole[1] + f[2] * d.whole[2], 0);
            EXPECT_EQ(s[0] * d.whole[0] + s[1] * d.whole[1] + s[2] * d.whole[2], 0);
            const int64_t cross[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
            const int64_t sign = cross[0] == d.whole[0] && cross[1] == d.whole[1] && cross[2] == d.whole[2] ? 1 : -1;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(cross[i], sign * d.whole[i]);
            const double ff = m.dot(f, f), ss = m.dot(s, s), fs = m.dot(f, s);
            EXPECT_LE(ff, ss * (1 + 1e-12));
            EXPECT_LE(2.0 * std::fabs(fs), ff * (1 + 1e-9));
            double shortest = 1e300;
            for (int64_t h = -12; h <= 12; ++h)
                for (int64_t k = -12; k <= 12; ++k)
                    for (int64_t l = -12; l <= 12; ++l) {
                        const int64_t v[3] = {h, k, l};
                        if ((h || k || l) && h * d.whole[0] + k * d.whole[1] + l * d.whole[2] == 0)
                            shortest = std::min(shortest, m.dot(v, v));
                    }
            EXPECT_NEAR(ff, shortest, 1e-9 * shortest);
        }
    }
}

// The zone's x axis, before the table (what a dialog shows) and with it (what
// the pattern takes), is the one a search of the whole table finds, in 40
// zones of five cells; each is a reflection of the zone, never 0 0 0.
TEST(ZoneXAxis, IsTheShortestStrongReflectionOfTheZone)
{
    const int64_t zones[][3] = {{0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 2, 3}, {3, 5, 7}, {0, 1, -1}, {2, -1, 0}};
    for (const char* name : {"Cu", "Si", "ZnO", "C2/m", "triclinic"}) {
        for (DiffractionPatternKind kind : {kSADPattern, kKinematicalCBEDPattern}) {
            TRecipLattice withTable(cell(name), kind, true, true);
            TRecipLattice before(cell(name), kind, true, false);
            ASSERT_TRUE(withTable.hasTable());
            ASSERT_FALSE(withTable.limitsTable());
            ASSERT_FALSE(before.hasTable());
            for (const auto& z : zones) {
                SCOPED_TRACE(testing::Message() << name << (kind == kSADPattern ? " SAD [" : " CBED [") << z[0] << " "
                                                << z[1] << " " << z[2] << "]");
                const Vector4 zone(z[0], z[1], z[2]);
                const Vector4 expected = axisFromWholeTable(withTable, z);
                ASSERT_NE(expected, Vector4());
                EXPECT_EQ(withTable.xAxisOfZone(zone), expected);
                EXPECT_EQ(before.xAxisOfZone(zone), expected);
                Vector4 found;
                withTable.findShortestGInZone(zone, found);
                EXPECT_EQ(found, expected);
            }
        }
    }
}

// The work of choosing an axis does not grow with the cell: P 1 cells of one
// V atom, 40, 137 and 270 A across (whose potentials all fall below the
// minimum), and silicon supercells (many atoms, strong reflections far out),
// count at most the same bounded number of structure factors, and get an
// axis in the zone. 0 0 0 has no axis and costs nothing.
TEST(ZoneXAxis, CostsABoundedCountOfStructureFactorsWhateverTheCell)
{
    const Vector4 zones[] = {{0, 0, 1}, {1, 1, 0}, {1, 2, 3}, {0, 0, 0}};
    constexpr int64_t kBound = 10000;
    std::vector<int64_t> oneAtomCounts;
    struct Cell {
        std::string name;
        TCrystal* crystal;
    };
    std::vector<Cell> cells;
    for (double a : {40.0, 137.0, 270.0})
        cells.push_back({"P 1 V " + std::to_string(int(a)), newCubicP1Crystal(a, {{23, 0.1, 0.2, 0.3}})});
    cells.push_back({"Si 5 x 5 x 5", siliconSupercell(5)});
    cells.push_back({"Si 12 x 12 x 12", siliconSupercell(12)});
    for (const Cell& c : cells) {
        for (DiffractionPatternKind kind : {kSADPattern, kKinematicalCBEDPattern}) {
            TRecipLattice p(c.crystal ? new TCrystal(*c.crystal) : nullptr, kind, true, false);
            for (const Vector4& zone : zones) {
                SCOPED_TRACE(testing::Message() << c.name << " kind " << kind << " [" << zone.x << " " << zone.y << " "
                                                << zone.z << "]");
                const int64_t before = structureFactorsComputed();
                const Vector4 axis = p.xAxisOfZone(zone);
                const int64_t counted = structureFactorsComputed() - before;
                EXPECT_LE(counted, kBound);
                EXPECT_FALSE(p.hasTable());
                if (zone == Vector4()) {
                    EXPECT_EQ(axis, Vector4());
                    EXPECT_EQ(counted, 0);
                    continue;
                }
                EXPECT_NE(axis, Vector4());
                EXPECT_TRUE(inZone(axis, zone));
                if (c.name.rfind("P 1", 0) == 0)
                    oneAtomCounts.push_back(counted);
            }
        }
        delete c.crystal;
    }
    // The one-atom cells cost the same, however large.
    ASSERT_FALSE(oneAtomCounts.empty());
    for (int64_t n : oneAtomCounts)
        EXPECT_EQ(n, oneAtomCounts.front());
}
