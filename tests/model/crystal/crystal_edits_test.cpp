#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "crystal_edits_support.h"

TEST(CrystalEdits, ExtendDoublesTheCellAlongA)
{
    TCrystal crystal;
    buildTestCrystal(crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {29, 0.5, 0.0, 0.0}});
    const double volume = crystal.volume;
    crystal.modified = false;
    crystal.extendCrystal(2, 1, 1);
    EXPECT_DOUBLE_EQ(crystal.a, 8.0);
    EXPECT_DOUBLE_EQ(crystal.b, 4.0);
    EXPECT_EQ(crystal.spaceGroupNumber, 1);
    EXPECT_EQ(crystal.symmetryOperatorCount, 1);
    EXPECT_NEAR(crystal.volume, 2.0 * volume, 1e-9);
    EXPECT_EQ(crystal.basisAtomCount, 4);
    EXPECT_EQ(sortedCellX(crystal), (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    EXPECT_TRUE(crystal.modified);
    EXPECT_GT(crystal.displayCount, 4); // rebuilt, with its far-face images

    // 400 million atoms, fewer than an int counts but more than a machine
    // holds: refused before anything is allocated, the crystal as it was.
    crystal.modified = false;
    EXPECT_FALSE(crystal.extendCrystal(999, 999, 100));
    EXPECT_DOUBLE_EQ(crystal.a, 8.0);
    EXPECT_EQ(crystal.basisAtomCount, 4);
    EXPECT_EQ(crystal.unitCellAtomCount, 4);
    EXPECT_FALSE(crystal.modified);
}

// Atoms are refused beyond what an int counts, and beyond half of the
// memory the system can still give when that can be told.
TEST(CrystalEdits, AtomsFitInHalfTheFreeMemory)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double count;
        qint64 available;
        bool fits;
    } cases[] = {{1000, 200000, true},   {1000, 199999, false}, {0, 0, true},
                 {-1, 200000, false},    {nan, -1, false},      {2147483647.0, -1, true},
                 {2147483648.0, -1, false}, {2147483648.0, qint64(1) << 50, false}};
    for (const auto& c : cases)
        EXPECT_EQ(atomsFitInMemory(c.count, 100, c.available), c.fits) << c.count << " " << c.available;
    // A refusal names the atoms, what their build needs (twice their
    // bytes) and what can still be given.
    EXPECT_EQ(atomsMemoryRefusal(1000, 100, "atoms of a crystal", 150000),
              "There is not enough memory for 1000 atoms of a crystal (195.3 KB); 146.5 KB can still be given.");
}

TEST(CrystalEdits, ShownBlockBecomesTheCellWithoutFarFaceImagesOrRemovedAtoms)
{
    TCrystal crystal; // copper at the origin of a 4 angstrom cube
    crystal.setNumberOfUnitCells(2, 2, 1);
    crystal.buildDisplayList();
    // Remove the atom of the block shown at (1, 1, 0).
    for (int i = 0; i < crystal.displayCount; ++i) {
        DisplayAtom& shown = crystal.displayAtoms[i];
        if (shown.atom.x == 1.0 && shown.atom.y == 1.0 && shown.atom.z == 0.0)
            shown.setState(kAtomRemoved);
    }
    crystal.atomsEdited = true;
    crystal.makeShownAtomsUnitCell();
    EXPECT_FALSE(crystal.atomsEdited);
    EXPECT_DOUBLE_EQ(crystal.a, 8.0);
    EXPECT_DOUBLE_EQ(crystal.b, 8.0);
    EXPECT_DOUBLE_EQ(crystal.c, 4.0);
    EXPECT_EQ(crystal.numCellsA, 1);
    ASSERT_EQ(crystal.basisAtomCount, 3);
    std::vector<std::pair<double, double>> sites;
    for (int i = 0; i < crystal.basisAtomCount; ++i) {
        EXPECT_DOUBLE_EQ(crystal.basisAtoms[i].z, 0.0);
        sites.emplace_back(crystal.basisAtoms[i].x, crystal.basisAtoms[i].y);
    }
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<std::pair<double, double>>{{0.0, 0.0}, {0.0, 0.5}, {0.5, 0.0}}));
}

TEST(CrystalEdits, ScalingKeepsTheCentreAndCropsTheRest)
{
    TCrystal crystal;
    buildTestCrystal(crystal, 4.0, 4.0, 4.0, {{29, 0.1, 0.5, 0.5}, {29, 0.3, 0.5, 0.5}, {29, 0.6, 0.5, 0.5}});
    crystal.scaleUnitCellVolume(0.5f, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(crystal.a, 2.0);
    EXPECT_EQ(sortedCellX(crystal), (std::vector<double>{0.1, 0.7}));

    // Scaling up leaves room around the old atoms: the atom at x = 0 and its
    // image at x = 1 both stay.
    TCrystal corner;
    corner.scaleUnitCellVolume(2.0f, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(corner.a, 8.0);
    EXPECT_EQ(sortedCellX(corner), (std::vector<double>{0.25, 0.75}));
}

// The atoms a scaling would keep, told before the cell is touched, are the
// atoms the scaled cell holds.
TEST(CrystalEdits, AtomsKeptByScalingAreTheAtomsTheScaledCellHolds)
{
    const std::vector<CrystalTestSite> line = {{29, 0.1, 0.5, 0.5}, {29, 0.3, 0.5, 0.5}, {29, 0.6, 0.5, 0.5}};
    const std::vector<CrystalTestSite> faces = {{29, 0.0, 0.0, 0.0}, {29, 0.5, 0.5, 0.0}, {29, 0.5, 0.0, 0.5}};
    const float factors[][3] = {{0.5f, 1, 1}, {2, 1, 1}, {1, 1, 1}, {0.1f, 0.1f, 0.1f},
                                {1.5f, 0.7f, 1}, {0.5f, 0.5f, 0.5f}, {3, 3, 3}};
    for (const auto* sites : {&line, &faces})
        for (const auto& f : factors) {
            SCOPED_TRACE(testing::Message() << sites->size() << " " << f[0] << " " << f[1] << " " << f[2]);
            TCrystal crystal;
            buildTestCrystal(crystal, 4.0, 4.0, 4.0, *sites);
            const int64_t kept = crystal.atomsKeptByScaling(f[0], f[1], f[2]);
            EXPECT_DOUBLE_EQ(crystal.a, 4.0);
            crystal.scaleUnitCellVolume(f[0], f[1], f[2]);
            EXPECT_EQ(kept, crystal.unitCellAtomCount);
        }
    TCrystal crystal;
    buildTestCrystal(crystal, 4.0, 4.0, 4.0, faces);
    EXPECT_EQ(crystal.atomsKeptByScaling(0.5f, 0.5f, 0.5f), 0);
}

TEST(CrystalEdits, AssignStructureTakesCellAndBasis)
{
    TCrystal crystal;
    TCrystal other;
    buildTestCrystal(other, 5.64, 5.64, 5.64, {{11, 0.0, 0.0, 0.0}, {17, 0.5, 0.5, 0.5}}, 225);
    const AtomSite* oldBasis = crystal.basisAtoms;
    crystal.assignStructure(other);
    EXPECT_DOUBLE_EQ(crystal.a, 5.64);
    EXPECT_EQ(crystal.spaceGroupNumber, 225);
    EXPECT_EQ(crystal.basisAtomCount, 2);
    EXPECT_EQ(crystal.unitCellAtomCount, 8);
    EXPECT_EQ(other.basisAtoms, oldBasis); // the arrays were exchanged
    EXPECT_EQ(other.basisAtomCount, 1);
}

TEST(CrystalEdits, BoundaryAtomsCloseTheCell)
{
    TCrystal crystal;
    crystal.buildBoundaryAtoms();
    ASSERT_EQ(crystal.boundaryAtomCount, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(std::fabs(crystal.boundaryAtoms[i].x), 2.0);
        EXPECT_DOUBLE_EQ(std::fabs(crystal.boundaryAtoms[i].y), 2.0);
        EXPECT_DOUBLE_EQ(std::fabs(crystal.boundaryAtoms[i].z), 2.0);
    }
    EXPECT_FLOAT_EQ(crystal.largestAtomDiameter, static_cast<float>(2.0 * crystal.cellAtoms[0].radius));
    crystal.freeBoundaryAtoms();
    EXPECT_EQ(crystal.boundaryAtoms, nullptr);
}
