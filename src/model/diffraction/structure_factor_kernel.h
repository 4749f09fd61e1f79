#pragma once

// The inner loops of the structure-factor sum, kept apart so that they can be
// compiled for speed. A phase 2 pi (h x + k y + l z) is reduced to a fraction
// of a turn in double precision and its sine and cosine are evaluated in
// single precision, so the result does not lose accuracy for large indices.

#include <cstdint>

// out[i] = k y[i] + l z[i].
void structureFactorRowOffsets(const double* y, const double* z, int count, int k, int l, double* out);

// For every atom: t = h x[i] + rowOffset[i]; cosTerms[i] = weight[i] cos(2 pi t),
// sinTerms[i] = weight[i] sin(2 pi t).
void structureFactorPhaseTerms(const double* x, const double* rowOffset, const float* weight, int count, int h,
                               float* cosTerms, float* sinTerms);

// The sum of terms[begin .. end) in double precision.
double structureFactorSum(const float* terms, int begin, int end);

// sin and cos of 2 pi turns for |turns| <= 0.5, within a few units in the
// last place of float (the kernel's own routine, exposed for tests).
void sinCosOfTurns(float turns, float* sine, float* cosine);
