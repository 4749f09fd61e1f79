/*
 * Array arithmetic on floats: extremes, mean, fills, scalar shifts, logarithms, image statistics
 * and a sort. The first group takes strides and has a separate contiguous path where that pays;
 * the later kernels assume packed data. With SSE2 the main loops handle four or eight floats at a
 * time, and the leftovers go through a scalar loop, or in the logarithm through a padded block.
 * Sums are gathered in double. No state survives a call, so results depend only on the arguments,
 * including the in-out references some statistics continue from.
 */
#include "model/image/vector_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Four independent accumulators let the compiler keep several additions in
// flight; the sums stay in double.
double sumStrided(const float* src, int stride, int n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    // The two paths add in a different order, so the same values may give sums that differ in the
    // last bits depending on the stride.
    if (stride == 1) {
        for (; k + 4 <= n; k += 4) {
            s0 += src[k];
            s1 += src[k + 1];
            s2 += src[k + 2];
            s3 += src[k + 3];
        }
        for (; k < n; ++k)
            s0 += src[k];
    } else {
        // The index is widened before the multiplication, so where long is wider than int a large
        // k x stride does not overflow.
        for (; k < n; ++k)
            s0 += src[static_cast<long>(k) * stride];
    }
    return (s0 + s1) + (s2 + s3);
}

} // namespace

void vectorMaximum(const float* src, int stride, float* result, int n)
{
    float m = -1e20f;
    if (stride == 1) {
        for (int k = 0; k < n; ++k)
            m = src[k] > m ? src[k] : m;
    } else {
        for (int k = 0; k < n; ++k) {
            const float v = src[static_cast<long>(k) * stride];
            m = v > m ? v : m;
        }
    }
    *result = m;
}

void vectorMinimum(const float* src, int stride, float* result, int n)
{
    float m = 1e20f;
    if (stride == 1) {
        for (int k = 0; k < n; ++k)
            m = src[k] < m ? src[k] : m;
    } else {
        for (int k = 0; k < n; ++k) {
            const float v = src[static_cast<long>(k) * stride];
            m = v < m ? v : m;
        }
    }
    *result = m;
}

void vectorMean(const float* src, int stride, float* result, int n)
{
    // A negative count needs the guard as much as zero: n = -3 would otherwise give 0 / -3 = -0
    // instead of NaN.
    if (n <= 0) {
        *result = std::nanf("");
        return;
    }
    *result = static_cast<float>(sumStrided(src, stride, n) / n);
}

void vectorClear(float* dst, int stride, int n)
{
    // Must come before the memset, where a negative n cast to size_t would become an enormous
    // length.
    if (n <= 0)
        return;
    // Only packed elements can be cleared as one block; with a larger stride that would wipe the
    // floats in between.
    if (stride == 1) {
        std::memset(dst, 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    for (int k = 0; k < n; ++k)
        dst[static_cast<long>(k) * stride] = 0.0f;
}

void vectorFill(const float* value, float* dst, int stride, int n)
{
    // Read once before the loop, so value may point at an element of dst.
    const float v = *value;
    for (int k = 0; k < n; ++k)
        dst[static_cast<long>(k) * stride] = v;
}

void vectorAddScalar(const float* src, int srcStride, const float* value, float* dst, int dstStride, int n)
{
    // The copy keeps the addend fixed even when value points into an array being overwritten.
    const float v = *value;
    if (srcStride == 1 && dstStride == 1) {
        for (int k = 0; k < n; ++k)
            dst[k] = src[k] + v;
        return;
    }
    // When src and dst are the same array, dstStride must not exceed srcStride. With strides 1 and
    // 2, step 1 would write float 2 before step 2 reads it.
    for (int k = 0; k < n; ++k)
        dst[static_cast<long>(k) * dstStride] = src[static_cast<long>(k) * srcStride] + v;
}

void vectorMultiplyScalar(const float* src, int srcStride, const float* value, float* dst, int dstStride,
                          int n)
{
    const float v = *value;
    if (srcStride == 1 && dstStride == 1) {
        for (int k = 0; k < n; ++k)
            dst[k] = src[k] * v;
        return;
    }
    // The same in-place rule holds as for vectorAddScalar: a write must not land on a source
    // element still to be read.
    for (int k = 0; k < n; ++k)
        dst[static_cast<long>(k) * dstStride] = src[static_cast<long>(k) * srcStride] * v;
}

#if defined(__SSE2__)
namespace {

// Natural logarithm of four floats: x = m x 2^e with m in [sqrt(1/2),
// sqrt(2)), ln x = e ln 2 + ln m, ln(1 + f) by a degree-9 minimax
// polynomial (the classic single-precision coefficients; within about one
// unit in the last place). Zero gives -inf, negative values and NaN give
// NaN, +inf gives +inf; subnormal inputs are scaled into range first.
inline __m128 logFour(__m128 x)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    // The special-case masks are taken from the untouched input, because the scaling and bit
    // surgery below destroy the evidence. A negative zero compares equal to zero and so counts as
    // zero.
    const __m128 isZero = _mm_cmpeq_ps(x, zero);
    const __m128 isInvalid = _mm_or_ps(_mm_cmplt_ps(x, zero), _mm_cmpunord_ps(x, x));
    const __m128 isInfinite = _mm_cmpeq_ps(x, _mm_set1_ps(INFINITY));

    // Subnormals: scale by 2^25 and take 25 off the exponent.
    const __m128 isTiny = _mm_cmplt_ps(x, _mm_set1_ps(1.17549435e-38f));
    // SSE2 has no blend instruction, so and/andnot/or picks per lane. Zero and negative lanes also
    // pass the tiny test, harmlessly, since their results are replaced at the end.
    x = _mm_or_ps(_mm_andnot_ps(isTiny, x), _mm_and_ps(isTiny, _mm_mul_ps(x, _mm_set1_ps(33554432.0f))));
    __m128 exponentShift = _mm_and_ps(isTiny, _mm_set1_ps(25.0f));

    const __m128i bits = _mm_castps_si128(x);
    // The bias is 126 rather than 127 because the mantissa is placed in [0.5, 1). For x = 8 the
    // exponent field is 130, so e = 4 and m = 0.5; m is below sqrt(1/2), so e drops to 3, f = 2 x
    // 0.5 - 1 = 0, and the result is 3 ln 2.
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    e = _mm_sub_ps(e, exponentShift);
    // Mantissa in [0.5, 1).
    __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f000000)));
    // Splitting here keeps f between about -0.293 and 0.414, the narrow range around zero that the
    // polynomial needs.
    const __m128 small = _mm_cmplt_ps(m, _mm_set1_ps(0.707106781186547524f));
    e = _mm_sub_ps(e, _mm_and_ps(small, one));
    // f = m - 1, or 2m - 1 when m < sqrt(1/2).
    const __m128 f = _mm_add_ps(_mm_sub_ps(m, one), _mm_and_ps(small, m));

    const __m128 z = _mm_mul_ps(f, f);
    // Horner's scheme from the highest coefficient down; the value is then multiplied by f^3,
    // leaving the f and -f^2/2 terms to be added separately.
    __m128 y = _mm_set1_ps(7.0376836292e-2f);
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(-1.1514610310e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(1.1676998740e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(-1.2420140846e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(1.4249322787e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(-1.6668057665e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(2.0000714765e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(-2.4999993993e-1f));
    y = _mm_add_ps(_mm_mul_ps(y, f), _mm_set1_ps(3.3333331174e-1f));
    y = _mm_mul_ps(_mm_mul_ps(y, f), z);
    // ln 2 is split into 0.693359375 and -2.12194440e-4. The first has so few significant bits
    // that its product with e is exact; the small part joins the other small terms first, and the
    // large one is added last to limit rounding.
    y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(-2.12194440e-4f)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
    __m128 result = _mm_add_ps(_mm_add_ps(f, y), _mm_mul_ps(e, _mm_set1_ps(0.693359375f)));

    // The masks exclude one another, so the order of these three replacements does not matter.
    // Without this one, +inf would come out as 128 ln 2, about 88.7.
    result = _mm_or_ps(_mm_andnot_ps(isInfinite, result), _mm_and_ps(isInfinite, _mm_set1_ps(INFINITY)));
    result = _mm_or_ps(_mm_andnot_ps(isZero, result), _mm_and_ps(isZero, _mm_set1_ps(-INFINITY)));
    result = _mm_or_ps(_mm_andnot_ps(isInvalid, result), _mm_and_ps(isInvalid, _mm_set1_ps(NAN)));
    return result;
}

} // namespace
#endif

void logArray(const float* src, int n, float* dst)
{
    // Adding zero twice changes no logarithm, so both entry points share one implementation.
    vectorShiftedLog(src, n, 0.0f, 0.0f, dst);
}

void vectorShiftedLog(const float* src, long n, float first, float second, float* dst)
{
#if defined(__SSE2__)
    // The shifts must not be merged into one constant. With src = 0.5, first = -0.5 and second =
    // 1e-9, the separate sums give ln(1e-9), about -20.7, whereas first + second rounds to -0.5
    // and would give -inf.
    const __m128 a = _mm_set1_ps(first), b = _mm_set1_ps(second);
    long i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, logFour(_mm_add_ps(_mm_add_ps(_mm_loadu_ps(src + i), a), b)));
    if (i < n) {
        // The last few through the same code, so that every element gets
        // the same arithmetic.
        float tail[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Only n - i floats are copied in and back, so nothing past either array is touched and
        // the results of the padding lanes are dropped. For n = 10 that is two floats, from i = 8.
        std::memcpy(tail, src + i, (n - i) * sizeof(float));
        _mm_storeu_ps(tail, logFour(_mm_add_ps(_mm_add_ps(_mm_loadu_ps(tail), a), b)));
        std::memcpy(dst + i, tail, (n - i) * sizeof(float));
    }
#else
    for (long i = 0; i < n; ++i)
        dst[i] = std::log((src[i] + first) + second);
#endif
}

void vectorSignedLog(const float* src, long n, float* dst)
{
    for (long i = 0; i < n; ++i) {
        const double v = src[i];
        // log1p keeps precision for small magnitudes, where 1 + |v| would round to 1. For v = -99
        // it gives ln 100 = 4.605, stored as -4.605; zero gives 0.
        const double l = std::log1p(std::fabs(v));
        dst[i] = static_cast<float>(v < 0.0 ? -l : l);
    }
}

void squareArray(const float* src, int n, float* dst)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] * src[i];
}

double vectorExtremesAndSum(const float* src, long n, float& lo, float& hi)
{
    // The caller must set lo and hi beforehand; carrying them from call to call gives the extremes
    // of several runs, while the sum starts afresh.
    long i = 0;
    double sum = 0.0;
#if defined(__SSE2__)
    // max(v, hi) gives hi when v is NaN, as the scalar rule does.
    __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_loadu_ps(src + i), b = _mm_loadu_ps(src + i + 4);
        vlo = _mm_min_ps(a, vlo);
        vhi = _mm_max_ps(a, vhi);
        vlo = _mm_min_ps(b, vlo);
        vhi = _mm_max_ps(b, vhi);
        s0 = _mm_add_pd(s0, _mm_cvtps_pd(a));
        // The conversion widens only the two low floats, so movehl first brings the upper pair
        // down.
        s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
        s2 = _mm_add_pd(s2, _mm_cvtps_pd(b));
        s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(b, b)));
    }
    float l[4], h[4];
    _mm_storeu_ps(l, vlo);
    _mm_storeu_ps(h, vhi);
    for (int k = 0; k < 4; ++k) {
        lo = l[k] < lo ? l[k] : lo;
        hi = h[k] > hi ? h[k] : hi;
    }
    double parts[2];
    _mm_storeu_pd(parts, _mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3)));
    sum = parts[0] + parts[1];
#endif
    // Takes the remainder, such as the last 3 of 19 values, or everything without SSE2. A NaN
    // leaves the extremes alone but still turns the sum into NaN.
    for (; i < n; ++i) {
        const float v = src[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        sum += v;
    }
    return sum;
}

double vectorSquaredDeviations(const float* src, long n, double mean)
{
    long i = 0;
    double sum = 0.0;
#if defined(__SSE2__)
    const __m128d m = _mm_set1_pd(mean);
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(src + i);
        // Each half is subtracted in double and narrowed to two floats, then the halves are
        // rejoined, matching the rounding of the scalar loop below. Values 1, 2, 3, 4 with mean
        // 2.5 give squares 2.25, 0.25, 0.25, 2.25 and a sum of 5, not divided by n.
        const __m128 dLow = _mm_cvtpd_ps(_mm_sub_pd(_mm_cvtps_pd(a), m));
        const __m128 dHigh = _mm_cvtpd_ps(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), m));
        const __m128 d = _mm_movelh_ps(dLow, dHigh);
        const __m128 sq = _mm_mul_ps(d, d);
        s0 = _mm_add_pd(s0, _mm_cvtps_pd(sq));
        s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(sq, sq)));
    }
    double parts[2];
    _mm_storeu_pd(parts, _mm_add_pd(s0, s1));
    sum = parts[0] + parts[1];
#endif
    for (; i < n; ++i) {
        const float d = static_cast<float>(src[i] - mean);
        sum += d * d;
    }
    return sum;
}

double vectorSumAbove(const float* src, long n, float threshold, long& count)
{
    long i = 0;
    double sum = 0.0;
    long found = 0;
#if defined(__SSE2__)
    const __m128 t = _mm_set1_ps(threshold);
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
    __m128i c = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(src + i);
        const __m128 above = _mm_cmpgt_ps(a, t);
        // Lanes that fail the test become zero and add nothing. With threshold 2, the values 1, 2,
        // 3, 4 keep 0, 0, 3, 4: the sum is 7 and the number found 2. A value equal to the
        // threshold, or NaN, is left out of both.
        const __m128 kept = _mm_and_ps(above, a);
        s0 = _mm_add_pd(s0, _mm_cvtps_pd(kept));
        s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(kept, kept)));
        c = _mm_sub_epi32(c, _mm_castps_si128(above)); // a true lane is -1; pixel counts fit 32 bits
    }
    std::int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), c);
    found += static_cast<long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    double parts[2];
    _mm_storeu_pd(parts, _mm_add_pd(s0, s1));
    sum = parts[0] + parts[1];
#endif
    for (; i < n; ++i)
        if (src[i] > threshold) {
            sum += src[i];
            ++found;
        }
    // Added rather than assigned, so the caller zeroes count before the first of several calls.
    count += found;
    return sum;
}

void vectorModulus(const float* pairs, long n, float* dst)
{
    long i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(pairs + 2 * i), b = _mm_loadu_ps(pairs + 2 * i + 4);
        // The shuffles separate interleaved pairs: r0 i0 r1 i1 and r2 i2 r3 i3 become r0 r1 r2 r3
        // and i0 i1 i2 i3. Writing at i never overtakes reading at 2i, so dst may be pairs itself.
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    for (; i < n; ++i)
        dst[i] = std::sqrt(pairs[2 * i] * pairs[2 * i] + pairs[2 * i + 1] * pairs[2 * i + 1]);
}

void shellSortFloats(float* values, int n)
{
    // Each pass is an insertion sort of elements gap apart; the last, with gap 1, settles the
    // final order. For 5 1 4 2 3 the gap of 2 gives 3 1 4 2 5. Fewer than two values make the
    // first gap 0 and nothing runs.
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i) {
            const float v = values[i];
            int j = i;
            // A NaN compares false and stops the shifting, so values on either side of one may
            // stay out of order: 3, NaN, 1 is left as it is.
            for (; j >= gap && values[j - gap] > v; j -= gap)
                values[j] = values[j - gap];
            values[j] = v;
        }
}
