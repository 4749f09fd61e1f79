/*
 * Evaluates eight scalar functions at points of the unit cube and supplies what turns them into
 * coloured surfaces. levelSetDefinition() pairs a sampler with its iso value; the polygoniser
 * calls that sampler at grid points and six more times around each cut-edge point for the normal,
 * which surfaceColor() turns into a vertex colour. The samplers other than the dodecahedron's
 * first stretch the point through scaled(), and the hydrogen one builds on hydrogenPsi(). Nothing
 * here keeps mutable state, which sampling from several pool threads at once relies on.
 */
#include "model/gl3d/level_set_fields.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/laguerre.hpp>
#include <boost/math/special_functions/legendre.hpp>
#include <boost/math/special_functions/spherical_harmonic.hpp>
#include <cmath>
#include <limits>

namespace {

// A build visits a million cells per list and must not be torn down by one
// bad sample: special-function errors come back as NaN (or infinity), which
// the polygoniser counts as outside. Single-precision arguments are worked
// in double, and doubles are not promoted further: long double would cost
// several times as much for digits the float results drop.
using QuietPolicy = boost::math::policies::policy<
    boost::math::policies::promote_double<false>,
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::denorm_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::rounding_error<boost::math::policies::ignore_error>,
    boost::math::policies::indeterminate_result_error<boost::math::policies::ignore_error>>;

// The level set's coordinates of a cube point, each rounded to single precision.
struct FieldPoint {
    float X, Y, Z;
};

inline FieldPoint scaled(float scale, float x, float y, float z)
{
    return {static_cast<float>(scale * (0.5 - static_cast<double>(x))),
            static_cast<float>(scale * (0.5 - static_cast<double>(y))),
            static_cast<float>(scale * (0.5 - static_cast<double>(z)))};
}

inline float square(float v)
{
    return v * v;
}

// Y(l, m) at (theta, phi) in single precision. For m = 0 the harmonic is
// real and its normalisation a constant, sqrt((2l + 1) / 4 pi): the same
// formula the library's general routine evaluates, without its factorial
// ratio, which for the viewer's states costs more than all the rest of a
// sample.
std::complex<float> sphericalHarmonic(unsigned l, int m, float theta, float phi)
{
    if (m != 0)
        return boost::math::spherical_harmonic(l, m, theta, phi, QuietPolicy());
    // For l = 4 this is sqrt(9 / 4 pi), about 0.846. phi plays no part when m = 0.
    const double prefix = std::sqrt((2.0 * l + 1.0) / (4.0 * boost::math::constants::pi<double>()));
    const double legendre = boost::math::legendre_p(static_cast<int>(l), std::cos(static_cast<double>(theta)),
                                                    QuietPolicy());
    return {static_cast<float>(prefix * legendre), 0.0f};
}

} // namespace

// Every vertex lies about 0.3223 from the centre. The face table refers to these rows by index, so
// reordering them breaks the faces.
const float kLevelSetDodecahedronVertices[20][3] = {
    {-0.31656784f, 0.0f, 0.060459077f},        {0.31656784f, 0.0f, -0.060459077f},
    {-0.09782485f, -0.3010739f, 0.060459077f}, {-0.09782485f, 0.3010739f, 0.060459077f},
    {0.25610876f, -0.18607391f, 0.060459077f}, {0.25610876f, 0.18607391f, 0.060459077f},
    {-0.060459077f, -0.18607391f, 0.25610876f}, {-0.060459077f, 0.18607391f, 0.25610876f},
    {-0.15828392f, -0.115f, -0.25610876f},     {-0.15828392f, 0.115f, -0.25610876f},
    {0.15828392f, -0.115f, 0.25610876f},       {0.15828392f, 0.115f, 0.25610876f},
    {0.19564968f, 0.0f, -0.25610876f},         {-0.25610876f, -0.18607391f, -0.060459077f},
    {-0.25610876f, 0.18607391f, -0.060459077f}, {-0.1956497f, 0.0f, 0.25610876f},
    {0.060459077f, -0.18607391f, -0.25610876f}, {0.060459077f, 0.18607391f, -0.25610876f},
    {0.09782485f, -0.3010739f, -0.060459077f}, {0.09782485f, 0.3010739f, -0.060459077f},
};

// Each row walks round one pentagon and closes from its last vertex to its first: row 0 goes 14,
// 9, 8, 13, 0 and back to 14. All rows run counter-clockwise seen from outside, so the two faces
// at an edge traverse it in opposite directions.
const int kLevelSetDodecahedronFaces[12][5] = {
    {14, 9, 8, 13, 0},  {1, 5, 11, 10, 4},  {4, 10, 6, 2, 18},  {10, 11, 7, 15, 6},
    {11, 5, 19, 3, 7},  {5, 1, 12, 17, 19}, {1, 4, 18, 16, 12}, {3, 19, 17, 9, 14},
    {17, 12, 16, 8, 9}, {16, 18, 2, 13, 8}, {2, 6, 15, 0, 13},  {15, 7, 3, 14, 0},
};

// --- the fields -----------------------------------------------------------------------------------------

float dodecahedronPotential(float x, float y, float z)
{
    float sum = 0.0f;
    for (const auto& v : kLevelSetDodecahedronVertices) {
        const float dx = x - (0.5f + v[0]);
        const float dy = y - (0.5f + v[1]);
        const float dz = z - (0.5f + v[2]);
        // At a charge itself the distance is 0 and the term becomes infinite, which is above the
        // iso value and so counts as outside.
        sum += 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // At the cube's centre this gives 0.15 * 20 / 0.3223, about 9.31, just above the iso value
    // 9.3; a small change to either constant therefore reshapes the surface.
    return 0.15f * sum;
}

float toroidalSurface(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(7.0f, x, y, z);
    // Each factor is the squared distance to a circle of radius 2.5 in one coordinate plane. The
    // product is 0 on all three circles, so a small positive iso value wraps them in joined tubes.
    const float a = square(std::sqrt(X * X + Y * Y) - 2.5f) + Z * Z;
    const float b = square(std::sqrt(Y * Y + Z * Z) - 2.5f) + X * X;
    const float c = square(std::sqrt(X * X + Z * Z) - 2.5f) + Y * Y;
    return a * b * c;
}

float doubleTorus(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(2.25f, x, y, z);
    const float x2 = X * X, y2 = Y * Y;
    const float x4 = x2 * x2;
    // Equals (x^4 - x^2 + y^2)^2 + z^2, which is 0 only on a figure-eight curve in the plane Z =
    // 0. The iso value must stay above 0 to thicken that curve into a surface.
    return x4 * x4 - 2.0f * x4 * x2 + x4 + 2.0f * x4 * y2 - 2.0f * x2 * y2 + y2 * y2 + Z * Z;
}

float chmutovSurface1(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(2.5f, x, y, z);
    const float x2 = X * X, y2 = Y * Y, z2 = Z * Z;
    // With the Chebyshev polynomial T4(v) = 8v^4 - 8v^2 + 1, this is 3 - (T4(X) + T4(Y) + T4(Z)),
    // so iso value 3 selects where the three sum to 0.
    return 8.0f * (x2 + y2 + z2) - 8.0f * (x2 * x2 + y2 * y2 + z2 * z2);
}

float chmutovSurface2(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(2.5f, x, y, z);
    const float x2 = X * X, y2 = Y * Y, z2 = Z * Z;
    // Each term 2 v^2 (3 - 4v^2)^2 is T6(v) + 1, so iso value 3 again selects where the three
    // Chebyshev values sum to 0.
    return 2.0f * (x2 * square(3.0f - 4.0f * x2) + y2 * square(3.0f - 4.0f * y2) + z2 * square(3.0f - 4.0f * z2));
}

float kleinBottle(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(7.5f, x, y, z);
    const float R = X * X + Y * Y + Z * Z;
    const float Q = R - 2.0f * Y - 1.0f;
    // The field changes sign across the surface, as iso value 0 requires; at the origin R = 0 and
    // Q = -1, giving -1, which is inside.
    return (R + 2.0f * Y - 1.0f) * (Q * Q - 8.0f * Z * Z) + 16.0f * X * Z * Q;
}

float hydrogenSuperposition(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(320.0f, x, y, z);
    const float r = std::sqrt(X * X + Y * Y + Z * Z);
    // atan2 yields the polar angle from 0 to pi without dividing by r, so the origin needs no
    // special case.
    const float theta = std::atan2(std::sqrt(X * X + Y * Y), Z);
    const float phi = std::atan2(Y, X);
    const std::complex<float> psi = hydrogenPsi(5, 4, 0, r, theta, phi) + hydrogenPsi(4, 3, 0, r, theta, phi);
    return 12.0f * std::norm(psi);
}

float minkowskiLightcone(float x, float y, float z)
{
    const auto [X, Y, Z] = scaled(7.0f, x, y, z);
    const float a = X * X - Y * Y - Z * Z;
    // Zero at a = -4, -2, 0, 2 and 4, so iso value 0 draws five nested sheets with the cone a = 0
    // in the middle. The sign alternates between them: a = 1 gives 45, a = 3 gives -105.
    return (a - 2.0f) * (a + 2.0f) * (a - 4.0f) * (a + 4.0f) * a;
}

const LevelSetDefinition* levelSetDefinition(int type)
{
    // Row order is the type number less one: type 3 reads row 2, the double torus. Raising
    // kLevelSetCount without adding a row would leave a null sampler in the table.
    static const LevelSetDefinition kLevelSets[kLevelSetCount] = {
        {dodecahedronPotential, 9.3f, "Electrostatic Dodecahedron Potential"},
        {toroidalSurface, 3.0f, "Toroidal Surface (phantasy!)"},
        {doubleTorus, 0.015f, "Double Torus  +x^8 -2 x^6 +x^4 +2(x^4 y^2) -2(x^2 y^2) +y^4 +z^2 = c"},
        {chmutovSurface1, 3.0f, "Chmutov Surface 1"},
        {chmutovSurface2, 3.0f, "Chmutov Surface 2"},
        {kleinBottle, 0.0f, "Klein Bottle  (selfintersecting R^3 embedding)"},
        {hydrogenSuperposition, 1.0f,
         "Unnormalized Hydrogen Superposition State |psi(r,theta,phi)(n=4 l=3 m=0)+psi(r,theta,phi)(n=5 l=4 m=0)|^2"},
        {minkowskiLightcone, 0.0f, "Minkowski Space  (isotrope lightcone, time-/spacelike subsets)"},
    };
    if (type < 1 || type > kLevelSetCount)
        return nullptr;
    return &kLevelSets[type - 1];
}

// --- helpers ----------------------------------------------------------------------------------------------

std::complex<float> hydrogenPsi(unsigned n, unsigned l, int m, float r, float theta, float phi)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The radial part needs n > l; there is no such state otherwise.
    if (n == 0 || l >= n)
        return {kNaN, kNaN};
    const std::complex<float> Y = sphericalHarmonic(l, m, theta, phi);
    const float e = std::exp(-r / static_cast<float>(n));
    const double rho = 2.0 * r / n;
    // The unsigned degree n - l - 1 cannot wrap because of the check above. Both states used by
    // hydrogenSuperposition() have degree 0, where L is 1.
    const double L = boost::math::laguerre(n - l - 1, 2 * l + 1, rho, QuietPolicy());
    // The factorial is exact only while n + l is at most 12; the states (5, 4) and (4, 3) need 9!
    // and 7!.
    const double c = (2.0 / (static_cast<double>(n) * n)) * std::pow(rho, static_cast<int>(l)) * e *
                     static_cast<double>(factorial(n + l)) * L;
    const float cf = static_cast<float>(c);
    return {cf * Y.real(), cf * Y.imag()};
}

std::uint32_t factorial(unsigned n)
{
    // A loop rather than recursion, so that no argument can exhaust the stack;
    // past 12! the product wraps as unsigned arithmetic does.
    std::uint32_t product = 1;
    // Arguments 0 and 1 skip the loop and give 1. 13! wraps to 1932053504, and from 34 on the
    // result is 0.
    for (unsigned k = n; k > 1; --k)
        product *= k;
    return product;
}

void surfaceColor(float color[3], const float /*point*/[3], const float normal[3])
{
    // Both helpers return 0 for a NaN component, and a zero normal gives black.
    const auto p = [](float v) { return v > 0.0f ? v : 0.0f; };
    const auto q = [](float v) { return v < 0.0f ? -0.5f * v : 0.0f; };
    // A normal of (0, 0, -1) gives (0.5, 0.5, 0). Sums are not clamped and can reach about 1.22
    // for a unit normal.
    color[0] = p(normal[0]) + q(normal[1]) + q(normal[2]);
    color[1] = p(normal[1]) + q(normal[2]) + q(normal[0]);
    color[2] = p(normal[2]) + q(normal[0]) + q(normal[1]);
}

IsoGrid levelSetGrid(int gridSize)
{
    IsoGrid grid;
    // Returning the default grid, which has no cells, makes the walkers stop before sampling and
    // keeps the division below away from 0.
    if (gridSize < 1)
        return grid;
    grid.cells[0] = grid.cells[1] = grid.cells[2] = gridSize;
    grid.cellSize = 1.0f / static_cast<float>(gridSize);
    return grid;
}
