#pragma once

// Helpers shared by the painting code of the reciprocal lattice (spots,
// rings and discs; lines and double diffraction).

#include <QString>

#include "core/color.h"
#include "core/geometry.h"

class QPainter;
class TRecipLattice;
struct Reflection;

// Font "monaco", 6 points, text laid out left to right.
void setPatternFont(QPainter* painter);
// The label size for an object scale: 6 points at scale 1, within 5..18.
int patternLabelSize(double scale);
// The grey of a strength against the lattice's largest |V_g| (dark on light,
// bright in white-on-black drawing); the plain colour when there is no
// positive largest value to compare with.
ColorRGB patternShade(const TRecipLattice& lattice, double intensity, const ColorRGB& plain);
// The same against another largest value (a powder ring's strength against
// the strongest ring's).
ColorRGB patternShade(const TRecipLattice& lattice, double intensity, double largest, const ColorRGB& plain);
// The text of a reflection's second label: |V_g| or the d-spacing; both,
// each with its unit ("10.49 V, 1.81 Å"), when both are asked for.
QString secondLabelText(const TRecipLattice& lattice, const Reflection& r);
// The text colour when it stands out on the ground (contrast ratio of the
// two luminances at least 7), else black or white, whichever stands out more.
ColorRGB labelColorOn(const ColorRGB& text, const ColorRGB& ground);
// An index label beside a spot of radius rho at (x, y), on the side that
// labelPosition names, in the lattice's text colour and the given size.
void drawIndexLabel(QPainter* painter, const TRecipLattice& lattice, const QString& label, int x, int y, int rho,
                    int size);
// The index label (placed by labelPosition) and the second label (below) of
// a spot of radius rho at (x, y), in the lattice's text colour and the given
// size; marks the reflection labelled when it draws one.
void drawSpotLabels(QPainter* painter, const TRecipLattice& lattice, Reflection& r, int x, int y, int rho,
                    int size);

// Whether the projection keeps lengths (D^T D = G*, so |D g|^2 = g^2): then
// the depth of a reflection alone bounds its distance from the Ewald sphere,
// and most reflections are rejected before their full projection.
bool projectionKeepsLengths(const Matrix4& d, const Matrix4& reciprocalMetric);

// The view position of (h, k, l) under D, each component summed in double
// and rounded to single precision; the depth alone the same way.
inline float projectedDepth(const Matrix4& d, int h, int k, int l)
{
    return static_cast<float>(d[2][0] * h + d[2][1] * k + d[2][2] * l);
}
inline void projectReflection(const Matrix4& d, int h, int k, int l, float& x, float& y, float& z)
{
    x = static_cast<float>(d[0][0] * h + d[0][1] * k + d[0][2] * l);
    y = static_cast<float>(d[1][0] * h + d[1][1] * k + d[1][2] * l);
    z = projectedDepth(d, h, k, l);
}
