/*
 * Builds cross-sections of small crystals whose atoms can be worked out by hand or enumerated, and
 * checks what a build leaves in the section: block size, lattice offset, slab atoms and the
 * display records that index into them. The constructor does the first build; buildSlab repeats it
 * on the same section, and a refused call must leave the earlier result standing. The coordinate
 * checks rely on the slab frame, where x runs from 0 to the width, y from minus to plus half the
 * height, and z from 0 to the depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/crystal/crystal.h"
#include "scripted_user_interaction.h"
#include "slab_test_support.h"

// The section is 50 A square. Columns stand 4 A apart: along x from 3 to 47 and along y from -22
// to 22, twelve each way.
TEST(CrossSectionBuild, CubicSlabAlongC)
{
    const auto crystal = cubicCrystal(4.0, "Cube");
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));

    EXPECT_STREQ(section.name, "Cross-Section of Cube [0 0 1]");
    EXPECT_EQ(section.typeTag(), kObjectKindCrossSection);
    EXPECT_NEAR(section.blockDepth(), 4.0, 1e-6);
    EXPECT_NEAR(section.latticeOffset.x, 3.0, 1e-6);
    EXPECT_NEAR(section.latticeOffset.y, -2.0, 1e-6);
    // Three low cell indices come first, then the three high ones. The range is wider than the
    // cells that end up with atoms: columns 0 to 11 are filled along x, while the range runs from
    // -2 to 12.
    const float range[6] = {-2, -7, -1, 12, 7, 2};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(section.cellRange[k], range[k]) << k;
    EXPECT_EQ(section.cellAtomCapacity, 990);

    // 12 x 12 columns, atoms on both faces of the 4 A deep slab.
    ASSERT_EQ(section.displayCount, 288);
    std::set<std::pair<int, int>> columns;
    int bottom = 0;
    for (int n = 0; n < section.displayCount; ++n) {
        const DisplayAtom& d = section.displayAtoms[n];
        // Taking off the lattice offset and dividing by the 4 A edge gives whole column numbers: x
        // = 47 is i = 11, and y = -22 is j = -5.
        const double i = (d.atom.x - 3.0) / 4.0, j = (d.atom.y + 2.0) / 4.0;
        ASSERT_NEAR(i, std::round(i), 1e-5);
        ASSERT_NEAR(j, std::round(j), 1e-5);
        EXPECT_GE(i, -1e-5);
        EXPECT_LE(i, 11 + 1e-5);
        EXPECT_GE(j, -5 - 1e-5);
        EXPECT_LE(j, 6 + 1e-5);
        // The comparison is exact on purpose: atoms on a face must carry the face's own z, and the
        // count of the bottom layer below depends on it.
        EXPECT_TRUE(d.atom.z == 0.0 || d.atom.z == 4.0) << d.atom.z;
        bottom += d.atom.z == 0.0;
        columns.insert({int(std::lround(i)), int(std::lround(j))});
        // Each record refers to its own slab atom, with the same position.
        const AtomSite& slab = section.cellAtoms[d.cellAtomIndex];
        EXPECT_EQ(slab.x, d.atom.x);
        EXPECT_EQ(slab.z, d.atom.z);
        EXPECT_EQ(d.owner, &section);
    }
    // The bounds above allow just 12 x 12 = 144 columns, so 144 distinct ones mean that no column
    // of the grid is empty.
    EXPECT_EQ(columns.size(), 144u);
    EXPECT_EQ(bottom, 144);
    // Sorted back to front.
    for (int n = 1; n < section.displayCount; ++n)
        EXPECT_LE(section.displayAtoms[n - 1].viewZ, section.displayAtoms[n].viewZ);
    // One layer is the face at z = 0, the other the face at z = 4.
    EXPECT_EQ(section.layerCount, 2);
}

// Without a fixed depth the block is one repeat deep along the zone: the 4 A edge for a cube axis,
// and the face diagonal, 4 x sqrt(2) = 5.657 A, for [110].
TEST(CrossSectionBuild, ZonesSetDepthAndAxes)
{
    const auto crystal = cubicCrystal(4.0);
    // Which crystal axis each slab axis runs along (0 a, 1 b, 2 c).
    struct Case {
        double h, k, l;
        float depth;
        int axis[3];
    };
    const Case cases[] = {
        {0, 0, 1, 4.0f, {0, 1, 2}},
        {1, 0, 0, 4.0f, {1, 2, 0}},
        {0, 1, 0, 4.0f, {2, 0, 1}},
        {1, 1, 0, 5.657f, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.h << c.k << c.l << "]");
        // The depth field (10) counts only with a fixed depth.
        TCrossSection section(crystal.get(), sectionParameters(c.h, c.k, c.l, 20.0f, 20.0f));
        EXPECT_NEAR(section.blockDepth(), c.depth, 1e-3);
        // The [110] zone runs along no single crystal axis, so that case checks the depth alone.
        if (c.axis[0] < 0)
            continue;
        for (int s = 0; s < 3; ++s) {
            Vector4 unit(s == 0, s == 1, s == 2, 0.0), f;
            transformVector(f, section.slabToFractional, unit);
            // A step of 1 A along a 4 A edge is 0.25 in fractional units. The absolute value
            // leaves the direction along the edge open.
            EXPECT_NEAR(std::fabs(f[c.axis[s]]), 0.25, 1e-9) << "slab axis " << s;
        }
    }

    // A plane (hkl) is viewed along its normal; the name keeps the indices typed.
    CrossSectionParameters plane = sectionParameters(1, 1, 2);
    plane.viewDirectionHKL = true;
    TCrossSection section(crystal.get(), plane);
    EXPECT_STREQ(section.name, "Cross-Section of Cube [1 1 2]");
    // In a cubic lattice the normal of (112) is the direction [112], so the zone axis has the same
    // numbers as the indices. That would not hold for a general cell.
    EXPECT_NEAR(section.zoneAxis.x, 1.0, 1e-6);
    EXPECT_NEAR(section.zoneAxis.z, 2.0, 1e-6);
}

// buildSlab returns false and reports one message for a request it can't meet. The section must
// then still describe its previous slab completely, since its records index into the old atom
// array.
TEST(CrossSectionBuild, RefusedBuildsKeepThePreviousAtoms)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    ASSERT_EQ(section.displayCount, 288);
    const AtomSite* atoms = section.cellAtoms;

    scriptedUi().clear();
    // A zero vector names no direction, so the search for a zone fails before any atom is placed.
    EXPECT_FALSE(section.buildSlab(Vector4(0, 0, 0, 0), 50.0f, 50.0f));
    EXPECT_EQ(scriptedUi().messages(), QStringList{"Failed to find the shortest g-vector for the zone"});
    EXPECT_EQ(section.displayCount, 288);
    // The same pointer shows that the old array was neither freed nor replaced, not merely that
    // the counts agree.
    EXPECT_EQ(section.cellAtoms, atoms);
    EXPECT_EQ(section.zoneAxis.z, 1.0);

    // 10^7 A square: about 10^13 atoms, far beyond an int and any memory.
    scriptedUi().clear();
    EXPECT_FALSE(section.buildSlab(Vector4(0, 0, 1, 0), 1e7f, 1e7f));
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    // Only the two ends of the message are fixed; the atom count stands between them, and a minus
    // sign there would show that it had wrapped round.
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Failed to allocate the "));
    EXPECT_TRUE(scriptedUi().messages()[0].endsWith(" atoms needed for the view"));
    EXPECT_FALSE(scriptedUi().messages()[0].contains('-')); // no overflowed count
    EXPECT_EQ(section.displayCount, 288);
    EXPECT_EQ(section.cellAtoms, atoms);
    // The refused width of 1e7 must not be kept, or the block size would no longer match the
    // atoms.
    EXPECT_EQ(section.blockWidth, 50.0f);
}

// The source is rotated, has one atom cut and one moved before it is copied. The copy starts from
// the same parameters but shows none of the rotation or cutting.
TEST(CrossSectionBuild, CopyIsAFreshUnrotatedBuild)
{
    const auto crystal = cubicCrystal(4.0, "Cube");
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.rotateAboutCoordinateAxis(30.0, 1);
    section.displayAtoms[0].setState(kAtomRemoved);
    section.cellAtoms[section.displayAtoms[1].cellAtomIndex].x += 1.0;

    TCrossSection copy(section);
    EXPECT_STREQ(copy.name, section.name);
    EXPECT_NE(copy.crystal, section.crystal);
    // The parameters hold a crystal pointer too. It has to follow the copy's own crystal, or the
    // copy would still lean on the source's.
    EXPECT_EQ(copy.parameters.crystal, copy.crystal);
    ASSERT_EQ(copy.displayCount, 288);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(copy.orientationMatrix[i][j], i == j ? 1.0 : 0.0);
    for (int n = 0; n < copy.displayCount; ++n)
        EXPECT_EQ(copy.displayAtoms[n].state, kAtomNormal);
    // Bond rules are carried over, unlike the rotation and the atom states.
    EXPECT_EQ(listCount(&copy.bondRules), listCount(&section.bondRules));

    // The crystal of a section holds its visible atoms: 288 less the cut one.
    TCrystal fromSection(section);
    EXPECT_EQ(fromSection.basisAtomCount, 287);
    EXPECT_STREQ(fromSection.name, "Crystal from Cross-Section of Cube [0 0 1]");
}

// Every lattice position inside the box is placed, and none twice, whatever
// the lattice offset does to the rows along the faces: a brute-force
// enumeration over a wide range of cells, in the section's own frame, is the
// reference. Graphite [110] 25 x 25 holds its top row (288 atoms, not 252).
TEST(CrossSectionBuild, EveryAtomInsideTheBoxIsPlacedOnce)
{
    // The three lattices differ in shape: hexagonal with a 120 degree angle, cubic, and triclinic
    // with no right angle, so an error that a square grid would hide can show.
    auto graphite = std::make_unique<TCrystal>();
    setTestCell(*graphite, 2.464, 2.464, 6.711, M_PI / 2, M_PI / 2, 2 * M_PI / 3);
    setTestBasis(*graphite, {{6, 0.0, 0.0, 0.25}, {6, 1.0 / 3, 2.0 / 3, 0.25}}, true);
    graphite->buildAtomTypes();
    graphite->setSpaceGroup(194, false);
    auto silicon = std::make_unique<TCrystal>();
    setTestCell(*silicon, 5.431, 5.431, 5.431, M_PI / 2, M_PI / 2, M_PI / 2);
    setTestBasis(*silicon, {{14, 0.0, 0.0, 0.0}}, true);
    silicon->buildAtomTypes();
    silicon->setSpaceGroup(227, false);
    auto oblique = std::make_unique<TCrystal>();
    setTestCell(*oblique, 4.2, 5.1, 6.3, 61 * M_PI / 180, 118 * M_PI / 180, 72 * M_PI / 180);
    setTestBasis(*oblique, {{26, 0.12, 0.23, 0.31}, {8, 0.38, 0.07, 0.64}}, true);
    oblique->buildAtomTypes();
    oblique->setSpaceGroup(2, false);

    struct Case {
        TCrystal* crystal;
        double h, k, l;
        float width, height;
        int expected; // -1: the enumeration alone decides
    } cases[] = {
        {graphite.get(), 1, 1, 0, 25, 25, 288}, {graphite.get(), 0, 0, 1, 20, 17, -1},
        {graphite.get(), 1, 0, 0, 19, 23, -1},  {silicon.get(), 1, 1, 0, 25, 25, -1},
        {silicon.get(), 1, 1, 2, 18, 30, -1},   {oblique.get(), 1, 0, 1, 21, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.crystal->spaceGroupNumber << " [" << c.h << c.k << c.l << "] "
                                        << c.width << " x " << c.height);
        TCrossSection section(c.crystal, sectionParameters(c.h, c.k, c.l, c.width, c.height));
        // The size is read back from the section, so the enumeration uses the box that was really
        // built.
        const float W = section.blockWidth, H = section.blockHeight, D = section.blockDepth();
        Matrix4 toSlab;
        // slabToFractional goes from angstroms in the slab to cell fractions; the enumeration
        // starts from fractions and needs the inverse.
        invertMatrix(section.slabToFractional, toSlab);
        const TCrystal& crystal = *section.crystal;
        // Positions clearly inside (by 2e-3 A) must be placed; those on a
        // face within the snapping tolerance may go either way.
        int inside = 0, onFace = 0;
        const double margin = 2e-3;
        // Thirty cells of the shortest edge, 2.464 A, reach about 74 A, against box sides of at
        // most 30 A. A larger box needs a wider range, or the reference would count too few atoms.
        for (int i = -30; i <= 30; ++i)
            for (int j = -30; j <= 30; ++j)
                for (int k = -30; k <= 30; ++k)
                    for (int n = 0; n < crystal.unitCellAtomCount; ++n) {
                        const AtomSite& a = crystal.cellAtoms[n];
                        Vector4 p;
                        transformVector(p, toSlab, Vector4(i + a.x, j + a.y, k + a.z, 0.0));
                        // The matrix only turns and scales the position; the lattice offset has to
                        // be added to reach the frame of the display atoms.
                        p.x += section.latticeOffset.x;
                        p.y += section.latticeOffset.y;
                        p.z += section.latticeOffset.z;
                        const bool in = p.x > margin && p.x < W - margin && p.y > -H / 2 + margin &&
                                        p.y < H / 2 - margin && p.z > margin && p.z < D - margin;
                        const bool near = p.x > -margin && p.x < W + margin && p.y > -H / 2 - margin &&
                                          p.y < H / 2 + margin && p.z > -margin && p.z < D + margin;
                        if (in) {
                            ++inside;
                            EXPECT_NE(recordAt(section, p.x, p.y, p.z), nullptr) << p.x << " " << p.y << " " << p.z;
                        } else {
                            // Positions that fail the strict test but pass the loose one lie
                            // within 2e-3 A of a face, and are counted as allowed but not
                            // required.
                            onFace += near;
                        }
                    }
        // The two limits leave room just for the face atoms: with 280 inside and 10 on faces, for
        // example, 280 to 290 records would pass.
        EXPECT_GE(section.displayCount, inside);
        EXPECT_LE(section.displayCount, inside + onFace);
        if (c.expected >= 0)
            EXPECT_EQ(section.displayCount, c.expected);
        // None twice.
        for (int a = 0; a < section.displayCount; ++a)
            for (int b = 0; b < a; ++b) {
                const AtomSite& p = section.displayAtoms[a].atom;
                const AtomSite& q = section.displayAtoms[b].atom;
                // The sum of the three coordinate differences is zero for a repeated atom. The
                // assertion ends the test at the first such pair.
                ASSERT_GT(std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z), 1e-3);
            }
    }
}
