#pragma once

// Small pieces the particle growths share: vector sums, printf-style log
// text and the atom listing that ends a growth's log.

#include <string>
#include <vector>

#include "core/geometry.h"
#include "model/crystal/element_table.h"
#include "model/nano/particle_parameters.h"

class TShape;

inline Vector4 addVectors(const Vector4& a, const Vector4& b)
{
    return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0);
}

// Appends the formatted text (at most 511 characters).
void appendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One "%s\t%.4f\t%.4f\t%.4f\n" line per site: symbol and cartesian angstroms.
inline void logAtomListing(std::string& text, const std::vector<ParticleSite>& sites, float bondLength)
{
    const double L = bondLength;
    for (const ParticleSite& site : sites)
        appendFormat(text, "%s\t%.4f\t%.4f\t%.4f\n", elementSymbolOf(site.atomicNumber), L * site.vector.x,
                     L * site.vector.y, L * site.vector.z);
}

// Multiplies every vertex, face normal (equation computed first where not
// valid) and face corner by the factor.
void scaleShapePoints(TShape& shape, double factor);
