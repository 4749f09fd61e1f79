/*
 * Compares the cell geometry a crystal reports with values worked out by hand or from a metric
 * tensor built in the test. The first two tests take a cube and a hexagonal cell, whose lengths,
 * angles and volumes have closed forms; the last follows seven cells through reciprocal lengths,
 * the display list and the text of an XYZ file. Angles are written in degrees: setCell turns them
 * into radians for setTestCell, while buildCrystal is handed degrees directly. Each test works on
 * local crystals, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/xyz_file.h"
#include "structure_file_test_support.h"
#include "test_crystal_builder.h"

using namespace structure_test;

namespace {

// The arc sine of 1 is a right angle, so a ninetieth of it is one degree in radians. Multiplying
// goes from degrees to radians, dividing goes back, as for gammaStar below.
const double kRad = std::asin(1.0) / 90.0;

void setCell(TCrystal& crystal, double a, double b, double c, double alpha, double beta, double gamma)
{
    setTestCell(crystal, a, b, c, alpha * kRad, beta * kRad, gamma * kRad);
}

// The fourth component is not compared. A tolerance of 0 demands exact equality.
void expectVector(const Vector4& v, double x, double y, double z, double tolerance = 1e-5)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

} // namespace

TEST(CrystalLattice, CubicCell)
{
    TCrystal crystal;
    // 1/4 for a 4 angstrom edge: reciprocal lengths carry no factor of 2 pi.
    EXPECT_DOUBLE_EQ(crystal.aStar, 0.25);
    EXPECT_DOUBLE_EQ(crystal.gammaStar, 90 * kRad);
    EXPECT_DOUBLE_EQ(crystal.reciprocalVolume, 1.0 / 64.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Exact comparison: the cosine of a right angle in doubles is about 6e-17, and even
            // that residue in an off-diagonal term would fail here. The fourth diagonal element is
            // 1 in both matrices.
            EXPECT_EQ(crystal.metricTensor[i][j], i != j ? 0.0 : i == 3 ? 1.0 : 16.0);
            EXPECT_EQ(crystal.structureMatrix[i][j], i != j ? 0.0 : i == 3 ? 1.0 : 4.0);
        }
    EXPECT_DOUBLE_EQ(crystal.directVectorLength(Vector4(1, 1, 0)), 4 * std::sqrt(2.0));
    EXPECT_NEAR(crystal.angleBetweenPlanes(Vector4(1, 0, 0), Vector4(0, 1, 0)), 90.0, 1e-9);
    // A cosine off from 1 by 2e-16 already stands for about 1e-6 degree, so a zero angle needs
    // more tolerance than a right angle.
    EXPECT_NEAR(crystal.angleBetweenPlanes(Vector4(1, 1, 0), Vector4(1, 1, 0)), 0.0, 1e-5);

    Vector4 normal(1, 1, 0);
    crystal.directionNormalToPlane(normal);
    expectVector(normal, 1, 1, 0);

    Vector4 plane;
    // Several vectors tie here, such as (1,-1,0) and (0,1,-1), so the test checks only the zero
    // dot product and the shared length, sqrt(2)/4.
    crystal.shortestPerpendicularLatticeVector(Vector4(1, 1, 1), plane);
    EXPECT_EQ(plane.x + plane.y + plane.z, 0.0);
    EXPECT_NEAR(crystal.reciprocalVectorLength(plane), std::sqrt(2.0) / 4, 1e-6);
    crystal.shortestPerpendicularLatticeVector(Vector4(0, 0, 2), plane);
    EXPECT_EQ(plane.z, 0.0);
    EXPECT_NEAR(crystal.reciprocalVectorLength(plane), 0.25, 1e-6);
    // Here the answer is unique up to sign: (0,0,1) has length 0.25, while (1,-2,0), also
    // perpendicular, has about 0.56. The positive sign is part of what is expected.
    crystal.shortestPerpendicularLatticeVector(Vector4(1, 0.5, 0), plane);
    expectVector(plane, 0, 0, 1, 0);

    setCell(crystal, 4, 5, 6, 90, 90, 90);
    crystal.numCellsA = 2;
    crystal.numCellsC = 3;
    float x, y, z;
    // Each edge is multiplied by its cell count: 4 x 2, 5 x 1 and 6 x 3. The call also stores the
    // last product in blockDepthValue.
    crystal.blockSize(&x, &y, &z);
    EXPECT_EQ(x, 8.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(z, 18.0f);
    EXPECT_EQ(crystal.blockDepthValue, 18.0f);
}

TEST(CrystalLattice, HexagonalCell)
{
    TCrystal crystal;
    setCell(crystal, 3, 3, 5, 90, 90, 120);
    // Row 1 holds the b edge in cartesian axes: 3 cos 120 = -1.5 along x and 3 sin 120 = 2.598
    // along y.
    EXPECT_DOUBLE_EQ(crystal.structureMatrix[1][0], -1.5);
    EXPECT_NEAR(crystal.structureMatrix[1][1], 1.5 * std::sqrt(3.0), 1e-6);
    EXPECT_NEAR(crystal.metricTensor[0][1], -4.5, 1e-6);
    EXPECT_NEAR(crystal.gammaStar / kRad, 60.0, 1e-5);
    EXPECT_NEAR(crystal.aStar, 2.0 / (3.0 * std::sqrt(3.0)), 1e-7);
    EXPECT_NEAR(crystal.volume, 9 * 5 * std::sqrt(3.0) / 2, 1e-5);
    EXPECT_NEAR(crystal.reciprocalVectorLength(Vector4(1, 0, 0)), crystal.aStar, 1e-12);
    EXPECT_NEAR(crystal.directVectorLength(Vector4(1, 0, 0)), 3.0, 1e-12);
    EXPECT_NEAR(crystal.angleBetweenPlanes(Vector4(1, 0, 0), Vector4(0, 1, 0)), 60.0, 1e-4);

    Vector4 normal(1, 0, 0);
    // The argument is overwritten with the result. In this cell the normal to (100) is not [100]:
    // the reciprocal metric gives components in the ratio 1 to 1/2, expected here as the whole
    // numbers 2, 1, 0.
    crystal.directionNormalToPlane(normal);
    expectVector(normal, 2, 1, 0);

    // The frames agree with each other and with the reciprocal metric.
    const Vector4 hkl(1, 2, 3);
    Vector4 cartesian, direct, back;
    crystal.reciprocalToCartesian(hkl, cartesian);
    EXPECT_NEAR(vectorLength(cartesian), crystal.reciprocalVectorLength(hkl), 1e-6);
    EXPECT_NEAR(crystal.reciprocalDotProduct(hkl, hkl), std::pow(crystal.reciprocalVectorLength(hkl), 2), 1e-9);
    crystal.reciprocalToDirect(hkl, direct);
    crystal.directToReciprocal(direct, back);
    expectVector(back, 1, 2, 3);
    // The direction normal to (hkl) is parallel to its cartesian reciprocal vector.
    const Vector3 along = crystal.fractionalToCartesian(Vector3(direct.x, direct.y, direct.z));
    EXPECT_NEAR(vectorLength(cross(along, Vector3(cartesian.x, cartesian.y, cartesian.z))), 0.0, 1e-6);
    const Vector3 p(0.2, 0.3, 0.7);
    const Vector3 roundTrip = crystal.cartesianToFractional(crystal.fractionalToCartesian(p));
    EXPECT_TRUE(roundTrip == p);

    TCrystal cubic;
    // The same pair of planes makes 60 degrees in the hexagonal cell and 90 in the cube, so the
    // match holds against the crystal itself and fails against the cube.
    EXPECT_TRUE(crystal.planeAngleMatches(Vector4(1, 0, 0), Vector4(0, 1, 0), crystal, Vector4(1, 0, 0),
                                          Vector4(0, 1, 0)));
    EXPECT_FALSE(crystal.planeAngleMatches(Vector4(1, 0, 0), Vector4(0, 1, 0), cubic, Vector4(1, 0, 0),
                                           Vector4(0, 1, 0)));
}

// Cells a little off the right angle, far off it and nearly flat are
// measured with the angles they have: distances between atoms (in the
// crystal and in a written XYZ file) and d-spacings agree with the metric
// tensor worked out here from the six numbers.
TEST(CrystalLattice, DistancesAndSpacingsFollowTheAnglesAsGiven)
{
    struct Cell {
        double a, b, c, alpha, beta, gamma;
    };
    const Cell cells[] = {
        {5.1, 6.2, 7.3, 90, 90.3, 90},  {10.2, 8.4, 6.1, 90, 90.47, 90}, {5.1, 6.2, 7.3, 90, 90, 84},
        {5.1, 6.2, 7.3, 90, 90, 96},    {5.1, 6.2, 7.3, 90, 90, 5.5},     {4.2, 4.2, 6.7, 90, 90, 119.9},
        {5.1, 6.2, 7.3, 89.6, 90.3, 90},
    };
    const Vector3 sites[] = {{0.1, 0.2, 0.3}, {0.6, 0.75, 0.9}, {0.95, 0.05, 0.5}};
    const Vector4 planes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {2, 1, 3}, {-1, 2, -2}};
    for (const Cell& cell : cells) {
        SCOPED_TRACE(testing::Message() << cell.alpha << " " << cell.beta << " " << cell.gamma);
        const double ca = std::cos(cell.alpha * kRad), cb = std::cos(cell.beta * kRad), cg = std::cos(cell.gamma * kRad);
        // Element i, j is the dot product of edges i and j. For the second cell the a-c term is
        // 10.2 x 6.1 x cos 90.47, about -0.51, which would vanish if the angle were taken as a
        // right one.
        const double G[3][3] = {{cell.a * cell.a, cell.a * cell.b * cg, cell.a * cell.c * cb},
                                {cell.a * cell.b * cg, cell.b * cell.b, cell.b * cell.c * ca},
                                {cell.a * cell.c * cb, cell.b * cell.c * ca, cell.c * cell.c}};
        // The determinant of the metric tensor is the squared cell volume, hence the square root
        // in the volume check.
        const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                           G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                           G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
        double inverse[3][3];
        // Taking the indices cyclically gives each cofactor its sign without a separate factor of
        // -1, and storing it at [j][i] supplies the transpose that an inverse needs.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                inverse[j][i] = (G[(i + 1) % 3][(j + 1) % 3] * G[(i + 2) % 3][(j + 2) % 3] -
                                 G[(i + 1) % 3][(j + 2) % 3] * G[(i + 2) % 3][(j + 1) % 3]) /
                                det;
        // With the inverse tensor and plane indices this gives 1/d squared; with G and a
        // fractional difference it gives a squared distance.
        const auto quadratic = [](const double m[3][3], const double v[3]) {
            double sum = 0.0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    sum += v[i] * m[i][j] * v[j];
            return sum;
        };

        TCrystal crystal;
        std::vector<Site> basis;
        for (const Vector3& p : sites)
            basis.push_back({8, p.x, p.y, p.z});
        buildCrystal(crystal, cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, basis, 1);
        EXPECT_NEAR(crystal.volume, std::sqrt(det), 1e-9 * std::sqrt(det));

        // d-spacings, through the reciprocal cell and through the metric tensor.
        for (const Vector4& hkl : planes) {
            const double h[3] = {hkl.x, hkl.y, hkl.z};
            const double spacing = 1.0 / std::sqrt(quadratic(inverse, h));
            EXPECT_NEAR(1.0 / crystal.reciprocalVectorLength(hkl), spacing, 1e-9 * spacing);
            Vector4 cartesian;
            crystal.reciprocalToCartesian(hkl, cartesian);
            EXPECT_NEAR(1.0 / vectorLength(cartesian), spacing, 1e-9 * spacing);
        }

        // Distances between the atoms shown and between the written ones.
        crystal.buildDisplayList();
        ASSERT_GE(crystal.displayCount, 3);
        const std::vector<std::string> lines = splitLines(xyzFileText(crystal, false));
        // Written atoms are matched to display atoms by index, so a wrong line count has to stop
        // the test before the loop below reads lines.
        ASSERT_EQ(int(lines.size()), crystal.displayCount + 3); // count, comment, atoms, empty rest
        std::vector<Vector3> written;
        for (int i = 0; i < crystal.displayCount; ++i) {
            char element[8];
            Vector3 p;
            // The width of 7 leaves room for the terminating zero in element.
            ASSERT_EQ(std::sscanf(lines[size_t(i) + 2].c_str(), "%7s %lf %lf %lf", element, &p.x, &p.y, &p.z), 4);
            written.push_back(p);
        }
        for (int i = 0; i < crystal.displayCount; ++i)
            for (int j = i + 1; j < crystal.displayCount; ++j) {
                const AtomSite& p = crystal.displayAtoms[i].atom;
                const AtomSite& q = crystal.displayAtoms[j].atom;
                const double d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
                const double exact = std::sqrt(quadratic(G, d));
                const Vector3 shown = crystal.fractionalToCartesian(Vector3(d[0], d[1], d[2]));
                EXPECT_NEAR(vectorLength(shown), exact, 1e-9 * exact);
                // Distances are compared rather than positions, so the file may use another origin
                // or orientation. The coordinates have passed through decimal text, which calls
                // for a wider tolerance than the relative 1e-9 above.
                EXPECT_NEAR(vectorLength(written[size_t(i)] - written[size_t(j)]), exact, 2e-6);
            }
    }
}
