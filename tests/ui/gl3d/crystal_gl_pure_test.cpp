/*
 * Checks the parts of the 3-D crystal view that can be tested as plain function calls, with no
 * widget created: point projection, the half width of the view box, the bond pair search, label
 * texts, and sphere meshes with their level of detail. Results are held against a second source,
 * namely GLU, a loop over all pairs, literal values, or geometry worked out in the test itself.
 * The tests share no variables, and the random atoms come from a fixed seed, so the order in which
 * they run does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <GL/glu.h>

#include "model/crystal/atom_site.h"
#include "model/gl3d/bond_pairs.h"
#include "ui/gl3d/atom_spheres_gl.h"
#include "ui/gl3d/crystal_gl.h"
#include "ui/gl3d/opengl_widget.h"

TEST(ProjectPoint, AgreesWithGluProject)
{
    // Column-major matrices: an orthographic box with a zoom, and a
    // perspective frustum with a turn and a shift.
    const double ortho[16] = {0.1, 0, 0, 0, 0, 0.125, 0, 0, 0, 0, -0.02, 0, 0, 0, 0, 1};
    // In column-major order elements 12 to 14 hold the shift, so this scales by 1.5 and then moves
    // by (0.3, -0.2, 0).
    const double zoomed[16] = {1.5, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 1.5, 0, 0.3, -0.2, 0, 1};
    // Element 11 is -1, so clip w is minus the eye-space z, and x and y shrink with distance.
    const double frustum[16] = {2, 0, 0, 0, 0, 2.5, 0, 0, 0.1, -0.2, -1.2, -1, 0, 0, -2.2, 0};
    // The shift of -10 puts the three test points at eye z -10, -9 and -13, which gives clip w 10,
    // 9 and 13, well away from 0.
    const double turned[16] = {0.8, 0.6, 0, 0, -0.6, 0.8, 0, 0, 0, 0, 1, 0, 1, 2, -10, 1};
    struct Case {
        const double* modelView;
        const double* projection;
        int viewport[4];
    } cases[] = {
        {zoomed, ortho, {0, 0, 640, 480}},
        {turned, frustum, {10, 20, 300, 200}},
    };
    const double points[][3] = {{0, 0, 0}, {3.5, -2.25, 1.0}, {-7, 4, -3}};
    for (const Case& c : cases)
        for (const auto& p : points) {
            double x = 0, y = 0, z = 0, gx = 0, gy = 0, gz = 0;
            ASSERT_TRUE(projectPoint(p[0], p[1], p[2], c.modelView, c.projection, c.viewport, &x, &y, &z));
            ASSERT_EQ(gluProject(p[0], p[1], p[2], c.modelView, c.projection, c.viewport, &gx, &gy, &gz), GL_TRUE);
            EXPECT_NEAR(x, gx, 1e-9);
            EXPECT_NEAR(y, gy, 1e-9);
            // Depth lies between 0 and 1 while x and y run to hundreds of pixels, hence the
            // tighter tolerance.
            EXPECT_NEAR(z, gz, 1e-12);
        }

    // A point in the eye plane of a perspective has clip w 0: no result,
    // outputs untouched.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int viewport[4] = {0, 0, 100, 100};
    double x = 7, y = 8, z = 9;
    // The identity leaves z at 0, so w = -z is 0 and the division by w has no finite result.
    EXPECT_FALSE(projectPoint(1, 1, 0, identity, frustum, viewport, &x, &y, &z));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
}

TEST(ProjectPoint, BoxHalfWidthFollowsTheShownBlock)
{
    // The three results fit half the longest edge plus a margin: 15 + 10, 4 + 4 and 10 + 10.
    EXPECT_DOUBLE_EQ(viewHalfWidthForBlock(8, 12, 30), 25.0);
    EXPECT_DOUBLE_EQ(viewHalfWidthForBlock(8, 8, 8), 8.0);
    EXPECT_DOUBLE_EQ(viewHalfWidthForBlock(20, 1, 1), 20.0); // h = 10 takes the wider margin
}

TEST(BondPairs, CellListFindsExactlyThePairsOfTheFullLoop)
{
    // The fixed seed gives the same atoms on each run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-12.0, 12.0);
    std::uniform_int_distribution<int> coin(0, 9);
    std::vector<BondCandidate> atoms(1500);
    for (BondCandidate& a : atoms) {
        a.x = coordinate(random);
        a.y = coordinate(random);
        a.z = coordinate(random) * 0.2; // a flat slab too
        // About nine atoms in ten take part and seven in ten may come first, so both flags are
        // exercised in either state.
        a.takesPart = coin(random) != 0;
        a.mayComeFirst = coin(random) < 7;
    }
    // Two atoms on one site, a pair just inside and one just outside the
    // reach, and an atom without a position.
    atoms[10] = {1.0, 1.0, 1.0, true, true};
    atoms[11] = {1.0, 1.0, 1.0, true, true};
    // These four lie at x = 30 and beyond while the random atoms end at 12, so even a reach of 6
    // brings no random atom into their pairs. Neighbours are 2.4999, 2.4901 and 2.5101 apart.
    atoms[20] = {30.0, 0.0, 0.0, true, true};
    atoms[21] = {32.4999, 0.0, 0.0, true, true};
    atoms[22] = {34.99, 0.0, 0.0, true, true};
    atoms[23] = {37.5001, 0.0, 0.0, true, true};
    atoms[30].x = std::numeric_limits<double>::quiet_NaN();

    // The reach 1e-4 is the hard case for a grid: cells of that size would number about 495,000
    // along x alone, from -12 to 37.5.
    for (double reach : {2.5, 0.7, 6.0, 1e-4}) {
        const std::vector<BondPair> grid = findBondPairs(atoms, reach * reach);
        const std::vector<BondPair> full = findBondPairsByAllPairs(atoms, reach * reach);
        ASSERT_EQ(grid.size(), full.size()) << reach;
        // Pairs are compared position by position, so both searches must also return them in the
        // same order, and the squared distances must be equal to the last bit.
        for (size_t k = 0; k < grid.size(); ++k) {
            EXPECT_EQ(grid[k].i, full[k].i) << reach;
            EXPECT_EQ(grid[k].j, full[k].j) << reach;
            EXPECT_EQ(grid[k].distanceSquared, full[k].distanceSquared);
        }
        for (const BondPair& p : grid) {
            EXPECT_FALSE(p.i == 11 && p.j == 10) << "atoms on one site paired";
            EXPECT_NE(p.i, 30);
            EXPECT_NE(p.j, 30);
        }
    }
    const std::vector<BondPair> pairs = findBondPairs(atoms, 2.5 * 2.5);
    auto has = [&](int i, int j) {
        for (const BondPair& p : pairs)
            if (p.i == i && p.j == j)
                return true;
        return false;
    };
    EXPECT_TRUE(has(21, 20));
    EXPECT_TRUE(has(22, 21));
    EXPECT_FALSE(has(22, 20));
    EXPECT_FALSE(has(23, 22));
    // A reach of 0 yields no pairs, not even for atoms 10 and 11, whose distance is 0.
    EXPECT_TRUE(findBondPairs(atoms, 0.0).empty());
}

TEST(CrystalGLText, AtomLabelsAndZoneAxis)
{
    AtomSite atom;
    atom.symbol = "Cu";
    atom.setLabelSuffix("1");
    EXPECT_EQ(atomLabelText(atom), "Cu1");
    atom.setLabelSuffix("");
    EXPECT_EQ(atomLabelText(atom), "Cu");
    atom.setLabelSuffix("abcdefgh"); // at most five characters are kept
    EXPECT_EQ(atomLabelText(atom), "Cuabcde");

    const Vector4 start(1, 1, 0);
    // Without rotation the zone is rounded to whole numbers, halves away from zero, so (-0.5, 0.5,
    // 2.4) reads [-1,1,2]. Once either angle is nonzero, two decimals are shown, followed by both
    // angles and the starting zone.
    struct Case {
        Vector4 zone;
        float rotX, rotY;
        const char* text;
    } cases[] = {
        {{0, 0, 1}, 0.0f, 0.0f, "[0,0,1]"},
        {{-0.5, 0.5, 2.4}, 0.0f, 0.0f, "[-1,1,2]"},
        {{0.1234, -1, 3}, 12.5f, 0.0f, "[0.12,-1.00,3.00] rotX = 12.50, rotY = 0.00; starting at [1,1,0]"},
        {{0, 0, 1}, 0.0f, -3.0f, "[0.00,0.00,1.00] rotX = 0.00, rotY = -3.00; starting at [1,1,0]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoneAxisLabelText(c.zone, c.rotX, c.rotY, start), c.text);
}

TEST(AtomSpheres, DetailFallsWithTheAtomCountAndKeepsFineSpheresForSmallCrystals)
{
    // A sphere costs about 2 x slices x stacks triangles: 2,000 atoms at 32 x 32 and 8,000 at 16 x
    // 12 make about 4.1 and 3.1 million.
    const struct {
        int64_t atoms;
        int slices, stacks;
    } cases[] = {{0, 32, 32},     {1, 32, 32},      {2000, 32, 32},  {8000, 16, 12},
                 {32000, 8, 6},   {100000, 6, 4},   {2000000, 6, 4}};
    for (const auto& c : cases) {
        const SphereDetail d = sphereDetailForAtomCount(c.atoms);
        EXPECT_EQ(d.slices, c.slices) << c.atoms;
        EXPECT_EQ(d.stacks, c.stacks) << c.atoms;
    }
    // The triangles of a frame stay near those of 2,000 fine spheres until
    // the detail reaches its floor.
    int previous = 64;
    for (int64_t atoms = 1000; atoms <= 4000000; atoms = atoms * 3 / 2) {
        const SphereDetail d = sphereDetailForAtomCount(atoms);
        EXPECT_LE(d.slices, previous) << atoms;
        previous = d.slices;
        // At the floor of 6 slices the detail cannot fall further, so the total grows with the
        // atom count and the limit no longer applies.
        if (d.slices > 6) {
            EXPECT_LE(double(atoms) * 2 * d.slices * d.stacks, 1.3 * 2000 * 2 * 32 * 32) << atoms;
        }
    }
}

TEST(AtomSpheres, UnitSphereMeshIsClosedAndFacesOutward)
{
    for (const SphereDetail detail : {SphereDetail{6, 4}, SphereDetail{16, 12}, SphereDetail{32, 32}}) {
        const UnitSphereMesh mesh = unitSphereMesh(detail);
        // The count fits one triangle per slice in each of the two pole rings and two in the rings
        // between: 6 x 4 gives 36 triangles, or 108 indices.
        ASSERT_EQ(mesh.triangles.size(), size_t(3 * 2 * detail.slices * (detail.stacks - 1)));
        double area = 0.0;
        for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
            double p[3][3];
            for (int k = 0; k < 3; ++k) {
                const size_t v = mesh.triangles[t + size_t(k)];
                ASSERT_LT(3 * v + 2, mesh.points.size());
                for (int axis = 0; axis < 3; ++axis)
                    p[k][axis] = mesh.points[3 * v + size_t(axis)];
                EXPECT_NEAR(std::hypot(p[k][0], p[k][1], p[k][2]), 1.0, 1e-6);
            }
            const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            // The normal is dotted with the sum of the corners, which points from the sphere's
            // centre towards the triangle. A positive value means the corners run
            // counter-clockwise seen from outside.
            const double outward = n[0] * (p[0][0] + p[1][0] + p[2][0]) + n[1] * (p[0][1] + p[1][1] + p[2][1])
                                   + n[2] * (p[0][2] + p[1][2] + p[2][2]);
            EXPECT_GT(outward, 0.0) << "triangle " << t / 3 << " of " << detail.slices << " x " << detail.stacks;
            area += 0.5 * std::hypot(n[0], n[1], n[2]);
        }
        // A closed polyhedron inscribed in the unit sphere: its area approaches 4 pi.
        EXPECT_GT(area, 0.75 * 4.0 * M_PI) << detail.slices;
        // Flat facets inside the sphere always have less area than the sphere, so reaching 4 pi
        // would mean overlapping triangles.
        EXPECT_LT(area, 4.0 * M_PI) << detail.slices;
    }
}
