// Rendering of an image into its 8-bit indexed display picture, the display
// range, the level table, the palettes and the drawing into a painter.

#include "model/image/image.h"

#include "model/annotations/line_trace.h"
#include "core/log.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/system_memory.h"

#include "model/image/vector_kernels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isDefaultLevels(float contrast, float brightness)
{
    return contrast == 1.0f && brightness == 0.5f;
}

// The window [L, U] of the level fraction for a contrast c and brightness b
// other than the defaults.
void clampWindow(float c, float b, float& low, float& high)
{
    if (c >= 0.0f) {
        high = (1.0f - (c + 1.0f) * b) / c + 1.0f;
        low = (c + 1.0f) * b - c >= 0.0f ? 0.0f : 1.0f - (c + 1.0f) * b / c;
    } else {
        high = (c - 1.0f) * b / c;
        low = (1.0f - c) * b <= 1.0f ? 0.0f : ((c - 1.0f) * b + 1.0f) / c;
    }
    high = std::min(high, 1.0f);
}

// A real store of the source's size and order for a view to be written
// into: the spare (the previous display store) when it fits, else a new one.
TArray2D* storeFor(const TArray2D& source, TArray2D* spare)
{
    TArray2D* view = spare;
    if (!view || view->isComplex || view->count != source.count) {
        delete spare;
        view = new TArray2D(source.width, source.height, 1, nullptr);
    }
    view->width = source.width;
    view->height = source.height;
    view->isWrapped = source.isWrapped;
    view->resetStatistics();
    return view;
}

// The real view of a store that rendering maps to grey levels: the view of
// the complex display mode, or a copy of real data. Takes over the spare.
TArray2D* viewOf(const TArray2D& source, int mode, TArray2D* spare)
{
    if (source.isComplex && mode == kDisplayPhase) {
        delete spare;
        auto* view = new TArray2D(source, nullptr);
        view->toPhase(false);
        view->resetStatistics();
        return view;
    }
    TArray2D* view = storeFor(source, spare);
    const float* s = source.data;
    float* d = view->data;
    const long n = source.count;
    if (!source.isComplex) {
        if (n > 0)
            std::memcpy(d, s, n * sizeof(float));
        return view;
    }
    switch (mode) {
    case kDisplayModulusSquare:
        for (long i = 0; i < n; ++i)
            d[i] = s[2 * i] * s[2 * i] + s[2 * i + 1] * s[2 * i + 1];
        break;
    case kDisplayRealPart:
        for (long i = 0; i < n; ++i)
            d[i] = s[2 * i];
        break;
    case kDisplayImaginaryPart:
        for (long i = 0; i < n; ++i)
            d[i] = s[2 * i + 1];
        break;
    default: vectorModulus(s, n, d); break;
    }
    return view;
}

// The logarithmic view: the view shifted (in reciprocal space by minus a
// negative minimum and then by 1; in real space by 1 - minimum for a
// negative minimum and by 1 for a zero one, then once more by what the
// store's own logarithm adds while the minimum is below 1) and logged. Float
// addition is monotonic, so the shifted minimum is the minimum shifted; the
// shifts and the logarithm run in one pass with the same roundings as one
// operation after the other.
TArray2D* logViewOf(const TArray2D& source, int mode, bool reciprocal, TArray2D* spare)
{
    TArray2D* view;
    const float* from;
    if (source.isComplex) {
        view = viewOf(source, mode, spare);
        from = view->data;
    } else {
        view = storeFor(source, spare);
        from = source.data;
    }
    float m;
    vectorMinimum(from, 1, &m, source.count);
    if (m < 0.0f) {
        // Shifting by a negative minimum folds every value much smaller in
        // magnitude into the logarithm of the shift (a negated power
        // spectrum becomes one grey level): each value is logged by its own
        // magnitude instead, which keeps the order of the values.
        vectorSignedLog(from, source.count, view->data);
        return view;
    }
    float first = 0.0f, second = 0.0f;
    if (reciprocal) {
        // The negative minimum subtracted, then 1 added: the smallest value
        // is then at least 1 and the logarithm needs no further shift.
        first = m < 0.0f ? -m : 0.0f;
        second = 1.0f;
    } else {
        if (m < 0.0f)
            first = 1.0f - m;
        else if (m == 0.0f)
            first = 1.0f;
        const float lowest = m + first;
        if (lowest < 1.0f)
            second = 1.0f - lowest;
    }
    vectorShiftedLog(from, source.count, first, second, view->data);
    return view;
}

// Maps one row of values to palette indexes and adds to the histogram, in
// two steps: the histogram bin and level index of every value, then the
// table lookups and counts. The level fraction t = (v - low) / range is held
// to [windowLow, windowHigh] (a value that gives no number takes windowLow);
// bins are trunc(32 t) at most 31 and level indexes round(255 t) at most
// 255.
void mapRow(const float* values, int n, float low, float range, float windowLow, float windowHigh,
            const uchar* levels, std::int64_t (*histogram)[32], uchar* bins, uchar* indexes, uchar* out)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128 vLow = _mm_set1_ps(low), vRange = _mm_set1_ps(range);
    const __m128 vWindowLow = _mm_set1_ps(windowLow), vWindowHigh = _mm_set1_ps(windowHigh);
    const __m128 k32 = _mm_set1_ps(32.0f), k31 = _mm_set1_ps(31.0f);
    const __m128 k255 = _mm_set1_ps(255.0f), kHalf = _mm_set1_ps(0.5f);
    for (; x + 16 <= n; x += 16) {
        __m128i b[4], r[4];
        for (int k = 0; k < 4; ++k) {
            __m128 t = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(values + x + 4 * k), vLow), vRange);
            t = _mm_max_ps(t, vWindowLow); // NaN gives the second operand
            t = _mm_min_ps(t, vWindowHigh);
            b[k] = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(t, k32), k31));
            r[k] = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(t, k255), kHalf), k255));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bins + x),
                         _mm_packus_epi16(_mm_packs_epi32(b[0], b[1]), _mm_packs_epi32(b[2], b[3])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(indexes + x),
                         _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3])));
    }
#endif
    for (; x < n; ++x) {
        float t = (values[x] - low) / range;
        t = t > windowLow ? t : windowLow;
        t = t < windowHigh ? t : windowHigh;
        const float b = t * 32.0f;
        const float r = t * 255.0f + 0.5f;
        bins[x] = static_cast<uchar>(static_cast<int>(b < 31.0f ? b : 31.0f));
        indexes[x] = static_cast<uchar>(static_cast<int>(r < 255.0f ? r : 255.0f));
    }
    // Separate counts for neighbouring pixels, so that a run of equal bins
    // does not wait on its own increments.
    x = 0;
    for (; x + 4 <= n; x += 4)
        for (int k = 0; k < 4; ++k) {
            ++histogram[k][bins[x + k]];
            out[x + k] = levels[indexes[x + k]];
        }
    for (; x < n; ++x) {
        ++histogram[0][bins[x]];
        out[x] = levels[indexes[x]];
    }
}

} // namespace

// --- geometry ------------------------------------------------------------------------

void TImage::displayRect(IntRect& out) const
{
    out = IntRect{};
    if (isRealSpace && angle != 90.0f) {
        out = imageRectOf(width, height, angle);
        return;
    }
    out.right = width;
    out.bottom = height;
}

void TImage::makeLevelTable()
{
    const float c = contrast, b = brightness;
    for (int i = 0; i < 256; ++i) {
        int level = 255;
        if (c > 0.0f)
            level = roundToInt(((c + 1.0) * b - c) * 255.0 + static_cast<double>(i * c));
        else if (c < 0.0f)
            level = roundToInt((1.0f - c) * b * 255.0f + i * c);
        levelTable[i] = std::clamp(level, 0, 255);
    }
}

// --- the display store and range ------------------------------------------------------

void TImage::releaseDisplayStore()
{
    if (ownsDisplayStore)
        delete displayStore;
    displayStore = nullptr;
    ownsDisplayStore = false;
}

// The two display-range candidates over the display store. A linear
// real-space picture takes the extremes of its centre row and column (the
// cross) and of all pixels; a Fourier transform or a logarithmic display
// leaves out the centre pixel, where a centred transform keeps its
// zero-frequency peak, and starts the ranges at the mean level. When the
// extremes of all pixels are known already (the statistics just ran on the
// same store), they are not searched again.
void TImage::computeRangeCandidates(bool extremesKnown)
{
    const TArray2D& d = *displayStore;
    const int w = d.width, h = d.height;
    const int cx = w / 2, cy = h / 2;
    const float* v = d.data;
    const long n = static_cast<long>(w) * h;
    const float* row = v + static_cast<long>(cy) * w;
    float lowest = 1e25f, highest = -1e25f;

    if (isRealSpace && !isLogScaled) {
        crossRangeLow = 1e25f;
        crossRangeHigh = -1e25f;
        vectorExtremesAndSum(row, w, crossRangeLow, crossRangeHigh);
        for (int y = 0; y < h; ++y) {
            const float p = v[static_cast<long>(y) * w + cx];
            crossRangeLow = p < crossRangeLow ? p : crossRangeLow;
            crossRangeHigh = p > crossRangeHigh ? p : crossRangeHigh;
        }
        // Known extremes inside the start values are exactly what the
        // search below would find.
        if (extremesKnown && dataMinimum < 1e25f && dataMaximum > -1e25f) {
            lowest = dataMinimum;
            highest = dataMaximum;
        } else {
            vectorExtremesAndSum(v, n, lowest, highest);
        }
        overallRangeLow = lowest;
        overallRangeHigh = highest;
        dataMinimum = lowest;
        dataMaximum = highest;
        return;
    }

    const long centre = static_cast<long>(cy) * w + cx;
    float top = -1e25f;
    vectorExtremesAndSum(v, centre, lowest, top);
    vectorExtremesAndSum(v + centre + 1, n - centre - 1, lowest, top);
    if (isLogScaled && top <= 0.0f && lowest < 0.0f) {
        // The logarithm of values that are all negative (a negated
        // spectrum): the same ranges for the mirrored values, so that the
        // strongest magnitudes keep the grades.
        mirroredRangeCandidates(v, w, h, lowest);
        return;
    }
    lowest = v[centre] < lowest ? v[centre] : lowest;

    long countAll = 0, countCross = 0;
    const double sumAll = vectorSumAbove(v, n, 0.01f, countAll);
    double sumCross = vectorSumAbove(row, w, 0.01f, countCross);
    for (int y = 0; y < h; ++y) {
        if (y == cy)
            continue; // the centre pixel is on the row already
        const float p = v[static_cast<long>(y) * w + cx];
        if (p > 0.01f) {
            sumCross += p;
            ++countCross;
        }
    }
    const float m1 = countAll ? static_cast<float>(sumAll / countAll) : 0.0f;
    const float m2 = countCross ? static_cast<float>(sumCross / countCross) : 0.0f;
    crossRangeLow = m2;
    crossRangeHigh = top;
    overallRangeLow = m1 + 0.2f * (top - m1);
    overallRangeHigh = top;
    dataMinimum = lowest;
    dataMaximum = top;
}

namespace {

// The values below which the given fractions of the finite values of v lie,
// the element at `skip` left out, read from a histogram of 4096 bins
// between their extremes (linear inside a bin): two passes over the
// values, no sorting and no copy. `out` is left as it is when no finite
// value remains.
void fractionValues(const float* v, long n, long skip, const double* fractions, float* out, int count)
{
    float low = INFINITY, high = -INFINITY;
    for (long i = 0; i < n; ++i)
        if (i != skip && std::isfinite(v[i])) {
            low = v[i] < low ? v[i] : low;
            high = v[i] > high ? v[i] : high;
        }
    if (!(low <= high))
        return;
    constexpr int kBins = 4096;
    std::vector<long> bins(kBins, 0);
    const double width = (double(high) - low) / kBins;
    long total = 0;
    for (long i = 0; i < n; ++i)
        if (i != skip && std::isfinite(v[i])) {
            const int b = width > 0.0 ? int((double(v[i]) - low) / width) : 0;
            ++bins[std::min(b, kBins - 1)];
            ++total;
        }
    for (int k = 0; k < count; ++k) {
        const double wanted = fractions[k] * double(total);
        long below = 0;
        int b = 0;
        while (b < kBins - 1 && double(below + bins[b]) < wanted)
            below += bins[b++];
        const double inside = bins[b] ? std::clamp((wanted - below) / double(bins[b]), 0.0, 1.0) : 0.0;
        out[k] = float(low + (b + inside) * width);
    }
}

} // namespace

// The ranges of a view of negative values, a negated spectrum's logarithm:
// its strongest magnitudes dark, its weakest light. The strongest values
// are few and far from the rest (the spots, the region round the centre)
// and would leave the bulk of the spectrum, noise and continuum, in a few
// light levels; the range therefore runs between fractions of the values,
// the centre pixel left out: from the strongest thousandth, shown black, to
// the weakest hundredth, shown white, so that the bulk spreads over the
// grey levels. Both candidate pairs are that range.
void TImage::mirroredRangeCandidates(const float* v, int w, int h, float bottom)
{
    const int cx = w / 2, cy = h / 2;
    const long n = static_cast<long>(w) * h;
    const long centre = static_cast<long>(cy) * w + cx;
    float highest = -1e25f, unused = 1e25f;
    vectorExtremesAndSum(v, n, unused, highest);
    const double fractions[2] = {0.001, 0.99};
    float range[2] = {bottom, highest};
    fractionValues(v, n, centre, fractions, range, 2);
    crossRangeLow = overallRangeLow = range[0];
    crossRangeHigh = overallRangeHigh = range[1];
    dataMinimum = std::min(bottom, v[centre]);
    dataMaximum = highest;
}

// Resamples the display store onto the sheared grid of the display picture.
void TImage::shearDisplayStore()
{
    const int w = width, h = height;
    if (isRealSpace) {
        IntRect r;
        displayRect(r);
        const int outW = r.right, outH = r.bottom;
        const TArray2D* source = displayStore;
        auto* sheared = new TArray2D(outW, outH, 1, nullptr);
        sheared->fill(dataMaximum);
        double a = angle;
        degreesToRadians(a);
        const float c = std::cos(static_cast<float>(a)), s = std::sin(static_cast<float>(a));
        const double offset = angle > 90.0f ? -h * static_cast<double>(c) : 0.0;
        auto at = [&](int x, int y) -> double {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return dataMaximum;
            return source->data[static_cast<long>(y) * w + x];
        };
        const double cotangent = static_cast<double>(c) / s;
        const double low = displayLow, high = displayHigh;
        for (int row = 0; row < outH; ++row) {
            const double fy = row / static_cast<double>(s);
            const int iy = saturatingCast<int>(fy);
            if (iy + 1 < 0 || iy + 1 > h)
                continue;
            const double ty = fy - iy;
            const bool rowsInside = iy >= 0 && iy + 1 < h;
            const float* upper = rowsInside ? source->data + static_cast<long>(iy) * w : nullptr;
            const float* lower = rowsInside ? upper + w : nullptr;
            float* out = sheared->data + static_cast<long>(row) * outW;
            const double shift = row * cotangent;
            for (int q = 0; q < outW; ++q) {
                const double fx = q - shift - offset;
                if (!(fx > -2.0 && fx < w + 1.0))
                    continue;
                const int ix = static_cast<int>(fx);
                if (ix + 1 < 0 || ix + 1 > w)
                    continue;
                const double tx = fx - ix;
                double p00, p10, p01, p11;
                if (rowsInside && ix >= 0 && ix + 1 < w) {
                    p00 = upper[ix];
                    p10 = upper[ix + 1];
                    p01 = lower[ix];
                    p11 = lower[ix + 1];
                } else {
                    p00 = at(ix, iy);
                    p10 = at(ix + 1, iy);
                    p01 = at(ix, iy + 1);
                    p11 = at(ix + 1, iy + 1);
                }
                const double value = (p11 * tx + p01 * (1 - tx)) * ty + (p10 * tx + p00 * (1 - tx)) * (1 - ty);
                out[q] = static_cast<float>(value < low ? low : (value > high ? high : value));
            }
        }
        releaseDisplayStore();
        displayStore = sheared;
        ownsDisplayStore = true;
        return;
    }

    // Reciprocal space: the store stays in transform order; the grid is
    // sheared about the transform origin.
    const TArray2D source(*displayStore, nullptr);
    auto* sheared = new TArray2D(w, h, 1, nullptr);
    sheared->fill(displayLow);
    sheared->isWrapped = source.isWrapped;
    double a2 = 90.0 - angle;
    degreesToRadians(a2);
    const double sx = 1.0 / std::cos(a2);
    const double shear = -h * std::tan(a2) / w;
    auto floorOf = [](double f) { return saturatingCast<int>(f < 0 ? f - 1 : f); };
    for (int y = -h / 2; y < h - h / 2; ++y)
        for (int x = -w / 2; x < w - w / 2; ++x) {
            const double fx = sx * x, fy = y + shear * x;
            const int ix = floorOf(fx), iy = floorOf(fy);
            if (!(-w / 2 < ix && ix + 1 <= w / 2 && -h / 2 < iy && iy + 1 <= h / 2))
                continue;
            const double tx = fx - ix, ty = fy - iy;
            const double value = (*source.realPixelAt(ix + 1, iy + 1) * tx + *source.realPixelAt(ix, iy + 1) * (1 - tx)) * ty +
                                 (*source.realPixelAt(ix + 1, iy) * tx + *source.realPixelAt(ix, iy) * (1 - tx)) * (1 - ty);
            *sheared->realPixelAt(x, y) = static_cast<float>(std::clamp(value, double(displayLow), double(displayHigh)));
        }
    releaseDisplayStore();
    displayStore = sheared;
    ownsDisplayStore = true;
}

// --- rendering -----------------------------------------------------------------------------

void TImage::renderQImage(bool recompute, bool autoLog)
{
    if (!store)
        return;
    if (recompute) {
        computeStatistics();
        if (autoLog && store->maximum() - store->minimum() > 1000000.0f)
            isLogScaled = true;
        store->resetStatistics();
    }
    if (!store->data)
        return; // no pixels: nothing to show

    // The previous display store is reused when it fits.
    TArray2D* spare = ownsDisplayStore ? displayStore : nullptr;
    displayStore = nullptr;
    ownsDisplayStore = false;
    try {
        if (isLogScaled || !isRealSpace || store->isComplex) {
            displayStore = isLogScaled ? logViewOf(*store, complexDisplayMode, !isRealSpace, spare)
                                       : viewOf(*store, complexDisplayMode, spare);
            ownsDisplayStore = true;
        } else {
            delete spare;
            displayStore = store;
        }
    } catch (const std::bad_alloc& failure) {
        releaseDisplayStore();
        showMessage(notEnoughMemoryText(failure, QStringLiteral("the view of an image of %1 x %2 pixels")
                                                     .arg(width)
                                                     .arg(height)));
        return;
    }

    if (recompute || !isRealSpace || isLogScaled)
        computeRangeCandidates(recompute && displayStore == store);

    if (!isDisplayRangeLocked) {
        displayLow = useOverallRange ? overallRangeLow : crossRangeLow;
        displayHigh = useOverallRange ? overallRangeHigh : crossRangeHigh;
        if (displayHigh - displayLow < 0.0001f && useOverallRange == 0 &&
            overallRangeHigh - overallRangeLow > 0.001f) {
            displayLow = overallRangeLow;
            displayHigh = overallRangeHigh;
            useOverallRange = 1;
        }
    }
    if (displayHigh - displayLow < 0.00001f) {
        displayLow = overallRangeLow;
        displayHigh = overallRangeHigh;
        useOverallRange = 1;
    }
    const float range = displayHigh - displayLow;

    IntRect r;
    displayRect(r);
    delete displayImage;
    displayImage = new QImage(r.right, r.bottom, QImage::Format_Indexed8);
    makeLevelTable();

    // A flat picture (or one whose range is no number) shows one level; the
    // level fraction would divide by nothing.
    if (!(range > 0.0f) || !std::isfinite(range)) {
        displayImage->fill(static_cast<uint>(levelTable[0]));
        levelHistogram[0] += r.right * r.bottom;
        applyPalette();
        return;
    }

    float windowLow = 0.0f, windowHigh = 1.0f;
    const bool defaults = isDefaultLevels(contrast, brightness);
    if (!defaults)
        clampWindow(contrast, brightness, windowLow, windowHigh);

    if (angle != 90.0f) {
        try {
            shearDisplayStore();
        } catch (const std::bad_alloc& failure) {
            releaseDisplayStore();
            showMessage(notEnoughMemoryText(failure, QStringLiteral("the sheared view of an image of %1 x %2 pixels")
                                                         .arg(width)
                                                         .arg(height)));
            return;
        }
    }

    const int outW = r.right, outH = r.bottom;
    const TArray2D& d = *displayStore;
    std::vector<float> line(isRealSpace ? 0 : static_cast<std::size_t>(outW));
    std::vector<uchar> bins(outW), indexes(outW);
    uchar levels[256];
    for (int i = 0; i < 256; ++i)
        levels[i] = static_cast<uchar>(levelTable[i]);
    // Default levels clamp only below; a locked range clamps to 0..1.
    if (isDisplayRangeLocked) {
        windowLow = 0.0f;
        windowHigh = 1.0f;
    } else if (defaults) {
        windowLow = 0.0f;
        windowHigh = INFINITY;
    }
    std::int64_t histogram[4][32] = {};
    for (int y = 0; y < outH; ++y) {
        const float* values;
        if (isRealSpace) {
            values = d.data + static_cast<long>(y) * d.width;
        } else {
            // Row y - h/2 of the transform order, rotated so that column
            // x shows x - w/2: the origin lands in the centre.
            const float* row = d.realPixelAt(0, y - d.height / 2);
            const int half = d.width / 2;
            std::memcpy(line.data(), row + (d.width - half), half * sizeof(float));
            std::memcpy(line.data() + half, row, (d.width - half) * sizeof(float));
            values = line.data();
        }
        uchar* out = displayImage->scanLine(y);
        mapRow(values, outW, displayLow, range, windowLow, windowHigh, levels, histogram, bins.data(),
               indexes.data(), out);
    }
    for (int i = 0; i < 32; ++i)
        levelHistogram[i] += static_cast<std::int32_t>(histogram[0][i] + histogram[1][i] + histogram[2][i] +
                                                       histogram[3][i]);
    if (palette)
        applyPalette();
}

void TImage::prepareDisplay()
{
    if (!displayImage)
        renderQImage(true, true);
    if (!palette)
        setGrayScalePalette();
    applyPalette();
}

void TImage::pixelsChanged(bool recompute)
{
    if (!isShown)
        return;
    if (store && (store->width != width || store->height != height)) {
        width = static_cast<std::int16_t>(store->width);
        height = static_cast<std::int16_t>(store->height);
        setImageRect();
        sizeChanged = true;
    }
    if (store) {
        data = store->data;
        isComplex = store->isComplex;
    }
    if (displayImage) {
        delete displayImage;
        displayImage = nullptr;
        renderQImage(recompute, false);
        if (!palette)
            setGrayScalePalette();
        applyPalette();
    }
    // A trace drawn over the image follows its pixels.
    if (auto* trace = dynamic_cast<TLineTrace*>(lineTrace))
        trace->computeProfile();
}

void TImage::scaleToRange(int maximum)
{
    if (!store || !store->data)
        return;
    float* v = store->data;
    const long n = static_cast<long>(width) * height;
    float m = 1e20f, top = -1e20f;
    double sum = 0.0;
    for (long i = 0; i < n; ++i) {
        m = v[i] < m ? v[i] : m;
        top = v[i] > top ? v[i] : top;
        sum += v[i];
    }
    dataMinimum = m;
    dataMaximum = top;
    mean = n ? sum / n : 0.0;
    if (isLogScaled) {
        m = static_cast<float>(mean);
        dataMinimum = m;
    }
    if (!isDisplayRangeLocked) {
        displayLow = m;
        displayHigh = top;
    }
    const float target = static_cast<float>(maximum);
    if (isDisplayRangeLocked) {
        const float span = displayHigh - displayLow;
        for (long i = 0; i < n; ++i)
            v[i] = std::clamp((v[i] - displayLow) / span, 0.0f, 1.0f) * target;
        return;
    }
    const float span = top - m;
    if (isDefaultLevels(contrast, brightness)) {
        for (long i = 0; i < n; ++i)
            v[i] = v[i] < dataMinimum ? 0.0f : (v[i] - dataMinimum) * target / span;
    } else {
        float low, high;
        clampWindow(contrast, brightness, low, high);
        const float c = contrast, b = brightness;
        for (long i = 0; i < n; ++i) {
            const float t = std::clamp((v[i] - dataMinimum) / span, low, high);
            float level = c >= 0.0f ? (c + 1.0f) * b + (t - 1.0f) * c : (1.0f - c) * b + c * t;
            if (level < low)
                level = 0.0f;
            else if (level > high)
                level = 1.0f;
            v[i] = level * target;
        }
    }
    displayLow = dataMinimum;
    displayHigh = dataMaximum;
}

// --- drawing ---------------------------------------------------------------------------------

void TImage::draw(QPainter* painter)
{
    if (!displayImage)
        prepareDisplay();
    if (!displayImage)
        return;
    isShown = true;
    const IntRect target{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    drawScaled(painter, target, false);
    if (lineTrace)
        lineTrace->draw(painter);
    if (selected) {
        drawRectOutline(painter, drawingQRect(target), kRedColor);
        const QPoint corners[4] = {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()};
        for (const QPoint& c : corners)
            fillRectColor(painter, IntRect{c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3}, kGreenColor);
        setPenColor(painter, kBlackColor);
    }
}

namespace {

// The rectangle of w x h pixels scaled to fit target, centred in it.
IntRect fitKeepingAspect(const IntRect& target, int w, int h)
{
    const float s = std::min(static_cast<float>(target.bottom - target.top) / h,
                             static_cast<float>(target.right - target.left) / w);
    const int fitW = roundToInt(w * s), fitH = roundToInt(h * s);
    IntRect r;
    r.left = static_cast<std::int16_t>((target.left + target.right) / 2 - fitW / 2);
    r.top = static_cast<std::int16_t>((target.top + target.bottom) / 2 - fitH / 2);
    r.right = r.left + fitW;
    r.bottom = r.top + fitH;
    return r;
}

} // namespace

void TImage::drawScaled(QPainter* painter, const IntRect& target, bool keepAspect)
{
    if (!displayImage) {
        renderQImage(true, true);
        if (!displayImage)
            return;
        if (palette)
            applyPalette();
    }
    isShown = true;
    const IntRect drawn = keepAspect && width > 0 && height > 0 ? fitKeepingAspect(target, width, height) : target;
    if (height == 1) {
        bounds = QRect();
        return;
    }
    const QRect rect(drawn.left, drawn.top, drawn.right - drawn.left, drawn.bottom - drawn.top);
    if (painter)
        painter->drawImage(rect, *displayImage);
    bounds = rect;
}

void TImage::drawRegion(QPainter* painter, const IntRect& source, const IntRect& target, bool keepAspect)
{
    if (!displayImage) {
        renderQImage(true, true);
        if (!displayImage)
            return;
    }
    isShown = true;
    IntRect s = source;
    s.left = std::max(s.left, 0);
    s.top = std::max(s.top, 0);
    // The picture of a sheared grid is wider than the store: clip to it.
    s.right = std::min(s.right, displayImage->width());
    s.bottom = std::min(s.bottom, displayImage->height());
    if (s.right <= s.left || s.bottom <= s.top)
        return;
    const IntRect d = keepAspect ? fitKeepingAspect(target, s.right - s.left, s.bottom - s.top) : target;
    if (painter)
        painter->drawImage(QRect(d.left, d.top, d.right - d.left, d.bottom - d.top), *displayImage,
                           QRect(s.left, s.top, s.right - s.left, s.bottom - s.top));
}

void TImage::zoomDisplay(float factor)
{
    scale *= factor;
    const double hx = (bounds.right() - bounds.left()) * static_cast<double>(factor) * 0.5;
    const double hy = (bounds.bottom() - bounds.top()) * static_cast<double>(factor) * 0.5;
    const double cx = (bounds.left() + bounds.right()) * 0.5, cy = (bounds.top() + bounds.bottom()) * 0.5;
    setQRect(bounds, static_cast<short>(roundToInt(cx - hx)), static_cast<short>(roundToInt(cy - hy)),
             static_cast<short>(roundToInt(cx + hx)), static_cast<short>(roundToInt(cy + hy)));
}

// --- palettes -------------------------------------------------------------------------------

void TImage::applyPalette()
{
    if (!displayImage || !palette)
        return;
    const int colours = displayImage->colorCount();
    if (colours != 0) {
        const int n = std::min<int>(colours, static_cast<int>(palette->table.size()));
        for (int i = 0; i < n; ++i)
            displayImage->setColor(i, palette->table[i]);
    } else {
        displayImage->setColorTable(palette->table);
    }
}

void TImage::installPalette(TPalette* newPalette)
{
    if (newPalette != palette)
        delete palette;
    palette = newPalette;
    applyPalette();
    if (window)
        update();
}

namespace {

// A palette of the 256 records a table function fills.
TPalette* paletteOf(void (*fill)(ColorRGB*))
{
    ColorRGB records[256];
    fill(records);
    return new TPalette(records, 256);
}

} // namespace

void TImage::setGrayScalePalette()
{
    installPalette(paletteOf(grayScaleRecords));
    paletteKind = kPaletteGrey;
}

void TImage::setBlackBodyPalette()
{
    installPalette(paletteOf(blackBodyRecords));
    paletteKind = kPaletteBlackBody;
}

void TImage::setRainbowPalette()
{
    installPalette(paletteOf(rainbowRecords));
    paletteKind = kPaletteRainbow;
}

void TImage::resetIndexedPalette()
{
    setGrayScalePalette();
    paletteKind = kPaletteIndexed;
}

void TImage::clearPalette()
{
    delete palette;
    palette = nullptr;
    setGrayScalePalette();
    paletteKind = kPaletteIndexed;
}

void TImage::setPalette(const ColorRGB* records, short n)
{
    installPalette(new TPalette(records, n));
}

void TImage::setPalette(const TPalette& other)
{
    installPalette(new TPalette(other));
}
