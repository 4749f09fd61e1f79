#pragma once

// Shared by the crystal tests: a crystal's cell and basis set field by field.

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"

struct CrystalTestSite {
    int z; // atomic number
    double x, y, zz;
    double B = 0.5;
    double occupancy = 1.0;
    const char* suffix = "";
};

// Lengths in angstroms, angles in radians; the lattice metric follows.
inline void setTestCell(TCrystal& crystal, double a, double b, double c, double alpha, double beta, double gamma)
{
    crystal.a = a;
    crystal.b = b;
    crystal.c = c;
    crystal.alpha = alpha;
    crystal.beta = beta;
    crystal.gamma = gamma;
    crystal.updateLatticeMetric();
}

// Replaces the basis by the sites: element, symbol, position, B, occupancy and
// label suffix; with elementStyle also the element's radius and colour (else
// those of a new atom stay).
inline void setTestBasis(TCrystal& crystal, const std::vector<CrystalTestSite>& basis, bool elementStyle)
{
    delete[] crystal.basisAtoms;
    crystal.basisAtoms = new AtomSite[basis.size()];
    crystal.basisAtomCount = static_cast<int>(basis.size());
    for (size_t i = 0; i < basis.size(); ++i) {
        AtomSite& atom = crystal.basisAtoms[i];
        atom.atomicNumber = static_cast<int16_t>(basis[i].z);
        atom.symbol = gElementSymbols[basis[i].z - 1];
        if (elementStyle) {
            atom.radius = gElementRadii[basis[i].z - 1];
            atom.color = gElementColors[basis[i].z - 1];
        }
        atom.setLabelSuffix(basis[i].suffix);
        atom.x = basis[i].x;
        atom.y = basis[i].y;
        atom.z = basis[i].zz;
        atom.B = basis[i].B;
        atom.displacementGiven = true; // as if read from a file that gives it
        atom.occupancy = basis[i].occupancy;
    }
}

// A new P1 cubic crystal of cell length a (angstroms) with the sites, each
// element's radius and colour, its atoms laid out.
inline TCrystal* newCubicP1Crystal(double a, const std::vector<CrystalTestSite>& sites)
{
    auto* crystal = new TCrystal;
    const double right = std::asin(1.0);
    setTestCell(*crystal, a, a, a, right, right, right);
    setTestBasis(*crystal, sites, true);
    crystal->sortBasisByAtomicNumber();
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    return crystal;
}

// A new crystal of the cell (angstroms, degrees) whose basis the space group
// expands, each element's radius and colour, its atoms laid out.
inline TCrystal* newTestCrystal(double a, double b, double c, double alpha, double beta, double gamma,
                                const std::vector<CrystalTestSite>& basis, int group)
{
    const double toRadians = std::asin(1.0) / 90.0;
    auto* crystal = new TCrystal;
    setTestCell(*crystal, a, b, c, alpha * toRadians, beta * toRadians, gamma * toRadians);
    setTestBasis(*crystal, basis, true);
    crystal->sortBasisByAtomicNumber();
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(static_cast<int16_t>(group), false);
    return crystal;
}
