#pragma once

// Small numeric and text helpers shared by the whole program, and the one
// global random-number generator.

#include <QPointF>
#include <cstdint>
#include <limits>
#include <string>

#include "core/geometry.h"

// Program-wide constants (pi from asin(1), as everywhere else in the program).
extern const double gPi;
extern const double gTwoPi;

// Rounds half away from zero. The float form computes in single precision.
// A value beyond the int range gives the nearest limit and NaN gives 0, so
// that no conversion is undefined whatever a view or a file computes.
// Inline: it sits in the per-record projection of every frame.
inline int roundToInt(double x)
{
    constexpr double kLow = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<int>::max());
    const double r = x < 0 ? x - 0.5 : x + 0.5;
    if (!(r > kLow)) // also NaN
        return r != r ? 0 : std::numeric_limits<int>::min();
    return r < kHigh ? static_cast<int>(r) : std::numeric_limits<int>::max();
}
inline int roundToInt(float x)
{
    const float r = x < 0 ? x - 0.5f : x + 0.5f;
    // Floats near the limits round to 2^31 exactly, which int does not hold.
    if (!(r > -2147483648.0f))
        return r != r ? 0 : std::numeric_limits<int>::min();
    return r < 2147483648.0f ? static_cast<int>(r) : std::numeric_limits<int>::max();
}

// A pixel coordinate of a view: rounded, and kept within +-2^24 pixels so
// that sums and differences of coordinates stay far from the int limits
// (anything that far out lies off every screen); NaN lands off-screen too.
inline constexpr int kMaxScreenPixel = 1 << 24;
inline int screenPixel(double x)
{
    if (x != x)
        return kMaxScreenPixel;
    return roundToInt(x < -kMaxScreenPixel ? -double(kMaxScreenPixel) : x > kMaxScreenPixel ? double(kMaxScreenPixel) : x);
}

// Float-to-integer conversion that cannot overflow: NaN gives 0, values
// beyond the type's range give the nearest limit, the rest truncate toward
// zero. Every conversion of pixel values to integers goes through it.
template <typename Int>
constexpr Int saturatingCast(double x)
{
    using Limits = std::numeric_limits<Int>;
    if (x != x)
        return 0;
    if (x <= static_cast<double>(Limits::min()))
        return Limits::min();
    if (x >= static_cast<double>(Limits::max()))
        return Limits::max();
    return static_cast<Int>(x);
}
// The same, rounding half away from zero as roundToInt does.
template <typename Int>
constexpr Int saturatingRound(double x)
{
    return saturatingCast<Int>(x < 0 ? x - 0.5 : x + 0.5);
}

// A floating-point value with as many digits as it needs to read back the
// same, and no more, as Python and NumPy print it: positional from 1e-4 to
// below 1e16 ("0.00015", "300000.0", a whole number ending in ".0"), with an
// exponent of at least two digits otherwise ("6.7615e-06", "1e+16"); "nan",
// "inf" and "-inf". A float is written with the digits a float needs.
std::string shortestNumberText(double value);
std::string shortestNumberText(float value);

// True when |x| lies strictly within 0.01 of an integer.
bool isNearInteger(double x);
// Same test; on success x becomes that integer (with x's sign).
bool snapToInteger(double& x);
float snapNearInteger(float x);
// In [0, 1); values within 1e-9 of 0 or 1 give 0.
double fractionalPart(double x);
// Folds whole turns away only when |x| exceeds 360 (360 itself stays).
double wrapDegrees(double x);

void degreesToRadians(double& x);
void degreesToRadians(float& x);
void radiansToDegrees(double& x);
void radiansToDegrees(float& x);
double degreesToRadiansF(double degrees);

void roundToIndices(Vector3& v);
void toIntegerIndices(Vector3& v, int maxIndex);

// Byte order of foreign files.
void reverseBytes(void* data, int16_t length);
uint16_t swapBytes16(uint16_t value);
int32_t swapBytes32(int32_t value);
float swapBytesFloat(int32_t bits);

// Text.
int parseOctal(const char* s);
// Upper-cases lower-case letters of s in place while reading.
int parseHex(char* s);
// symbol and rest must hold 256 bytes.
void splitAtomLabel(const char* label, char* symbol, char* rest);
int concatStrings(char* dst, const char* a, const char* b);
// Reads the next non-blank line of a NUL-terminated text held in memory.
bool readTextLine(char* buf, int size, char** cursor);

// 2-D hit tests on screen pixels.
void projectPointOntoLine(DoublePoint& out, const QPointF& p, const DoublePoint& a, const DoublePoint& b);
bool isPointNearSegment(const QPointF& p, const DoublePoint& a, const DoublePoint& b);

// The one random sequence of the program (minimal standard generator with a
// 32-entry shuffle table). Unseeded it starts from the same seed every run.
float randomUniform();
void seedRandomGenerator();
void randomPointOnSphere(float radius, float& x, float& y, float& z);
void randomGaussianDisplacement(float amplitude, double& x, double& y, double& z);

// Restarts the generator from a given seed (negative to re-initialise on the
// next draw) and clears the cached Gaussian deviate.
void setRandomSeed(int32_t seed);
