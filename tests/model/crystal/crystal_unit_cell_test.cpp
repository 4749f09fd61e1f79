#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "scripted_user_interaction.h"
#include "test_crystal_builder.h"

namespace {

const double kRad = std::asin(1.0) / 90.0;

using Site = CrystalTestSite;

// A crystal with the given cell and basis, expanded in a space group.
void build(TCrystal& crystal, double a, double b, double c, double alpha, double beta, double gamma,
           const std::vector<Site>& basis, int group, bool alternate = false)
{
    setTestCell(crystal, a, b, c, alpha * kRad, beta * kRad, gamma * kRad);
    setTestBasis(crystal, basis, false);
    crystal.setSpaceGroup(static_cast<int16_t>(group), alternate);
}

std::vector<std::string> infoLines;
void captureLine(const char* text)
{
    infoLines.emplace_back(text);
}

// The fill as a plain scan over every atom placed so far.
int referenceFill(TCrystal& crystal)
{
    int count = 0;
    for (int j = 0; j < crystal.basisAtomCount; ++j) {
        if (!crystal.checkSiteOccupancy(j, count))
            continue;
        const AtomSite& atom = crystal.basisAtoms[j];
        for (int k = 0; k < crystal.symmetryOperatorCount; ++k) {
            Vector4 p(atom.x, atom.y, atom.z, 1.0);
            transformVector(p, crystal.symmetryMatrices[k], p);
            p = Vector4(fractionalPart(p.x), fractionalPart(p.y), fractionalPart(p.z));
            if (crystal.isDuplicateCellAtom(crystal.cellAtoms, j, p.x, p.y, p.z, count))
                continue;
            crystal.cellAtoms[count] = atom;
            crystal.cellAtoms[count].x = p.x;
            crystal.cellAtoms[count].y = p.y;
            crystal.cellAtoms[count].z = p.z;
            crystal.cellAtoms[count++].basisIndex = j;
        }
    }
    return count;
}

} // namespace

TEST(UnitCellFill, KnownStructures)
{
    struct Case {
        const char* name;
        double a, c, gamma;
        std::vector<Site> basis;
        int group;
        bool alternate;
        int atoms;
        double shortest; // angstroms
    };
    const Case cases[] = {
        {"NaCl", 5.64, 5.64, 90, {{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}}, 225, false, 8, 2.82},
        {"Si origin 1", 5.431, 5.431, 90, {{14, 0, 0, 0}}, 227, false, 8, 5.431 * std::sqrt(3.0) / 4},
        {"Si origin 2", 5.431, 5.431, 90, {{14, 0.125, 0.125, 0.125}}, 227, true, 8, 5.431 * std::sqrt(3.0) / 4},
        {"corundum", 4.759, 12.991, 120, {{13, 0, 0, 0.35216}, {8, 0.30624, 0, 0.25}}, 167, false, 30, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCrystal crystal;
        build(crystal, c.a, c.a, c.c, 90, 90, c.gamma, c.basis, c.group, c.alternate);
        EXPECT_EQ(crystal.unitCellAtomCount, c.atoms);
        for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
            const AtomSite& atom = crystal.cellAtoms[i];
            EXPECT_TRUE(atom.x >= 0 && atom.x < 1 && atom.y >= 0 && atom.y < 1 && atom.z >= 0 && atom.z < 1);
            EXPECT_EQ(crystal.basisAtoms[atom.basisIndex].atomicNumber, atom.atomicNumber);
        }
        if (c.shortest > 0) {
            EXPECT_NEAR(crystal.minimumAtomDistance, c.shortest * 1.01, 1e-4);
        }
    }
}

TEST(UnitCellFill, SiteRulesAndDuplicates)
{
    infoLines.clear();
    setInfoLineLogger(captureLine);
    TCrystal crystal;
    // Fe and Ni share a site (both kept, summed occupancy 1.2 is reported);
    // a second Fe 0.04 angstrom away is a site of its own (its images, 0.08
    // angstrom apart about the centre, are one atom; with the Ni there the
    // site holds 1.6); two Cu just inside either cell edge, 0.0004 angstrom
    // apart across it, are one place; an O at the place of another O's image
    // stays out even with a different B.
    build(crystal, 4, 4, 4, 90, 90, 90,
          {{26, 0.5, 0.5, 0.5, 0.5, 0.6}, {28, 0.5, 0.5, 0.5, 0.5, 0.6}, {26, 0.51, 0.5, 0.5},
           {29, 0.00005, 0.3, 0.3}, {29, 0.99995, 0.3, 0.3}, {8, 0.2, 0.2, 0.2, 1.0}, {8, 0.8, 0.8, 0.8, 2.0}},
          2);
    setInfoLineLogger(nullptr);
    // Fe, Ni, the second Fe: 1 each (the centre is invariant); Cu: 2; O: 2.
    EXPECT_EQ(crystal.unitCellAtomCount, 7);
    ASSERT_EQ(infoLines.size(), 2u);
    EXPECT_EQ(infoLines[0], "Occupancy at (0.5000,0.5000,0.5000) is 1.20 ( greater than 1)");
    EXPECT_EQ(infoLines[1], "Occupancy at (0.5100,0.5000,0.5000) is 1.60 ( greater than 1)");
    EXPECT_NEAR(crystal.minimumAtomDistance, 0.0, 1e-6); // Fe and Ni coincide

    // Partial rows of one element on one site fill it together, each image
    // drawn once with the summed occupancy (at most 1): 0.655 + 0.345 on a
    // general position, 0.5 + 0.25 on a centre of symmetry, 0.6 + 1 there.
    build(crystal, 4, 4, 4, 90, 90, 90,
          {{8, 0.2, 0.3, 0.4, 0.5, 0.655}, {8, 0.2, 0.3, 0.4, 0.6, 0.345}, {8, 0, 0, 0, 0.5, 0.5},
           {8, 0, 0, 0, 0.5, 0.25}, {26, 0.5, 0.5, 0.5, 0.5, 0.6}, {26, 0.5, 0.5, 0.5, 0.5, 1.0}},
          2);
    std::vector<double> occupancies;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        occupancies.push_back(crystal.cellAtoms[i].occupancy);
    std::sort(occupancies.begin(), occupancies.end());
    ASSERT_EQ(occupancies.size(), 4u);
    EXPECT_DOUBLE_EQ(occupancies[0], 0.75);
    EXPECT_NEAR(occupancies[1], 1.0, 1e-15);
    EXPECT_NEAR(occupancies[2], 1.0, 1e-15);
    EXPECT_EQ(occupancies[3], 1.0);

    build(crystal, 4, 4, 4, 90, 90, 90, {}, 1);
    EXPECT_EQ(crystal.unitCellAtomCount, 0);
    EXPECT_EQ(crystal.minimumAtomDistance, 10000.0f);
}

TEST(UnitCellFill, BucketedFillMatchesThePlainScan)
{
    // Random atoms of three elements, many placed on or near special positions
    // and near each other, in a monoclinic and a cubic group.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double special[] = {0.0, 0.25, 0.5, 0.75, 1.0 / 3.0, 0.01};
    for (int group : {14, 221}) {
        SCOPED_TRACE(group);
        std::vector<Site> basis;
        for (int i = 0; i < 120; ++i) {
            Site s{8 + int(uniform(random) * 3), uniform(random), uniform(random), uniform(random)};
            if (uniform(random) < 0.5)
                s.x = special[int(uniform(random) * 6)] + 0.004 * uniform(random);
            if (uniform(random) < 0.5)
                s.zz = special[int(uniform(random) * 6)];
            s.B = uniform(random) < 0.8 ? 0.5 : 1.0;
            s.occupancy = uniform(random) < 0.9 ? 1.0 : 0.4;
            basis.push_back(s);
        }
        TCrystal crystal;
        build(crystal, 9.0, 7.0, 8.0, 90, group == 14 ? 105 : 90, 90, basis, group);
        const int count = crystal.unitCellAtomCount;
        std::vector<AtomSite> filled(crystal.cellAtoms, crystal.cellAtoms + count);
        const float shortest = crystal.minimumAtomDistance;

        EXPECT_EQ(referenceFill(crystal), count);
        // The scan draws each atom at its first image; the fill draws images
        // that are points apart at their mean, within the site's 0.1
        // angstrom of the first.
        const double lengths[3] = {9.0, 7.0, 8.0};
        for (int i = 0; i < count; ++i) {
            const double scanned[3] = {crystal.cellAtoms[i].x, crystal.cellAtoms[i].y, crystal.cellAtoms[i].z};
            const double drawn[3] = {filled[i].x, filled[i].y, filled[i].z};
            for (int k = 0; k < 3; ++k) {
                const double d = drawn[k] - scanned[k];
                EXPECT_LT(std::fabs(d - std::nearbyint(d)) * lengths[k], 0.1) << i << " axis " << k;
            }
            EXPECT_EQ(crystal.cellAtoms[i].basisIndex, filled[i].basisIndex);
        }
        double best = 10000.0;
        for (int j = 0; j < count; ++j)
            for (int i = 0; i < j; ++i)
                best = std::min(best, vectorLength(crystal.fractionalToCartesian(
                                          Vector3(filled[j].x - filled[i].x, filled[j].y - filled[i].y,
                                                  filled[j].z - filled[i].z))));
        EXPECT_FLOAT_EQ(shortest, static_cast<float>(best * 1.01));
    }
}

// Atoms crowded into a sliver of the cell (most of them within 0.001
// angstrom of a line 0.2 angstrom long, a few spread over the cell) still
// give the exact shortest distance, as a plain scan of every pair finds
// it. The crowded atoms are of 85 elements, no two of one element at one
// place (which would be one atom).
TEST(UnitCellFill, ShortestDistanceOfCrowdedAtoms)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<Site> basis;
    for (int i = 0, crowded = 0; i < 1500; ++i) {
        if (i % 100 == 0) {
            basis.push_back(Site{6, uniform(random), uniform(random), uniform(random)});
            continue;
        }
        const double along = 0.012 / 10.0 * (crowded / 85) + 1e-5 * (uniform(random) - 0.5);
        basis.push_back(Site{1 + crowded % 85, 0.5 + along, 0.5 + 1e-4 * (uniform(random) - 0.5),
                             0.5 + 1e-4 * (uniform(random) - 0.5)});
        ++crowded;
    }
    TCrystal crystal;
    build(crystal, 10.0, 11.0, 12.0, 90, 90, 90, basis, 1);
    ASSERT_EQ(crystal.unitCellAtomCount, 1500);
    double best = 10000.0;
    for (int j = 0; j < crystal.unitCellAtomCount; ++j)
        for (int i = 0; i < j; ++i) {
            const AtomSite& p = crystal.cellAtoms[j];
            const AtomSite& q = crystal.cellAtoms[i];
            best = std::min(best, vectorLength(crystal.fractionalToCartesian(Vector3(p.x - q.x, p.y - q.y, p.z - q.z))));
        }
    EXPECT_FLOAT_EQ(crystal.minimumAtomDistance, static_cast<float>(best * 1.01));
}

TEST(UnitCellFill, NewGroupOnALargeP1CrystalGetsRoomForEveryImage)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0.05, 0.45);
    std::vector<Site> basis;
    for (int i = 0; i < 1500; ++i)
        basis.push_back({6, uniform(random), uniform(random), uniform(random)});
    TCrystal crystal;
    build(crystal, 60, 60, 60, 90, 90, 90, basis, 1);
    EXPECT_EQ(crystal.unitCellAtomCount, 1500);
    EXPECT_EQ(crystal.unitCellCapacity, 1500);
    crystal.setSpaceGroup(47, false);
    EXPECT_EQ(crystal.symmetryOperatorCount, 8);
    EXPECT_EQ(crystal.unitCellAtomCount, 12000);
    EXPECT_GE(crystal.unitCellCapacity, 12000);
}

TEST(UnitCellFill, OperatorListsFromOutsideAreChecked)
{
    TCrystal crystal;
    std::vector<std::string> texts(201, "x,y,z");
    std::vector<const char*> pointers;
    for (const std::string& t : texts)
        pointers.push_back(t.c_str());
    EXPECT_FALSE(crystal.setSymmetryOperators(pointers.data(), 201));
    const char* bad[] = {"x,y,z", "-x,-y,z+1/0"};
    EXPECT_FALSE(crystal.setSymmetryOperators(bad, 2));
    EXPECT_EQ(scriptedUi().messages().size(), 2);
    EXPECT_EQ(crystal.symmetryOperatorCount, 1);

    const char* good[] = {"x,y,z", "-x,-y,z+0.5"};
    ASSERT_TRUE(crystal.setSymmetryOperators(good, 2));
    EXPECT_EQ(crystal.symmetryOperatorCount, 2);
    EXPECT_EQ(crystal.symmetryMatrices[1][2][3], 0.5);
    crystal.basisAtoms[0].x = 0.1;
    crystal.fillUnitCell();
    EXPECT_EQ(crystal.unitCellAtomCount, 2);
}

TEST(CrystalInfo, PrintsNameAndZone)
{
    infoLines.clear();
    setInfoLineLogger(captureLine);
    TCrystal crystal;
    crystal.info->print();
    setInfoLineLogger(nullptr);
    ASSERT_EQ(infoLines.size(), 1u);
    EXPECT_EQ(infoLines[0], "Crystal  Zone = [0,0,1]");
}
