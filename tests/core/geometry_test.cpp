/*
 * Fixes the conventions of the vector, matrix and rectangle functions with small hand-checked
 * values. The fourth vector component has several roles that the tests keep apart: equality, dot
 * and cross products ignore it, transformations use it to switch translation on or off, and
 * hexagonal indices store a redundant index in it. Some calls pass the same object as input and
 * output, so those functions must not overwrite values they still need.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry.h"

TEST(Geometry, VectorEqualityUsesAbsoluteToleranceOnThreeComponents)
{
    // The limit lies between the two cases: a difference of 0.000009 is equal, 0.00002 is not.
    // Vector4 compares x, y and z, so w = 5 and w = -7 do not matter.
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1.000009, 2, 3));
    EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1.00002, 2, 3));
    EXPECT_TRUE(Vector4(1, 0, 0, 5) == Vector4(1, 0, 0, -7));
    EXPECT_TRUE(Vector4(1, 0, 0, 0) != Vector4(1, 0.001, 0, 0));
}

TEST(Geometry, MillerAndMillerBravaisConversions)
{
    Vector4 four, three;
    millerToMillerBravais(Vector4(1, 0, 0, 0), four);
    // The redundant index goes into w, and z keeps the last index. The three in-plane values add
    // up to zero: 2 - 1 - 1 = 0.
    EXPECT_EQ(four.x, 2);
    EXPECT_EQ(four.y, -1);
    EXPECT_EQ(four.z, 0);
    EXPECT_EQ(four.w, -1);
    millerBravaisToMiller(four, three);
    EXPECT_EQ(three.x, 1);
    EXPECT_EQ(three.y, 0);
    EXPECT_EQ(three.z, 0);
    EXPECT_EQ(three.w, 0);
}

TEST(Geometry, ReduceToSmallestIntegers)
{
    // The rows cover a common divisor, fractions scaled up by 4, noisy values snapped to integers,
    // a ratio that is left unchanged, and the zero vector, which must not cause a division by
    // zero.
    struct Case {
        Vector4 in, out;
    } cases[] = {
        {{2, 4, 6, 0}, {1, 2, 3, 0}},
        {{0.5, 0.25, 0, 0}, {2, 1, 0, 0}},
        {{0.999, 2.003, 0, 0}, {1, 2, 0, 0}},
        {{0.3, 0.7, 0, 0}, {0.3, 0.7, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vector4 v = c.in;
        reduceToSmallestIntegers(v);
        EXPECT_DOUBLE_EQ(v.x, c.out.x);
        EXPECT_DOUBLE_EQ(v.y, c.out.y);
        EXPECT_DOUBLE_EQ(v.z, c.out.z);
        EXPECT_DOUBLE_EQ(v.w, c.out.w);
    }
}

TEST(Geometry, ParallelTest)
{
    EXPECT_TRUE(isParallel(Vector4(1, 0, 0), Vector4(-3, 0, 0)));
    EXPECT_FALSE(isParallel(Vector4(1, 0, 0), Vector4(1, 0.01, 0)));
    // Opposite directions count as parallel, but a zero vector is parallel to nothing.
    EXPECT_FALSE(isParallel(Vector4(1, 0, 0), Vector4(0, 0, 0)));
}

TEST(Geometry, InverseDropsTranslationAndInvertsRotation)
{
    Matrix4 m;
    identityMatrix(m);
    const double c = std::cos(0.3), s = std::sin(0.3);
    m[0][0] = c;
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
    m[0][3] = 5;
    m[1][3] = 6;
    m[2][3] = 7;
    Matrix4 inv;
    invertMatrix(m, inv);
    // The inverse of a rotation is its transpose, hence the swapped indices.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(inv[i][j], m[j][i], 1e-12);
    EXPECT_EQ(inv[0][3], 0);
    EXPECT_EQ(inv[1][3], 0);
    EXPECT_EQ(inv[2][3], 0);
    EXPECT_EQ(inv[3][3], 1);

    // In place, and a general block: A * A^-1 = I.
    Matrix4 a;
    // The upper 3 x 3 block has determinant 2 x 4 - 1 x 3 = 5, so it can be inverted, and it is no
    // rotation, so a mere transpose would fail.
    identityMatrix(a);
    a[0][0] = 2;
    a[0][1] = 1;
    a[1][2] = 3;
    a[2][0] = -1;
    a[2][2] = 4;
    Matrix4 ainv = a, prod;
    invertMatrix(ainv, ainv);
    multiplyMatrices(prod, a, ainv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(prod[i][j], i == j ? 1.0 : 0.0, 1e-12);
}

TEST(Geometry, TransformUsesFourthComponentForTranslation)
{
    Matrix4 m;
    scaledIdentityMatrix(m, -1);
    EXPECT_EQ(m[3][3], -1);
    identityMatrix(m);
    m[0][3] = 1;
    m[1][3] = 2;
    m[2][3] = 3;
    // With w = 1 the point is translated; with w = 0 the direction stays as it is.
    Vector4 p(1, 1, 1, 1), d(1, 1, 1, 0);
    transformVector(p, m, p);
    transformVector(d, m, d);
    EXPECT_TRUE(p == Vector4(2, 3, 4));
    EXPECT_TRUE(d == Vector4(1, 1, 1));
}

TEST(Geometry, RectangleConversionsMapFieldsByMeaning)
{
    IntRect ir;
    // The DoubleRect initialiser starts with top, not left: 0.5 ends up as top 1 and -0.5 as left
    // -1, with halves rounded away from zero. Copying field by field in order would swap the axes.
    intRectFromDoubleRect(ir, DoubleRect{0.5, -0.5, 2.5, 3.49});
    EXPECT_EQ(ir.left, -1);
    EXPECT_EQ(ir.top, 1);
    EXPECT_EQ(ir.right, 3);
    EXPECT_EQ(ir.bottom, 3);

    DoubleRect dr;
    // QRect takes a size here, and its right edge is inclusive: 10 + 30 - 1 = 39.
    doubleRectFromQRect(dr, QRect(10, 20, 30, 40));
    EXPECT_EQ(dr.left, 10);
    EXPECT_EQ(dr.top, 20);
    EXPECT_EQ(dr.right, 39);
    EXPECT_EQ(dr.bottom, 59);
}

TEST(Geometry, CrossAndDot)
{
    const Vector3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_TRUE(cross(x, y) == Vector3(0, 0, 1));
    // 4 + 10 + 18 = 32; including the fourth components would add 81.
    EXPECT_EQ(dot(Vector4(1, 2, 3, 9), Vector4(4, 5, 6, 9)), 32);
    EXPECT_EQ(cross(Vector4(1, 0, 0, 3), Vector4(0, 1, 0, 3)).w, 0);
}
