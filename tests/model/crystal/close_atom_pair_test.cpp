// The check for atoms too close together, over a cell large enough that the
// search runs in several pieces on the pool's threads.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/crystal/crystal_checks.h"
#include "test_crystal_builder.h"

namespace {

// 27,000 copper atoms on a 2 angstrom grid in a 60 angstrom P 1 cell.
std::unique_ptr<TCrystal> gridCrystal()
{
    std::vector<CrystalTestSite> sites;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            for (int k = 0; k < 30; ++k)
                sites.push_back({29, (i + 0.5) / 30.0, (j + 0.5) / 30.0, (k + 0.5) / 30.0});
    return std::unique_ptr<TCrystal>(newCubicP1Crystal(60.0, sites));
}

// Moves cell atom i to dA angstroms along a from cell atom j.
void plant(TCrystal& crystal, int i, int j, double dA)
{
    crystal.cellAtoms[i].x = crystal.cellAtoms[j].x + dA / 60.0;
    crystal.cellAtoms[i].y = crystal.cellAtoms[j].y;
    crystal.cellAtoms[i].z = crystal.cellAtoms[j].z;
}

} // namespace

TEST(CloseAtomPair, TheClosestPairAndOfEqualOnesTheFirstInAtomOrder)
{
    // Atoms 24,310 and 25,010 and their partners share one x, so that equal
    // planted distances come out equal to the last bit.
    const struct {
        const char* what;
        int early, late;    // the atoms moved next to early + 1 and late + 1
        double dEarly, dLate;
        int first;          // the pair expected: (first, first + 1)
    } cases[] = {
        {"the later pair is closer", 200, 25000, 0.30, 0.25, 25000},
        {"the earlier pair is closer", 200, 25000, 0.25, 0.30, 200},
        {"equal distances", 24310, 25010, 0.25, 0.25, 24310},
    };
    for (const auto& c : cases) {
        auto crystal = gridCrystal();
        ASSERT_EQ(crystal->unitCellAtomCount, 27000);
        plant(*crystal, c.early, c.early + 1, c.dEarly);
        plant(*crystal, c.late, c.late + 1, c.dLate);
        CloseAtomPair pair;
        ASSERT_TRUE(findCloseAtomPair(*crystal, 0.5, pair)) << c.what;
        EXPECT_EQ(pair.first, c.first) << c.what;
        EXPECT_EQ(pair.second, c.first + 1) << c.what;
        EXPECT_NEAR(pair.distance, std::min(c.dEarly, c.dLate), 1e-9) << c.what;
    }
    auto clean = gridCrystal();
    CloseAtomPair none;
    EXPECT_FALSE(findCloseAtomPair(*clean, 0.5, none));
}
