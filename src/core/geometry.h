#pragma once

// Plain value types for geometry: vectors, the 4 x 4 matrix, points and
// rectangles. Comparisons use an absolute tolerance of 1e-5; conversions to
// whole numbers round half away from zero.

#include <QPoint>
#include <QPointF>
#include <QRect>

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vector3() = default;
    constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Multiplies each component by 1 / length; returns the length.
    double normalize();

    Vector3& operator+=(const Vector3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct Vector4 {
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;

    constexpr Vector4() = default;
    constexpr Vector4(double x_, double y_, double z_, double w_ = 0.0) : x(x_), y(y_), z(z_), w(w_) {}

    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};

// Row-major: m[row][column]; the upper-left 3 x 3 block is the linear part and
// the fourth column's first three elements are the translation.
struct Matrix4 {
    double m[4][4] = {};

    double* operator[](int row) { return m[row]; }
    const double* operator[](int row) const { return m[row]; }
};

struct DoublePoint {
    double x = 0.0, y = 0.0;
};

// Note the field order: vertical coordinate first.
struct DoubleRect {
    double top = 0.0, left = 0.0, bottom = 0.0, right = 0.0;
};

// Right and bottom are inclusive, as QRect's right() and bottom().
struct IntRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// --- conversions and copies (each writes its first argument and returns it) ---
DoublePoint& doublePointFromQPoint(DoublePoint& dst, const QPoint& p);
DoublePoint& doublePointFromQPointF(DoublePoint& dst, const QPointF& p);
DoubleRect& doubleRectFromQRect(DoubleRect& dst, const QRect& r);
DoubleRect& doubleRectFromIntRect(DoubleRect& dst, const IntRect& r);
IntRect& intRectFromQRect(IntRect& dst, const QRect& r);
IntRect& intRectFromDoubleRect(IntRect& dst, const DoubleRect& r);
Vector3& copyVector3(Vector3& dst, const Vector3& src);
DoubleRect& copyDoubleRect(DoubleRect& dst, const DoubleRect& src);
IntRect& copyIntRect(IntRect& dst, const IntRect& src);
Matrix4& copyMatrix4(Matrix4& dst, const Matrix4& src);

// --- matrices (the destination is always an argument) -------------------------
void identityMatrix(Matrix4& m);
void scaledIdentityMatrix(Matrix4& m, double s);
void diagonalMatrix(Matrix4& m, double s);
// dst = a x b; dst must be distinct from a and b.
void multiplyMatrices(Matrix4& dst, const Matrix4& a, const Matrix4& b);
// dst = m v over all four rows; dst may be v.
void transformVector(Vector4& dst, const Matrix4& m, const Vector4& v);
// Inverse of the upper-left 3 x 3 block; the translation is dropped. dst may be src.
void invertMatrix(const Matrix4& src, Matrix4& dst);
void transposeMatrix(Matrix4& m);
void transposedMatrix(const Matrix4& src, Matrix4& dst);

// --- vectors (first three components unless noted) -----------------------------
bool operator==(const Vector3& a, const Vector3& b);
bool operator!=(const Vector3& a, const Vector3& b);
bool operator==(const Vector4& a, const Vector4& b);
bool operator!=(const Vector4& a, const Vector4& b);

Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a);
Vector3 operator*(double s, const Vector3& a);
Vector3 operator*(const Vector3& a, double s);
// All four components.
Vector4 operator+(const Vector4& a, const Vector4& b);
Vector4 operator-(const Vector4& a, const Vector4& b);
Vector4 operator-(const Vector4& a);
Vector4 operator*(const Vector4& a, double s);
Vector4 operator*(double s, const Vector4& a);
Vector4 operator/(const Vector4& a, double s);

// The names cross and dot are common; they live in the geometry namespace and
// are found for our vector types by argument-dependent lookup through the
// using-declarations below.
namespace geometry {
Vector3 cross(const Vector3& a, const Vector3& b);
Vector4 cross(const Vector4& a, const Vector4& b);
double dot(const Vector3& a, const Vector3& b);
double dot(const Vector4& a, const Vector4& b);
} // namespace geometry
using geometry::cross;
using geometry::dot;

double vectorLength(const Vector3& v);
double vectorLength(const Vector4& v);
// Parallel or antiparallel; a zero vector is parallel to nothing.
bool isParallel(const Vector4& a, const Vector4& b);

// Miller-Bravais directions are stored as (U, V, W, T) in (x, y, z, w).
void millerToMillerBravais(const Vector4& uvw, Vector4& out);
void millerBravaisToMiller(const Vector4& uvtw, Vector4& out);
// Plane indices follow another rule than directions: (hkl) and (hkil) share
// h, k and l, and i = -(h + k). Stored like directions, as (h, k, l, i) in
// (x, y, z, w), so the same fields show either. Not reduced: (200) is a
// plane of its own, not (100).
void millerPlaneToMillerBravais(const Vector4& hkl, Vector4& out);
void millerBravaisPlaneToMiller(const Vector4& hkil, Vector4& out);
void reduceToSmallestIntegers(Vector4& v);
