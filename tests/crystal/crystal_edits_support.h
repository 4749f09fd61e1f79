#pragma once

// Small crystals for the edit, bond, randomize and drawing tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/crystal.h"
#include "crystal/element_table.h"
#include "test_crystal_builder.h"

using TestSite = CrystalTestSite;

// Cell lengths in angstroms, angles 90 degrees, the basis expanded in the group.
inline void buildTestCrystal(TCrystal& crystal, double a, double b, double c, const std::vector<TestSite>& basis,
                             int group = 1)
{
    const double rightAngle = std::asin(1.0);
    setTestCell(crystal, a, b, c, rightAngle, rightAngle, rightAngle);
    setTestBasis(crystal, basis, true);
    crystal.sortBasisByAtomicNumber();
    crystal.buildAtomTypes();
    crystal.setSpaceGroup(static_cast<int16_t>(group), false);
    crystal.updateViewMatrix();
    crystal.centerInView();
    crystal.projectDisplayList();
}

// Unit-cell x coordinates, sorted.
inline std::vector<double> sortedCellX(const TCrystal& crystal)
{
    std::vector<double> xs;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        xs.push_back(std::round(crystal.cellAtoms[i].x * 1e6) / 1e6);
    std::sort(xs.begin(), xs.end());
    return xs;
}
