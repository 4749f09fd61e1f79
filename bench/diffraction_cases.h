#pragma once

// Crystals shared by the diffraction benchmarks: silicon and a 20 angstrom
// cubic P1 cell of 500 atoms of three elements with different B at fixed
// random positions.

#include <memory>
#include <random>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/diffraction/recip_lattice.h"
#include "resources_init.h"

namespace bench {

struct Site {
    int z;
    double x, y, zz, B;
};

inline std::vector<Site> siliconSites()
{
    const double fcc[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    std::vector<Site> sites;
    for (double shift : {0.0, 0.25})
        for (const auto& p : fcc)
            sites.push_back({14, p[0] + shift, p[1] + shift, p[2] + shift, 0.5});
    return sites;
}

inline std::vector<Site> largeCellSites()
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int elements[] = {8, 14, 26};
    const double b[] = {0.4, 0.6, 0.9};
    std::vector<Site> sites;
    for (int i = 0; i < 500; ++i)
        sites.push_back({elements[i % 3], uniform(random), uniform(random), uniform(random), b[i % 3]});
    return sites;
}

// A cubic P1 crystal of edge a holding the sites.
inline TCrystal* makeCubicCrystal(double a, const std::vector<Site>& sites)
{
    initQuarvexResources();
    auto* crystal = new TCrystal;
    crystal->a = crystal->b = crystal->c = a;
    crystal->updateLatticeMetric();
    delete[] crystal->basisAtoms;
    crystal->basisAtoms = new AtomSite[sites.size()];
    crystal->basisAtomCount = static_cast<int>(sites.size());
    for (size_t i = 0; i < sites.size(); ++i) {
        AtomSite& atom = crystal->basisAtoms[i];
        atom.atomicNumber = static_cast<int16_t>(sites[i].z);
        atom.symbol = gElementSymbols[sites[i].z - 1];
        atom.x = sites[i].x;
        atom.y = sites[i].y;
        atom.z = sites[i].zz;
        atom.B = sites[i].B;
    }
    crystal->sortBasisByAtomicNumber();
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    return crystal;
}

// A pattern-window lattice of the crystal with the given largest g.
inline std::unique_ptr<TRecipLattice> makePatternLattice(TCrystal* crystal, DiffractionPatternKind kind, float gMax)
{
    auto lattice = std::make_unique<TRecipLattice>(crystal, kind, true);
    if (lattice->maxGVector != gMax) {
        lattice->maxGVector = gMax;
        lattice->buildReflectionTable(false);
    }
    return lattice;
}

} // namespace bench
