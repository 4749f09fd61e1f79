#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/annotations/3d_cuboid_selection.h"
#include "core/numeric.h"
#include "model/crystal/randomize_settings.h"
#include "slab_test_support.h"

namespace {

RandomizeSettings settingsOf(float amplitude, float distance, int attempts)
{
    RandomizeSettings s;
    s.maxDisplacementAmplitude = amplitude;
    s.commonDistance = distance;
    s.maxAttempts = attempts;
    return s;
}

std::vector<Vector3> slabPositions(const TCrossSection& section)
{
    std::vector<Vector3> out;
    for (int i = 0; i < section.displayCount; ++i)
        out.emplace_back(section.cellAtoms[i].x, section.cellAtoms[i].y, section.cellAtoms[i].z);
    return out;
}

} // namespace

TEST(CrossSectionRandomize, DistanceAttemptsAndWrapping)
{
    const auto crystal = cubicCrystal(4.0);
    const float depth = 4.0f;

    // No smallest distance: every atom moves by the amplitude at the first try.
    {
        TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
        const std::vector<Vector3> before = slabPositions(section);
        clearLog();
        const RandomizeSettings free = settingsOf(0.5f, 0.0f, 0);
        section.randomizeAtomsInSelection(&free, nullptr);
        EXPECT_FALSE(loggedText().contains("failures"));
        int wrapped = 0;
        const std::vector<Vector3> after = slabPositions(section);
        for (size_t i = 0; i < after.size(); ++i) {
            const Vector3 d = after[i] - before[i];
            const double moved = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            EXPECT_GE(after[i].z, 0.0);
            EXPECT_LE(after[i].z, depth);
            if (std::fabs(moved - 0.5) < 1e-5)
                continue;
            // Through the bottom face (or the top) and in again from the other side.
            const double dz = d.z > 0 ? d.z - depth : d.z + depth;
            EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + dz * dz), 0.5, 1e-5) << i;
            ++wrapped;
        }
        EXPECT_GT(wrapped, 0); // about half the 288 atoms lie on a face and leave it
    }

    // One try: every atom after the first meets an earlier one within 100 A,
    // counts one failure and is placed anyway.
    {
        TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
        clearLog();
        const RandomizeSettings crowded = settingsOf(0.5f, 100.0f, 0);
        section.randomizeAtomsInSelection(&crowded, nullptr);
        EXPECT_TRUE(loggedText().contains(
            "There were 287 failures to place atoms at required distance in 0 attempts"));
    }

    // A box holding no atom moves nothing and logs nothing.
    {
        TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
        const std::vector<Vector3> before = slabPositions(section);
        T3DCuboidSelection box(QPoint(0, 0), nullptr);
        placeSelectionBox(box, Vector3(100, 100, 100), Vector3(101, 101, 101));
        clearLog();
        const RandomizeSettings crowded = settingsOf(0.5f, 100.0f, 0);
        section.randomizeAtomsIn3DSelection(&crowded, &box);
        EXPECT_EQ(loggedText(), QString());
        const std::vector<Vector3> after = slabPositions(section);
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], before[i]);
    }
}

TEST(CrossSectionRandomize, GridAndAllPairsAcceptTheSameCandidates)
{
    // Copper, fcc: nearest neighbours 2.56 A apart, kept 2.3 A apart while
    // moving 0.4 A, which leaves many candidates too close.
    auto crystal = std::make_unique<TCrystal>();
    buildTestCrystal(*crystal, 3.615, 3.615, 3.615, {{29, 0.0, 0.0, 0.0}}, 225);
    TCrossSection grid(crystal.get(), sectionParameters(1, 1, 2, 30.0f, 30.0f, 12.0f));
    TCrossSection pairs(crystal.get(), sectionParameters(1, 1, 2, 30.0f, 30.0f, 12.0f));
    ASSERT_EQ(grid.displayCount, pairs.displayCount);
    ASSERT_GT(grid.displayCount, 1000);

    const RandomizeSettings settings = settingsOf(0.4f, 2.3f, 5);
    std::vector<char> all(size_t(grid.displayCount), 1);
    setRandomSeed(-17);
    const int gridFailures = grid.randomizeRecords(settings, all, ConflictSearch::kGrid);
    setRandomSeed(-17);
    const int pairFailures = pairs.randomizeRecords(settings, all, ConflictSearch::kAllPairs);
    EXPECT_EQ(gridFailures, pairFailures);
    EXPECT_GT(gridFailures, 0);
    for (int i = 0; i < grid.displayCount; ++i) {
        ASSERT_EQ(grid.displayAtoms[i].atom.x, pairs.displayAtoms[i].atom.x) << i;
        ASSERT_EQ(grid.displayAtoms[i].atom.y, pairs.displayAtoms[i].atom.y) << i;
        ASSERT_EQ(grid.displayAtoms[i].atom.z, pairs.displayAtoms[i].atom.z) << i;
    }
}
