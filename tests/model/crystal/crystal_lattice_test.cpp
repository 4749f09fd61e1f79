#include <gtest/gtest.h>

#include <cmath>

#include "model/crystal/crystal.h"
#include "test_crystal_builder.h"

namespace {

const double kRad = std::asin(1.0) / 90.0;

void setCell(TCrystal& crystal, double a, double b, double c, double alpha, double beta, double gamma)
{
    setTestCell(crystal, a, b, c, alpha * kRad, beta * kRad, gamma * kRad);
}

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
    EXPECT_DOUBLE_EQ(crystal.aStar, 0.25);
    EXPECT_DOUBLE_EQ(crystal.gammaStar, 90 * kRad);
    EXPECT_DOUBLE_EQ(crystal.reciprocalVolume, 1.0 / 64.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(crystal.metricTensor[i][j], i != j ? 0.0 : i == 3 ? 1.0 : 16.0);
            EXPECT_EQ(crystal.structureMatrix[i][j], i != j ? 0.0 : i == 3 ? 1.0 : 4.0);
        }
    EXPECT_DOUBLE_EQ(crystal.directVectorLength(Vector4(1, 1, 0)), 4 * std::sqrt(2.0));
    EXPECT_NEAR(crystal.angleBetweenPlanes(Vector4(1, 0, 0), Vector4(0, 1, 0)), 90.0, 1e-9);
    EXPECT_NEAR(crystal.angleBetweenPlanes(Vector4(1, 1, 0), Vector4(1, 1, 0)), 0.0, 1e-5);

    Vector4 normal(1, 1, 0);
    crystal.directionNormalToPlane(normal);
    expectVector(normal, 1, 1, 0);

    Vector4 plane;
    crystal.shortestPerpendicularLatticeVector(Vector4(1, 1, 1), plane);
    EXPECT_EQ(plane.x + plane.y + plane.z, 0.0);
    EXPECT_NEAR(crystal.reciprocalVectorLength(plane), std::sqrt(2.0) / 4, 1e-6);
    crystal.shortestPerpendicularLatticeVector(Vector4(0, 0, 2), plane);
    EXPECT_EQ(plane.z, 0.0);
    EXPECT_NEAR(crystal.reciprocalVectorLength(plane), 0.25, 1e-6);
    crystal.shortestPerpendicularLatticeVector(Vector4(1, 0.5, 0), plane);
    expectVector(plane, 0, 0, 1, 0);

    setCell(crystal, 4, 5, 6, 90, 90, 90);
    crystal.numCellsA = 2;
    crystal.numCellsC = 3;
    float x, y, z;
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
    EXPECT_TRUE(crystal.planeAngleMatches(Vector4(1, 0, 0), Vector4(0, 1, 0), crystal, Vector4(1, 0, 0),
                                          Vector4(0, 1, 0)));
    EXPECT_FALSE(crystal.planeAngleMatches(Vector4(1, 0, 0), Vector4(0, 1, 0), cubic, Vector4(1, 0, 0),
                                           Vector4(0, 1, 0)));
}

TEST(CrystalLattice, NearRightAnglesSnapOnlyInTheDirectMatrices)
{
    TCrystal crystal;
    setCell(crystal, 4, 4, 4, 90, 90.4, 90);
    EXPECT_NE(crystal.cosBetaStar, 0.0); // general reciprocal cell
    EXPECT_EQ(crystal.metricTensor[0][2], 0.0);
    EXPECT_EQ(crystal.structureMatrix[2][0], 0.0);
    EXPECT_EQ(crystal.structureMatrix[2][2], 4.0);
}
