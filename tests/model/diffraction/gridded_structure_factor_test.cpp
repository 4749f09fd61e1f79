// The structure factors of a whole table from the atoms spread on a grid and
// Fourier transformed hold the direct sum's values, on every kind of cell,
// and a large cell's ring pattern takes them: the rings of one cell with
// their values.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "../crystal/test_crystal_builder.h"
#include "core/numeric.h"
#include "model/diffraction/recip_lattice.h"
#include "recorded_log.h"
#include "silicon_supercell.h"

namespace {

// Random sites of three elements with different B, so that the table has
// strong and weak reflections and several scattering-factor keys.
std::vector<CrystalTestSite> randomSites(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int elements[] = {8, 14, 26};
    const double b[] = {0.4, 0.7, 0.3};
    std::vector<CrystalTestSite> sites;
    for (int i = 0; i < count; ++i)
        sites.push_back({elements[i % 3], uniform(random), uniform(random), uniform(random), b[i % 3]});
    return sites;
}

std::unique_ptr<TRecipLattice> ringTable(TCrystal* crystal, float gMax, StructureFactorMethod method)
{
    auto lattice = std::make_unique<TRecipLattice>(crystal, kRingPattern, true, false);
    lattice->maxGVector = gMax;
    lattice->structureFactorMethod = method;
    EXPECT_TRUE(lattice->buildReflectionTable(false));
    return lattice;
}

// The radius (pixels) and potential of every drawn ring.
std::map<int, float> paintedRings(TRecipLattice& lattice)
{
    lattice.bounds = QRect(0, 0, 750, 620);
    QImage image(750, 620, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        lattice.draw(&painter);
    }
    std::map<int, float> rings;
    for (const Reflection& r : lattice.reflections)
        if (r.drawn && r.gSquared > 0.0f)
            rings[saturatingRound<int>(r.gLength * lattice.cameraLength)] = r.potential;
    return rings;
}

} // namespace

TEST(GriddedStructureFactors, HoldTheDirectSumOnEveryKindOfCell)
{
    struct Case {
        const char* name;
        double a, b, c, alpha, beta, gamma;
    } cases[] = {
        {"cubic", 14.0, 14.0, 14.0, 90, 90, 90},
        {"hexagonal", 12.5, 12.5, 15.0, 90, 90, 120},
        {"monoclinic", 11.0, 13.0, 15.5, 90, 131.7, 90},
        {"triclinic", 10.5, 12.0, 14.0, 78.0, 97.0, 109.0},
    };
    unsigned seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CrystalTestSite> sites = randomSites(150, seed++);
        auto crystal = [&] { return newTestCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, sites, 1); };
        RecordedLog log;
        const auto direct = ringTable(crystal(), 1.6f, StructureFactorMethod::DirectSum);
        EXPECT_FALSE(log.text().contains("grid"));
        const auto gridded = ringTable(crystal(), 1.6f, StructureFactorMethod::Gridded);
        EXPECT_TRUE(log.text().contains("Structure factors from the atoms on a")) << log.text().toStdString();
        ASSERT_TRUE(direct->hasTable() && gridded->hasTable());
        ASSERT_EQ(direct->entryCount(), gridded->entryCount());
        EXPECT_NEAR(gridded->maxStructureFactor, direct->maxStructureFactor, 1e-3 * direct->maxStructureFactor);
        const float gMax2 = direct->maxGVector * direct->maxGVector;
        int compared = 0, weak = 0;
        for (int64_t i = 0; i < direct->entryCount(); ++i) {
            const Reflection& d = direct->reflections[static_cast<size_t>(i)];
            const Reflection& g = gridded->reflections[static_cast<size_t>(i)];
            ASSERT_TRUE(d.h == g.h && d.k == g.k && d.l == g.l && d.gSquared == g.gSquared);
            if (!(d.gSquared <= gMax2)) {
                EXPECT_EQ(g.potential, 0.0f);
                continue;
            }
            // Every value to 1e-3 of itself, down to a floor far below the
            // smallest value a pattern draws (1e-6 of the largest).
            const float tolerance = std::max(1e-3f * d.potential, 1e-6f * direct->maxStructureFactor);
            if (std::fabs(g.potential - d.potential) > tolerance) {
                ADD_FAILURE() << d.h << " " << d.k << " " << d.l << ": " << g.potential << " against " << d.potential;
                return;
            }
            ++compared;
            weak += d.potential < 0.05f * direct->maxStructureFactor;
        }
        // Thousands of reflections, many of them weak.
        EXPECT_GT(compared, 20000);
        EXPECT_GT(weak, compared / 4);
    }
}

// A ring pattern of a silicon supercell takes the grid by itself and shows the
// rings of one cell, each with its value; the reflections between the cell's
// are left far below the drawing's minimum.
TEST(GriddedStructureFactors, ASupercellsRingPatternKeepsTheRingsOfOneCell)
{
    constexpr int n = 6;
    RecordedLog log;
    TRecipLattice cell(siliconSupercell(1), kRingPattern, true, false);
    cell.maxGVector = 1.5f;
    ASSERT_TRUE(cell.buildReflectionTable(false));
    EXPECT_FALSE(log.text().contains("grid"));
    TRecipLattice supercell(siliconSupercell(n), kRingPattern, true, false);
    supercell.maxGVector = 1.5f;
    ASSERT_TRUE(supercell.buildReflectionTable(false));
    EXPECT_TRUE(log.text().contains("Structure factors from the atoms on a")) << log.text().toStdString();
    ASSERT_TRUE(supercell.hasTable());

    EXPECT_NEAR(supercell.maxStructureFactor, cell.maxStructureFactor, 1e-3 * cell.maxStructureFactor);
    const float gMax2 = 1.5f * 1.5f;
    for (const Reflection& r : supercell.reflections) {
        if (!(r.gSquared < gMax2))
            continue;
        if (r.h % n == 0 && r.k % n == 0 && r.l % n == 0) {
            const Reflection* one = cell.findReflection(r.h / n, r.k / n, r.l / n);
            ASSERT_NE(one, nullptr);
            ASSERT_NEAR(r.potential, one->potential, 1e-3 * one->potential + 1e-4f)
                << r.h << " " << r.k << " " << r.l;
        } else {
            ASSERT_LT(r.potential, 1e-3f * cell.minStructureFactor) << r.h << " " << r.k << " " << r.l;
        }
    }
    const std::map<int, float> cellRings = paintedRings(cell), supercellRings = paintedRings(supercell);
    EXPECT_GT(cellRings.size(), 5u);
    ASSERT_EQ(supercellRings.size(), cellRings.size());
    for (const auto& [radius, potential] : cellRings) {
        ASSERT_EQ(supercellRings.count(radius), 1u) << radius;
        EXPECT_NEAR(supercellRings.at(radius), potential, 1e-3 * potential) << radius;
    }
}
