#pragma once

// Small crystals for the edit, bond, randomize and drawing tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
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

// A box selection over the cartesian box from lo to hi; made without an
// owner, so its screen space is its model space.
inline void placeSelectionBox(T3DCuboidSelection& box, const Vector3& lo, const Vector3& hi)
{
    const double xs[4] = {lo.x, hi.x, hi.x, lo.x}, ys[4] = {lo.y, lo.y, hi.y, hi.y};
    for (int i = 0; i < 8; ++i)
        box.modelVolume->setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? lo.z : hi.z));
    box.updateScreenVolume();
}
