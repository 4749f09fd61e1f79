#include "core/geometry.h"

#include <cmath>

#include "core/numeric.h"

namespace {
constexpr double kVectorTolerance = 1e-5;
}

double Vector3::normalize()
{
    const double len = std::sqrt(x * x + y * y + z * z);
    const double inv = 1.0 / len;
    x *= inv;
    y *= inv;
    z *= inv;
    return len;
}

DoublePoint& doublePointFromQPoint(DoublePoint& dst, const QPoint& p)
{
    dst.x = p.x();
    dst.y = p.y();
    return dst;
}

DoublePoint& doublePointFromQPointF(DoublePoint& dst, const QPointF& p)
{
    dst.x = p.x();
    dst.y = p.y();
    return dst;
}

DoubleRect& doubleRectFromQRect(DoubleRect& dst, const QRect& r)
{
    dst.left = r.left();
    dst.top = r.top();
    dst.right = r.right();
    dst.bottom = r.bottom();
    return dst;
}

DoubleRect& doubleRectFromIntRect(DoubleRect& dst, const IntRect& r)
{
    dst.left = r.left;
    dst.top = r.top;
    dst.right = r.right;
    dst.bottom = r.bottom;
    return dst;
}

IntRect& intRectFromQRect(IntRect& dst, const QRect& r)
{
    dst.left = r.left();
    dst.top = r.top();
    dst.right = r.right();
    dst.bottom = r.bottom();
    return dst;
}

IntRect& intRectFromDoubleRect(IntRect& dst, const DoubleRect& r)
{
    dst.left = roundToInt(r.left);
    dst.top = roundToInt(r.top);
    dst.right = roundToInt(r.right);
    dst.bottom = roundToInt(r.bottom);
    return dst;
}

Vector3& copyVector3(Vector3& dst, const Vector3& src)
{
    dst = src;
    return dst;
}

DoubleRect& copyDoubleRect(DoubleRect& dst, const DoubleRect& src)
{
    dst = src;
    return dst;
}

IntRect& copyIntRect(IntRect& dst, const IntRect& src)
{
    dst = src;
    return dst;
}

Matrix4& copyMatrix4(Matrix4& dst, const Matrix4& src)
{
    dst = src;
    return dst;
}

void identityMatrix(Matrix4& m)
{
    scaledIdentityMatrix(m, 1.0);
}

void scaledIdentityMatrix(Matrix4& m, double s)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = (i == j) ? s : 0.0;
}

void diagonalMatrix(Matrix4& m, double s)
{
    scaledIdentityMatrix(m, s);
}

void multiplyMatrices(Matrix4& dst, const Matrix4& a, const Matrix4& b)
{
    identityMatrix(dst);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            dst.m[i][j] = s;
        }
}

void transformVector(Vector4& dst, const Matrix4& m, const Vector4& v)
{
    const Vector4 in = v;
    for (int i = 0; i < 4; ++i)
        dst[i] = m.m[i][0] * in.x + m.m[i][1] * in.y + m.m[i][2] * in.z + m.m[i][3] * in.w;
}

void invertMatrix(const Matrix4& src, Matrix4& dst)
{
    const Matrix4 a = src;
    const double a00 = a.m[0][0], a01 = a.m[0][1], a02 = a.m[0][2];
    const double a10 = a.m[1][0], a11 = a.m[1][1], a12 = a.m[1][2];
    const double a20 = a.m[2][0], a21 = a.m[2][1], a22 = a.m[2][2];
    dst.m[0][0] = a11 * a22 - a12 * a21;
    dst.m[0][1] = a02 * a21 - a01 * a22;
    dst.m[0][2] = a01 * a12 - a02 * a11;
    dst.m[1][0] = a12 * a20 - a10 * a22;
    dst.m[1][1] = a00 * a22 - a02 * a20;
    dst.m[1][2] = a02 * a10 - a00 * a12;
    dst.m[2][0] = a10 * a21 - a11 * a20;
    dst.m[2][1] = a01 * a20 - a00 * a21;
    dst.m[2][2] = a00 * a11 - a01 * a10;
    const double det = a00 * dst.m[0][0] + a01 * dst.m[1][0] + a02 * dst.m[2][0];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            dst.m[i][j] /= det;
    dst.m[0][3] = dst.m[1][3] = dst.m[2][3] = 0.0;
    dst.m[3][0] = dst.m[3][1] = dst.m[3][2] = 0.0;
    dst.m[3][3] = 1.0;
}

void transposeMatrix(Matrix4& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const double t = m.m[i][j];
            m.m[i][j] = m.m[j][i];
            m.m[j][i] = t;
        }
}

void transposedMatrix(const Matrix4& src, Matrix4& dst)
{
    const Matrix4 s = src;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            dst.m[i][j] = s.m[j][i];
}

bool operator==(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= kVectorTolerance && std::fabs(a.y - b.y) <= kVectorTolerance &&
           std::fabs(a.z - b.z) <= kVectorTolerance;
}

bool operator!=(const Vector3& a, const Vector3& b)
{
    return !(a == b);
}

bool operator==(const Vector4& a, const Vector4& b)
{
    return std::fabs(a.x - b.x) <= kVectorTolerance && std::fabs(a.y - b.y) <= kVectorTolerance &&
           std::fabs(a.z - b.z) <= kVectorTolerance;
}

bool operator!=(const Vector4& a, const Vector4& b)
{
    return !(a == b);
}

Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
Vector3 operator*(double s, const Vector3& a) { return {s * a.x, s * a.y, s * a.z}; }
Vector3 operator*(const Vector3& a, double s) { return {s * a.x, s * a.y, s * a.z}; }

Vector4 operator+(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vector4 operator-(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vector4 operator-(const Vector4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
Vector4 operator*(const Vector4& a, double s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
Vector4 operator*(double s, const Vector4& a) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
Vector4 operator/(const Vector4& a, double s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }

namespace geometry {

Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector4 cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0};
}

double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace geometry

double vectorLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double vectorLength(const Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool isParallel(const Vector4& a, const Vector4& b)
{
    const double la = vectorLength(a);
    const double lb = vectorLength(b);
    if (la == 0.0 || lb == 0.0)
        return false;
    const double c = dot(a, b / (la * lb));
    return std::fabs(c - 1.0) < 1e-5 || std::fabs(c + 1.0) < 1e-5;
}

void millerToMillerBravais(const Vector4& uvw, Vector4& out)
{
    const double U = (2.0 * uvw.x - uvw.y) / 3.0;
    const double V = (2.0 * uvw.y - uvw.x) / 3.0;
    const double W = uvw.z;
    out = Vector4(U, V, W, -(U + V));
    reduceToSmallestIntegers(out);
}

void millerBravaisToMiller(const Vector4& uvtw, Vector4& out)
{
    const double U = uvtw.x, V = uvtw.y, W = uvtw.z;
    out = Vector4(2.0 * U + V, 2.0 * V + U, W, 0.0);
    reduceToSmallestIntegers(out);
}

void millerPlaneToMillerBravais(const Vector4& hkl, Vector4& out)
{
    // + 0.0: i of (00l) is 0, not -0.
    out = Vector4(hkl.x, hkl.y, hkl.z, -(hkl.x + hkl.y) + 0.0);
}

void millerBravaisPlaneToMiller(const Vector4& hkil, Vector4& out)
{
    // i is redundant; it is -(h + k) wherever it was typed or derived.
    out = Vector4(hkil.x, hkil.y, hkil.z, 0.0);
}

void reduceToSmallestIntegers(Vector4& v)
{
    for (int i = 0; i < 4; ++i)
        snapToInteger(v[i]);
    double m = 1e10;
    for (int i = 0; i < 4; ++i) {
        const double a = std::fabs(v[i]);
        if (a != 0.0 && a < m)
            m = a;
    }
    for (int i = 0; i < 4; ++i)
        if (!isNearInteger(std::fabs(v[i]) / m))
            return;
    for (int i = 0; i < 4; ++i)
        v[i] = roundToInt(v[i] / m);
}
