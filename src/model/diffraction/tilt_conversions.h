#pragma once

// The beam tilt of a kinematical CBED pattern given three ways: as the angle
// theta off the zone axis with its azimuth phi (measured from the x axis
// towards y), as a tilt direction g (reciprocal-lattice indices, real-valued,
// |g| = sin(theta) / lambda), and as rotations about the screen x and y axes.
// Angles in degrees. The pattern's plane is built in Cartesian space (x
// along the x axis's reciprocal vector, y = zone x x), so theta and phi come
// back as typed in every cell. Every result is finite: arguments of arcsine
// are held to [-1, 1], and without a plane (zero zone, zero x axis or one
// along the zone) the direction is zero and phi and the rotations are 0.

#include "core/geometry.h"

class TCrystal;

// What the conversions measure against: the crystal's reciprocal metric,
// the wavelength (angstrom), the zone axis Z [uvw] and the x axis X (hkl).
struct TiltFrame {
    const TCrystal* crystal = nullptr;
    float wavelength = 0.0f;
    Vector4 zone;
    Vector4 xAxis;
};

Vector4 tiltDirectionFromAngles(const TiltFrame& frame, double theta, double phi);
void anglesFromTiltDirection(const TiltFrame& frame, const Vector4& g, double& theta, double& phi);
void rotationsFromTiltDirection(const TiltFrame& frame, const Vector4& g, double& aboutX, double& aboutY);
Vector4 tiltDirectionFromRotations(const TiltFrame& frame, double aboutX, double aboutY);
// Theta and phi of rotations about the screen axes; needs no frame.
void anglesFromRotations(double aboutX, double aboutY, double& theta, double& phi);
// Whether the frame has a plane to measure phi in (zone and x axis usable).
bool tiltFrameHasPlane(const TiltFrame& frame);
