// Compiled with -O3 (see src/CMakeLists.txt) so that the loops below run on
// vector registers; every operation is written so that it needs no library
// call and no branch.

#include "model/diffraction/structure_factor_kernel.h"

#include <cstring>

namespace {

// Adding and subtracting 1.5 x 2^52 (2^23 for float) rounds to the nearest
// integer without a library call.
constexpr double kRoundDouble = 6755399441055744.0;
constexpr float kRoundFloat = 12582912.0f;
constexpr float kTwoPi = 6.2831855f;

inline uint32_t bitsOf(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline float floatOf(uint32_t u)
{
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Quarter-turn reduction, then minimax polynomials on [-pi/4, pi/4].
inline void sinCosTurnsInline(float r, float& sine, float& cosine)
{
    const float q = (r * 4.0f + kRoundFloat) - kRoundFloat;
    const float y = (r - q * 0.25f) * kTwoPi;
    const int quadrant = static_cast<int>(q);
    const float z = y * y;
    const float sy = y + y * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    const float cy = 1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
    // sin(y + q pi/2) and cos(y + q pi/2) from the quadrant's last two bits.
    const bool swap = (quadrant & 1) != 0;
    const float s = swap ? cy : sy;
    const float c = swap ? sy : cy;
    const uint32_t sineSign = (static_cast<uint32_t>(quadrant) & 2u) << 30;
    const uint32_t cosineSign = ((static_cast<uint32_t>(quadrant) + 1u) & 2u) << 30;
    sine = floatOf(bitsOf(s) ^ sineSign);
    cosine = floatOf(bitsOf(c) ^ cosineSign);
}

} // namespace

void structureFactorRowOffsets(const double* y, const double* z, int count, int k, int l, double* out)
{
    const double kd = k, ld = l;
    for (int i = 0; i < count; ++i)
        out[i] = kd * y[i] + ld * z[i];
}

void structureFactorPhaseTerms(const double* x, const double* rowOffset, const float* weight, int count, int h,
                               float* cosTerms, float* sinTerms)
{
    const double hd = h;
    for (int i = 0; i < count; ++i) {
        const double t = hd * x[i] + rowOffset[i];
        const float r = static_cast<float>(t - ((t + kRoundDouble) - kRoundDouble));
        float s, c;
        sinCosTurnsInline(r, s, c);
        cosTerms[i] = weight[i] * c;
        sinTerms[i] = weight[i] * s;
    }
}

double structureFactorSum(const float* terms, int begin, int end)
{
    // Eight partial sums: the order is fixed, so results do not depend on
    // how the compiler vectorises.
    float partial[8] = {};
    int i = begin;
    for (; i + 8 <= end; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += terms[i + j];
    double sum = 0.0;
    for (int j = 0; j < 8; ++j)
        sum += partial[j];
    for (; i < end; ++i)
        sum += terms[i];
    return sum;
}

void sinCosOfTurns(float turns, float* sine, float* cosine)
{
    sinCosTurnsInline(turns, *sine, *cosine);
}
