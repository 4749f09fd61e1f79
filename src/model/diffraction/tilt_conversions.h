#pragma once

// The beam tilt of a kinematical CBED pattern given three ways: as the angle
// theta off the zone axis with its azimuth phi (measured from the x axis
// towards y), as a tilt direction g (reciprocal-lattice indices, real-valued,
// |g| = sin(theta) / lambda), and as rotations about the screen x and y axes.
// Angles in degrees. Every result is finite: arguments of arcsine and
// arccosine are held to [-1, 1], and a zero length (zero x axis or zone)
// gives 0 for the angle or component it would divide.

#include "core/geometry.h"

class TCrystal;

// What the conversions measure against: the crystal's reciprocal metric,
// the wavelength (angstrom), the zone axis Z and the x axis X; Y = Z x X.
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
