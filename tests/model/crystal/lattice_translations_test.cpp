// The translations of a crystal's lattice: whole cells and the centring
// translations of its operators, or, where the operators state none, the
// translations every atom of the cell repeats by; never a translation that
// carries only most atoms onto atoms.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/crystal/lattice_translations.h"
#include "test_crystal_builder.h"

namespace {

TCrystal* silicon()
{
    return newTestCrystal(5.431, 5.431, 5.431, 90, 90, 90, {{14, 0, 0, 0}}, 227);
}

TCrystal* arsenic()
{
    return newTestCrystal(3.7598, 3.7598, 10.5475, 90, 90, 120, {{33, 0, 0, 0.22729}}, 166);
}

// The same structure as the crystal, its unit cell given as the basis of P 1:
// the operators state no centring.
TCrystal* asP1(TCrystal* (*make)())
{
    std::unique_ptr<TCrystal> crystal(make());
    std::vector<CrystalTestSite> basis;
    for (int i = 0; i < crystal->unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal->cellAtoms[i];
        basis.push_back({atom.atomicNumber, atom.x, atom.y, atom.z});
    }
    const double degrees = 180.0 / M_PI;
    return newTestCrystal(crystal->a, crystal->b, crystal->c, crystal->alpha * degrees, crystal->beta * degrees,
                          crystal->gamma * degrees, basis, 1);
}

} // namespace

TEST(LatticeTranslations, WholeCellsCentringsAndTheStructuresOwn)
{
    const struct Row {
        const char* name;
        std::function<TCrystal*()> make;
        Vector3 shift;
        bool translation;
        Vector3 exact;      // as the lattice gives it
        int unmatched = 0;  // atoms of the cell carried onto none, when refused
    } rows[] = {
        // Centrings from the operators, to the last digit though the
        // operators keep 2/3 in single precision.
        {"Si: 1/2 [1 1 0], measured", silicon, Vector3(0.5000001, 0.4999998, 1e-7), true, Vector3(0.5, 0.5, 0)},
        {"Si: the other atom of the basis", silicon, Vector3(0.25, 0.25, 0.25), false, {}, 4},
        {"Si: whole cells", silicon, Vector3(-2, 1, 3), true, Vector3(-2, 1, 3)},
        {"As: R centring", arsenic, Vector3(2.0 / 3 + 1, 1.0 / 3, 1.0 / 3 - 2), true, Vector3(5.0 / 3, 1.0 / 3, -5.0 / 3)},
        {"As: reverse setting's centring", arsenic, Vector3(1.0 / 3, 2.0 / 3, 1.0 / 3), false, {}, 6},
        {"Imm2: I centring", newPseudoTranslatedImm2Crystal, Vector3(0.5, -0.5, 0.5), true, Vector3(0.5, -0.5, 0.5)},
        {"Imm2: pseudo-translation", newPseudoTranslatedImm2Crystal, Vector3(0.5, 0.5, 1.0 / 6), false, {}, 4},
        {"Imm2: pseudo-translation, backwards", newPseudoTranslatedImm2Crystal, Vector3(-0.5, -0.5, -1.0 / 6), false, {}, 4},
        // Structures whose operators state no centring: their atoms do.
        {"Si in P 1: 1/2 [0 1 1]", [] { return asP1(silicon); }, Vector3(0, 0.5000001, 0.5), true, Vector3(0, 0.5, 0.5)},
        {"Si in P 1: the other atom", [] { return asP1(silicon); }, Vector3(0.25, 0.25, 0.25), false, {}, 4},
        {"Imm2 in P 1: I centring", [] { return asP1(newPseudoTranslatedImm2Crystal); }, Vector3(0.5, 0.5, 0.5), true,
         Vector3(0.5, 0.5, 0.5)},
        {"Imm2 in P 1: pseudo-translation", [] { return asP1(newPseudoTranslatedImm2Crystal); }, Vector3(0.5, 0.5, 1.0 / 6), false,
         {}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TCrystal> crystal(row.make());
        const LatticeTranslation t = latticeTranslation(*crystal, row.shift);
        EXPECT_EQ(t.isTranslation, row.translation);
        if (row.translation) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(t.exact[k], row.exact[k], 1e-7) << k;
        } else {
            EXPECT_GT(t.offLattice, 1.0);
            EXPECT_EQ(t.unmatchedAtoms, row.unmatched);
            EXPECT_EQ(t.atoms, crystal->unitCellAtomCount);
        }
    }
    // Centrings from the operators are exact fractions.
    std::unique_ptr<TCrystal> as(arsenic());
    const LatticeTranslation r = latticeTranslation(*as, Vector3(2.0 / 3, 1.0 / 3, 1.0 / 3));
    EXPECT_EQ(r.exact.x, 2.0 / 3);
    EXPECT_EQ(r.exact.y, 1.0 / 3);
}

TEST(LatticeTranslations, ShortestLatticeVectorAlongADirectionTakesTheCentring)
{
    const struct {
        const char* name;
        std::function<TCrystal*()> make;
        Vector3 direction, shortest;
    } rows[] = {
        {"fcc [1 1 0]", silicon, Vector3(1, 1, 0), Vector3(0.5, 0.5, 0)},
        {"fcc [2 3 0]", silicon, Vector3(2, 3, 0), Vector3(2, 3, 0)},
        {"bcc [1 1 1]", [] { return newTestCrystal(2.8665, 2.8665, 2.8665, 90, 90, 90, {{26, 0, 0, 0}}, 229); },
         Vector3(1, 1, 1), Vector3(0.5, 0.5, 0.5)},
        {"rhombohedral [0 0 1]", arsenic, Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {"rhombohedral [2 1 1]", arsenic, Vector3(2, 1, 1), Vector3(2.0 / 3, 1.0 / 3, 1.0 / 3)},
        {"fcc in P 1 [1 1 0]", [] { return asP1(silicon); }, Vector3(1, 1, 0), Vector3(1, 1, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TCrystal> crystal(row.make());
        const Vector3 shortest = shortestLatticeVectorAlong(*crystal, row.direction);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shortest[k], row.shortest[k], 1e-12) << k;
    }
}
