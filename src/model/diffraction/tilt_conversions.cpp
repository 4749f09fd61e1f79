#include "model/diffraction/tilt_conversions.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "model/crystal/crystal.h"

namespace {

double toDegrees(double radians)
{
    return radians * 180.0 / gPi;
}

double toRadians(double degrees)
{
    return degrees * gPi / 180.0;
}

double clampedAsinDegrees(double x)
{
    return toDegrees(std::asin(std::clamp(x, -1.0, 1.0)));
}

double length3(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vector4 scaled(const Vector4& v, double f)
{
    return Vector4(v.x * f, v.y * f, v.z * f, 0.0);
}

// An azimuth in degrees within [0, 360).
double azimuth(double y, double x)
{
    double phi = toDegrees(std::atan2(y, x));
    if (phi < 0.0)
        phi += 360.0;
    return phi >= 360.0 - 1e-9 ? 0.0 : phi;
}

// The pattern's plane in Cartesian space: Z along the zone axis, X along the
// x axis's reciprocal vector without its part along Z, Y = Z x X. Built from
// the vectors themselves, not their indices, so that X and Y are
// perpendicular in every cell, however oblique its axes.
struct CartesianFrame {
    const TCrystal* crystal = nullptr;
    Vector4 axes[3]; // a, b, c in Cartesian space
    Vector4 x, y, z;
    bool plane = false; // X and Y exist

    explicit CartesianFrame(const TiltFrame& frame) : crystal(frame.crystal)
    {
        if (!crystal)
            return;
        const Matrix4& s = crystal->structureMatrix; // rows: a, b, c
        for (int i = 0; i < 3; ++i)
            axes[i] = Vector4(s.m[i][0], s.m[i][1], s.m[i][2], 0.0);
        const Vector4 zone = scaled(axes[0], frame.zone.x);
        z = Vector4(zone.x + axes[1].x * frame.zone.y + axes[2].x * frame.zone.z,
                    zone.y + axes[1].y * frame.zone.y + axes[2].y * frame.zone.z,
                    zone.z + axes[1].z * frame.zone.y + axes[2].z * frame.zone.z, 0.0);
        const double zLength = length3(z);
        if (!(zLength > 0.0) || !std::isfinite(zLength))
            return;
        z = scaled(z, 1.0 / zLength);
        Vector4 g = cartesian(frame.xAxis);
        const double along = dot(g, z);
        g = Vector4(g.x - along * z.x, g.y - along * z.y, g.z - along * z.z, 0.0);
        const double gLength = length3(g);
        // An x axis along the zone (or none) gives no plane.
        if (!(gLength > 1e-9 * std::max(length3(cartesian(frame.xAxis)), 1e-12)) || !std::isfinite(gLength))
            return;
        x = scaled(g, 1.0 / gLength);
        y = cross(z, x);
        y.w = 0.0;
        plane = true;
    }
    Vector4 cartesian(const Vector4& hkl) const
    {
        Vector4 out;
        if (crystal)
            crystal->reciprocalToCartesian(Vector4(hkl.x, hkl.y, hkl.z, 0.0), out);
        out.w = 0.0;
        return out;
    }
    // The reciprocal indices of a Cartesian reciprocal vector: h = g . a.
    Vector4 indices(const Vector4& g) const
    {
        return Vector4(dot(g, axes[0]), dot(g, axes[1]), dot(g, axes[2]), 0.0);
    }
    // The tilt direction of in-plane components (1/angstrom).
    Vector4 direction(double alongX, double alongY) const
    {
        if (!plane)
            return Vector4();
        const Vector4 g(alongX * x.x + alongY * y.x, alongX * x.y + alongY * y.y, alongX * x.z + alongY * y.z, 0.0);
        const Vector4 hkl = indices(g);
        return std::isfinite(hkl.x) && std::isfinite(hkl.y) && std::isfinite(hkl.z) ? hkl : Vector4();
    }
};

} // namespace

bool tiltFrameHasPlane(const TiltFrame& frame)
{
    return CartesianFrame(frame).plane;
}

Vector4 tiltDirectionFromAngles(const TiltFrame& frame, double theta, double phi)
{
    if (!(frame.wavelength > 0.0f))
        return Vector4();
    const double s = std::sin(toRadians(theta)) / frame.wavelength;
    const double p = toRadians(phi);
    return CartesianFrame(frame).direction(std::cos(p) * s, std::sin(p) * s);
}

void anglesFromTiltDirection(const TiltFrame& frame, const Vector4& g, double& theta, double& phi)
{
    theta = phi = 0.0;
    if (length3(g) < 1e-7 || !frame.crystal)
        return;
    const CartesianFrame f(frame);
    const Vector4 c = f.cartesian(g);
    const double length = length3(c);
    if (!std::isfinite(length))
        return;
    theta = clampedAsinDegrees(static_cast<double>(frame.wavelength) * length);
    if (f.plane)
        phi = azimuth(dot(c, f.y), dot(c, f.x));
}

void rotationsFromTiltDirection(const TiltFrame& frame, const Vector4& g, double& aboutX, double& aboutY)
{
    aboutX = aboutY = 0.0;
    const CartesianFrame f(frame);
    if (!f.plane)
        return;
    const Vector4 c = f.cartesian(g);
    const double ex = dot(c, f.x), ey = dot(c, f.y);
    if (!std::isfinite(ex) || !std::isfinite(ey))
        return;
    // The inverse of tiltDirectionFromRotations: a turn about screen x moves
    // the beam along y by sin(angle) / lambda, one about y along -x.
    aboutX = clampedAsinDegrees(frame.wavelength * ey);
    aboutY = -clampedAsinDegrees(frame.wavelength * ex);
}

Vector4 tiltDirectionFromRotations(const TiltFrame& frame, double aboutX, double aboutY)
{
    if (!(frame.wavelength > 0.0f))
        return Vector4();
    const double sx = std::sin(toRadians(aboutX)) / frame.wavelength;
    const double sy = std::sin(toRadians(aboutY)) / frame.wavelength;
    return CartesianFrame(frame).direction(-sy, sx);
}

void anglesFromRotations(double aboutX, double aboutY, double& theta, double& phi)
{
    const double sx = std::sin(toRadians(aboutX)), sy = std::sin(toRadians(aboutY));
    theta = clampedAsinDegrees(std::hypot(sx, sy));
    phi = theta > 0.0 ? azimuth(sx, -sy) : 0.0;
    if (!std::isfinite(theta) || !std::isfinite(phi))
        theta = phi = 0.0;
}
