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

// An Imm2 intermetallic, Hf2ScGa3 in a cell 60.7 angstrom long (72 atoms),
// built of three blocks along c that repeat each other but for a shift of
// 0.18 angstrom of the last block's Sc on 2a: (1/2, 1/2, 1/6) carries 68 of
// its 72 atoms onto atoms of their element and is no lattice translation.
inline TCrystal* newPseudoTranslatedImm2Crystal()
{
    // Per block, nine sites 1/27 of c apart: Ga 2b, Sc 2a, Ga 4c, Sc 2b,
    // Hf 2a, Hf 2b, Hf 4c, Ga 2a, Ga 4d.
    const CrystalTestSite block[] = {{31, 0.0, 0.5, 0.0},  {21, 0.0, 0.0, 0.0}, {31, 0.25, 0.0, 0.0},
                                     {21, 0.0, 0.5, 0.0},  {72, 0.0, 0.0, 0.0}, {72, 0.0, 0.5, 0.0},
                                     {72, 0.25, 0.0, 0.0}, {31, 0.0, 0.0, 0.0}, {31, 0.0, 0.25, 0.0}};
    std::vector<CrystalTestSite> basis;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 9; ++i) {
            CrystalTestSite site = block[i];
            site.zz = k / 3.0 + i / 27.0 - (k == 2 && i == 1 ? 0.003 : 0.0);
            basis.push_back(site);
        }
    return newTestCrystal(5.0, 6.05, 60.7, 90, 90, 90, basis, 44);
}
