#include "model/diffraction/tilt_conversions.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "model/crystal/crystal.h"

namespace {

// |v|* in single precision; 0 without a crystal.
float reciprocalLength(const TiltFrame& frame, const Vector4& v)
{
    if (!frame.crystal)
        return 0.0f;
    const float length = static_cast<float>(frame.crystal->reciprocalVectorLength(Vector4(v.x, v.y, v.z, 0.0)));
    return std::isfinite(length) ? length : 0.0f;
}

double reciprocalDot(const TiltFrame& frame, const Vector4& a, const Vector4& b)
{
    return frame.crystal ? frame.crystal->reciprocalDotProduct(a, b) : 0.0;
}

Vector4 yAxisOf(const TiltFrame& frame)
{
    Vector4 y = cross(frame.zone, frame.xAxis);
    y.w = 0.0;
    return y;
}

// v / |v|*, or zero when v has no reciprocal length.
Vector4 unitDirection(const TiltFrame& frame, const Vector4& v)
{
    const float length = reciprocalLength(frame, v);
    if (!(length > 0.0f))
        return Vector4();
    return Vector4(v.x / length, v.y / length, v.z / length, 0.0);
}

double toDegrees(double radians)
{
    return radians * 180.0 / gPi;
}

double clampedAcosDegrees(double x)
{
    return toDegrees(std::acos(std::clamp(x, -1.0, 1.0)));
}

} // namespace

Vector4 tiltDirectionFromAngles(const TiltFrame& frame, double theta, double phi)
{
    if (!(frame.wavelength > 0.0f))
        return Vector4();
    degreesToRadians(theta);
    degreesToRadians(phi);
    const double s = std::sin(theta) / frame.wavelength;
    const Vector4 x = unitDirection(frame, frame.xAxis), y = unitDirection(frame, yAxisOf(frame));
    const double cx = std::cos(phi) * s, cy = std::sin(phi) * s;
    return Vector4(cx * x.x + cy * y.x, cx * x.y + cy * y.y, cx * x.z + cy * y.z, 0.0);
}

void anglesFromTiltDirection(const TiltFrame& frame, const Vector4& g, double& theta, double& phi)
{
    theta = phi = 0.0;
    if (std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z) < 1e-7)
        return;
    const float gLength = reciprocalLength(frame, g);
    theta = toDegrees(std::asin(std::clamp(static_cast<double>(frame.wavelength) * gLength, -1.0, 1.0)));
    const Vector4 y = yAxisOf(frame);
    const double xNorm = static_cast<double>(reciprocalLength(frame, frame.xAxis)) * gLength;
    const double yNorm = static_cast<double>(reciprocalLength(frame, y)) * gLength;
    if (xNorm > 0.0)
        phi = clampedAcosDegrees(reciprocalDot(frame, g, frame.xAxis) / xNorm);
    if (yNorm > 0.0 && clampedAcosDegrees(reciprocalDot(frame, g, y) / yNorm) > 90.0)
        phi = 360.0 - phi;
}

void rotationsFromTiltDirection(const TiltFrame& frame, const Vector4& g, double& aboutX, double& aboutY)
{
    const Vector4& x = frame.xAxis;
    const Vector4 y = yAxisOf(frame);
    const float xx = static_cast<float>(dot(x, x)), yy = static_cast<float>(dot(y, y));
    const float a = xx != 0.0f ? static_cast<float>(dot(g, x)) / xx : 0.0f;
    const float b = yy != 0.0f ? static_cast<float>(dot(g, y)) / yy : 0.0f;
    const float ex = reciprocalLength(frame, x * a), ey = reciprocalLength(frame, y * b);
    aboutX = toDegrees(std::atan(static_cast<double>(frame.wavelength * ey)));
    aboutY = toDegrees(std::atan(static_cast<double>(frame.wavelength * ex)));
    if (b < 0.0f)
        aboutX = -aboutX;
    if (a > 0.0f)
        aboutY = -aboutY;
}

Vector4 tiltDirectionFromRotations(const TiltFrame& frame, double aboutX, double aboutY)
{
    if (!(frame.wavelength > 0.0f))
        return Vector4();
    float rx = static_cast<float>(aboutX), ry = static_cast<float>(aboutY);
    degreesToRadians(rx);
    degreesToRadians(ry);
    const float sx = std::sin(rx) / frame.wavelength, sy = std::sin(ry) / frame.wavelength;
    const Vector4 x = unitDirection(frame, frame.xAxis), y = unitDirection(frame, yAxisOf(frame));
    return Vector4(sx * y.x - sy * x.x, sx * y.y - sy * x.y, sx * y.z - sy * x.z, 0.0);
}
