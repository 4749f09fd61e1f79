#pragma once

// Crystals built in code for the diffraction tests, and a document window
// that records what a lattice posts on its information line.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../model/crystal/test_crystal_builder.h"
#include "ui/frame/window.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"

inline double degrees(double d)
{
    return d * std::asin(1.0) / 90.0;
}

// Cell in angstroms and degrees; the basis expanded by the space group.
inline TCrystal* makeCrystal(double a, double b, double c, double alpha, double beta, double gamma,
                             const std::vector<CrystalTestSite>& basis, int group = 1)
{
    auto* crystal = new TCrystal;
    setTestCell(*crystal, a, b, c, degrees(alpha), degrees(beta), degrees(gamma));
    setTestBasis(*crystal, basis, true);
    crystal->sortBasisByAtomicNumber();
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(static_cast<int16_t>(group), false);
    return crystal;
}

inline TCrystal* makeCopper(double B = 0.0)
{
    return makeCrystal(3.615, 3.615, 3.615, 90, 90, 90, {{29, 0, 0, 0, B}}, 225);
}

inline TCrystal* makeSilicon(double B = 0.0)
{
    return makeCrystal(5.431, 5.431, 5.431, 90, 90, 90, {{14, 0, 0, 0, B}}, 227);
}

inline TCrystal* makeSodiumChloride()
{
    return makeCrystal(5.64, 5.64, 5.64, 90, 90, 90, {{11, 0, 0, 0, 0.0}, {17, 0.5, 0.5, 0.5, 0.0}}, 225);
}

// Zinc oxide, wurtzite (P6_3mc).
inline TCrystal* makeZincOxide()
{
    return makeCrystal(3.2495, 3.2495, 5.2069, 90, 90, 120,
                       {{30, 1.0 / 3, 2.0 / 3, 0, 0.0}, {8, 1.0 / 3, 2.0 / 3, 0.382, 0.0}}, 186);
}

// A pattern-window lattice that owns its crystal.
inline std::unique_ptr<TRecipLattice> makePattern(TCrystal* crystal, DiffractionPatternKind kind = kSADPattern)
{
    return std::make_unique<TRecipLattice>(crystal, kind, true);
}

// A document window that keeps every text posted on its information line.
class InfoWindow : public TWindow
{
public:
    void showInfo(const char* text) override { infos.emplace_back(text); }
    std::vector<std::string> infos;
};
