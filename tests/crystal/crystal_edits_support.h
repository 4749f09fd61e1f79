#pragma once

// Small crystals for the edit, bond, randomize and drawing tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/crystal.h"
#include "crystal/element_table.h"

struct TestSite {
    int z;
    double x, y, zz;
};

// Cell lengths in angstroms, angles 90 degrees, the basis expanded in the group.
inline void buildTestCrystal(TCrystal& crystal, double a, double b, double c, const std::vector<TestSite>& basis,
                             int group = 1)
{
    crystal.a = a;
    crystal.b = b;
    crystal.c = c;
    crystal.alpha = crystal.beta = crystal.gamma = std::asin(1.0);
    crystal.updateLatticeMetric();
    delete[] crystal.basisAtoms;
    crystal.basisAtoms = new AtomSite[basis.size()];
    crystal.basisAtomCount = static_cast<int>(basis.size());
    for (size_t i = 0; i < basis.size(); ++i) {
        AtomSite& atom = crystal.basisAtoms[i];
        atom.atomicNumber = static_cast<int16_t>(basis[i].z);
        atom.symbol = gElementSymbols[basis[i].z - 1];
        atom.radius = gElementRadii[basis[i].z - 1];
        atom.color = gElementColors[basis[i].z - 1];
        atom.x = basis[i].x;
        atom.y = basis[i].y;
        atom.z = basis[i].zz;
    }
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
