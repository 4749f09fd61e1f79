/*
 * Turns a volume of floats into byte textures at three resolutions, and builds the colour tables
 * through which those bytes are displayed. Voxels flow from the volume through sampling and the
 * black and white levels to indices 0..255. Brightness, contrast and transparency act afterwards
 * on 256-entry tables, so changing them needs no texture rebuild, while changing a level or the
 * complex mode shows only once a texture is built again. The engine prepares one level at
 * construction and the finer ones in small idle steps. Slice extraction is separate: it reads the
 * volume at full resolution and uses neither textures nor tables.
 */
#include "model/gl3d/volume_textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/numeric.h"
#include "model/gl3d/iso_surface_view.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/vector_kernels.h"

// The result is a multiple of 4 and at most n, because the division truncates before the
// multiplication. For n = 100 the levels give 4 * 6 = 24, 4 * 12 = 48 and 4 * 25 = 100. An axis
// shorter than the divisor gives 0, which makes the level empty: n = 15 has no low level but a
// medium one of 4.
int textureExtent(int n, TextureLevel level)
{
    static constexpr int kDivisor[kTextureLevels] = {16, 8, 4};
    return n > 0 ? 4 * (n / kDivisor[static_cast<int>(level)]) : 0;
}

// Truncation keeps sampling inside the volume, since the last sample (extent - 1) * step stays
// below n. With n = 100 and extent 24 the step is 4 and the last voxel read is 92; the voxels
// beyond it are not sampled. The floor of 1 covers an empty extent.
int textureStep(int n, int extent)
{
    const int step = extent > 0 ? n / extent : 0;
    return step > 0 ? step : 1;
}

// --- the index rule -------------------------------------------------------------------------------

namespace {

// The rule for one value, by the book: the quotient in double precision,
// truncated toward zero, held to 0..255.
inline std::uint8_t exactIndex(float v, double black, double range)
{
    // A value equal to white gives exactly 256, which the cap below turns into 255. With black 0
    // and range 100, a value of 50 gives 128.
    const double q = (static_cast<double>(v) - black) * 256.0 / range;
    if (!(q > 0.0)) // also NaN
        return 0;
    // The cap is tested before the cast, because converting a quotient too large for int, or an
    // infinite one, would be undefined.
    return q >= 255.0 ? 255 : static_cast<std::uint8_t>(static_cast<int>(q));
}

// Maps n values to indices, the rule's result bit for bit, without its
// division in double precision per voxel.
//
// Fast path: the quotient in single precision, (v - black) * (256 / range).
// Its distance from the rule's quotient is bounded (below); a block in which
// some quotient lies that close to one of the integers 1..255 is redone with
// the exact rule, since only there can the truncation differ. Where the bound
// is too loose to be useful (a black level far from zero relative to the
// range) the same scheme runs in double precision.
struct RowMapper {
    double black, range;
    // Single-precision copies for mapBlockFloat only; the exact rule and mapBlockDouble work from
    // the double members.
    float blackF, scaleF;
    double scale;
    float nearF;   // error bound of the single-precision quotient
    bool useFloat;

    RowMapper(double black, double range) : black(black), range(range)
    {
        scale = 256.0 / range;
        blackF = static_cast<float>(black);
        scaleF = static_cast<float>(scale);
        // Rounding of black, of v - black, of the scale and of the product,
        // each at most 2^-24 relative, over quotients up to 256; doubled.
        const double bound = std::ldexp(256.0 * std::fabs(black) / std::fabs(range) + 1024.0, -22);
        nearF = static_cast<float>(bound);
        // With black 0 the bound is 1024 / 2^22, about 0.00024, and few blocks of ordinary data
        // need redoing. It grows with |black| / |range| and passes 0.01 at a ratio near 160: black
        // 1000 with range 1 gives about 0.061 and takes the double path. The other tests reject a
        // scale that overflows or vanishes as a float and a black level beyond float range.
        useFloat = std::isfinite(scaleF) && scaleF != 0.0f && std::isfinite(blackF) && bound < 0.01;
    }

    // Works in blocks of 16, the number of indices that fill one SSE register. A block flagged as
    // doubtful is overwritten whole, and the tail shorter than a block goes straight through the
    // exact rule, so nothing is read or written past n.
    void map(const float* values, int n, std::uint8_t* out) const
    {
        constexpr int kBlock = 16;
        int i = 0;
        for (; i + kBlock <= n; i += kBlock) {
            const bool redo = useFloat ? mapBlockFloat(values + i, out + i) : mapBlockDouble(values + i, out + i);
            if (redo)
                for (int j = 0; j < kBlock; ++j)
                    out[i + j] = exactIndex(values[i + j], black, range);
        }
        for (; i < n; ++i)
            out[i] = exactIndex(values[i], black, range);
    }

    // True when the block is to be redone exactly.
    bool mapBlockFloat(const float* v, std::uint8_t* out) const
    {
#if defined(__SSE2__)
        const __m128 b = _mm_set1_ps(blackF), s = _mm_set1_ps(scaleF), zero = _mm_setzero_ps();
        // The cap is 255.5 rather than 255 so that quotients just above 255 keep their distance
        // from it and can still be flagged, as the exact quotient may lie just below and truncate
        // to 254. Everything from 255.5 up is 255 either way.
        const __m128 top = _mm_set1_ps(255.5f), half = _mm_set1_ps(0.5f), nearBound = _mm_set1_ps(nearF);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 nearAny = zero;
        __m128i t[4];
        for (int g = 0; g < 4; ++g) {
            const __m128 q = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(v + 4 * g), b), s);
            // max_ps answers its second operand for NaN: NaN lands on 0.
            const __m128 c = _mm_min_ps(_mm_max_ps(q, zero), top);
            t[g] = _mm_cvttps_epi32(c);
            // Adding a half and truncating rounds to the nearest integer, as c is not negative
            // here. For c = 127.9999 the nearest is 128 and the distance 0.0001; with a bound of
            // 0.00024 the block is redone, since the exact quotient could be on either side of
            // 128.
            const __m128 nearest = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_add_ps(c, half)));
            const __m128 r = _mm_and_ps(_mm_sub_ps(c, nearest), absMask);
            // Quotients up to 0.5 are left out because 0 is no boundary: slightly negative and
            // slightly positive quotients both give index 0. Without this test, blocks holding
            // background at or below black would all be redone.
            const __m128 isNear =
                _mm_and_ps(_mm_cmplt_ps(r, nearBound), _mm_and_ps(_mm_cmpgt_ps(c, half), _mm_cmplt_ps(c, top)));
            nearAny = _mm_or_ps(nearAny, isNear);
        }
        // Indices are 0..255 here, so the saturating packs keep them.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(t[0], t[1]), _mm_packs_epi32(t[2], t[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        // One doubtful lane among the 16 is enough to have the whole block redone.
        return _mm_movemask_ps(nearAny) != 0;
#else
        int nearBoundary = 0;
        for (int j = 0; j < 16; ++j) {
            const float q = (v[j] - blackF) * scaleF;
            // NaN fails both comparisons and lands on 0.
            const float c = q > 0.0f ? (q < 255.5f ? q : 255.5f) : 0.0f;
            // The cap at 255.5 already holds the truncated value to 255.
            out[j] = static_cast<std::uint8_t>(std::min(static_cast<int>(c), 255));
            const float r = c - static_cast<float>(static_cast<int>(c + 0.5f));
            nearBoundary |= (r < nearF && r > -nearF && c > 0.5f && c < 255.5f) ? 1 : 0;
        }
        return nearBoundary != 0;
#endif
    }

    // Same scheme as mapBlockFloat with a fixed bound. The subtraction of black is the very one
    // exactIndex performs, so a black level far from zero costs no accuracy here; only the
    // precomputed scale and the product round differently from the division.
    bool mapBlockDouble(const float* v, std::uint8_t* out) const
    {
        constexpr double kNear = 1e-9; // far above the few ulps the multiplication may be off
#if defined(__SSE2__)
        const __m128d b = _mm_set1_pd(black), s = _mm_set1_pd(scale), zero = _mm_setzero_pd();
        const __m128d top = _mm_set1_pd(255.5), half = _mm_set1_pd(0.5), nearBound = _mm_set1_pd(kNear);
        const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        __m128d nearAny = zero;
        __m128i t[4];
        for (int g = 0; g < 4; ++g) {
            const __m128 four = _mm_loadu_ps(v + 4 * g);
            __m128i pair[2];
            for (int h = 0; h < 2; ++h) {
                // Only two doubles fit a register, so the four floats are converted in halves;
                // movehl brings the upper two down for the second pass.
                const __m128d x = _mm_cvtps_pd(h == 0 ? four : _mm_movehl_ps(four, four));
                const __m128d q = _mm_mul_pd(_mm_sub_pd(x, b), s);
                const __m128d c = _mm_min_pd(_mm_max_pd(q, zero), top);
                pair[h] = _mm_cvttpd_epi32(c);
                const __m128d nearest = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(c, half)));
                const __m128d r = _mm_and_pd(_mm_sub_pd(c, nearest), absMask);
                const __m128d isNear = _mm_and_pd(_mm_cmplt_pd(r, nearBound),
                                                  _mm_and_pd(_mm_cmpgt_pd(c, half), _mm_cmplt_pd(c, top)));
                nearAny = _mm_or_pd(nearAny, isNear);
            }
            // Each conversion leaves its two integers in the low half of the register, so joining
            // the low halves restores the four indices in voxel order.
            t[g] = _mm_unpacklo_epi64(pair[0], pair[1]);
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(t[0], t[1]), _mm_packs_epi32(t[2], t[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        return _mm_movemask_pd(nearAny) != 0;
#else
        int nearBoundary = 0;
        for (int j = 0; j < 16; ++j) {
            const double q = (static_cast<double>(v[j]) - black) * scale;
            const double c = q > 0.0 ? (q < 255.5 ? q : 255.5) : 0.0;
            out[j] = static_cast<std::uint8_t>(std::min(static_cast<int>(c), 255));
            const double r = c - static_cast<double>(static_cast<int>(c + 0.5));
            nearBoundary |= (r < kNear && r > -kNear && c > 0.5 && c < 255.5) ? 1 : 0;
        }
        return nearBoundary != 0;
#endif
    }
};

} // namespace

// Fills slices startZ up to but not including endZ, with black and white given as voxel values,
// not percentages. The texture pointer is the start of the whole texture, whatever startZ is, and
// slices outside the span are left untouched. The size should come from textureExtent for the same
// volume, so that the steps stay within it.
void fillTextureSlices(const TArray3D& volume, int complexMode, const TextureSize& size, double black,
                       double white, int startZ, int endZ, std::uint8_t* texture)
{
    if (size.isEmpty() || !volume.data)
        return;
    startZ = std::max(startZ, 0);
    endZ = std::min(endZ, size.depth);
    const std::size_t rowBytes = static_cast<std::size_t>(size.width);
    const std::size_t sliceBytes = rowBytes * size.height;
    const double range = white - black;
    if (range == 0.0 || !std::isfinite(range) || !std::isfinite(black)) {
        // A flat level range: every voxel is index 0.
        for (int z = startZ; z < endZ; ++z)
            std::memset(texture + sliceBytes * z, 0, sliceBytes);
        return;
    }
    const int stepX = textureStep(volume.nx, size.width);
    const int stepY = textureStep(volume.ny, size.height);
    const int stepZ = textureStep(volume.nz, size.depth);
    const RowMapper mapper(black, range);
    std::vector<float> row(static_cast<std::size_t>(size.width));
    for (int z = startZ; z < endZ; ++z) {
        for (int y = 0; y < size.height; ++y) {
            const float* source = volume.voxelAt(0, y * stepY, z * stepZ);
            std::uint8_t* out = texture + sliceBytes * z + rowBytes * y;
            // Real voxels at step 1 already lie next to each other as floats, so the row is mapped
            // straight from the volume without the copy into the row buffer.
            if (!volume.isComplex && stepX == 1) {
                mapper.map(source, size.width, out);
                continue;
            }
            if (!volume.isComplex) {
                for (int x = 0; x < size.width; ++x)
                    row[x] = source[static_cast<std::size_t>(x) * stepX];
            } else if (complexMode == 0 && stepX == 1) {
                vectorModulus(source, size.width, row.data());
            } else {
                // Complex voxels are stored as pairs of real and imaginary part, so neighbouring
                // samples lie 2 * stepX floats apart.
                const std::size_t stride = 2 * static_cast<std::size_t>(stepX);
                for (int x = 0; x < size.width; ++x)
                    row[x] = complexVoxelValue(source[x * stride], source[x * stride + 1], complexMode);
            }
            mapper.map(row.data(), size.width, out);
        }
    }
}

// --- the engine ----------------------------------------------------------------------------------

VolumeTextureEngine::VolumeTextureEngine(const TArray3D* volume, bool buildFirstLevel)
    : array(volume && volume->data ? volume : nullptr)
{
    if (array) {
        dims[0] = array->nx;
        dims[1] = array->ny;
        dims[2] = array->nz;
        complex = array->isComplex;
        if (complex)
            array->complexRange(complexRange);
        else
            array->valueRange(realRange);
    }
    // The order matters: the black and white values are computed from the minimum and maximum set
    // here.
    updateValueRange();
    updateLevelValues();

    for (int l = 0; l < kTextureLevels; ++l) {
        const auto level = static_cast<TextureLevel>(l);
        sizes[l] = {textureExtent(dims[0], level), textureExtent(dims[1], level), textureExtent(dims[2], level)};
        textures[l].assign(sizes[l].voxelCount(), 0);
    }
    // The coarsest level that can be shown is built at once. It is the low
    // level unless an axis is shorter than 16 voxels; then the idle build
    // finds it complete and only marks it ready.
    for (int l = 0; l < kTextureLevels; ++l) {
        if (sizes[l].isEmpty())
            continue;
        shown = static_cast<TextureLevel>(l);
        shownValid = true;
        // Without the first build the level is selected but its texture stays all zero until
        // rebuildShownLevel or, for the finer levels, the idle steps fill it.
        if (!buildFirstLevel)
            break;
        progress[l] = buildTexture(shown, 0, sizes[l].depth);
        if (l == 0)
            ready[0] = true;
        break;
    }

    // Colour table kinds count from 1, so kind k lives at position k - 1; applyDisplayRange relies
    // on the same offset.
    for (int t = 0; t < 3; ++t)
        inputTables[t] = buildColorTable(static_cast<ColorTableKind>(t + 1));
    output = inputTables[0];
    for (int i = 0; i < 256; ++i)
        map[i] = i;
    for (int a = 0; a < 3; ++a)
        slices[a] = dims[a] / 4;
}

void VolumeTextureEngine::updateValueRange()
{
    if (!complex) {
        minimum = realRange[0];
        maximum = realRange[1];
        return;
    }
    switch (mode) {
    case 1:
        minimum = complexRange.minimumPhase;
        maximum = complexRange.maximumPhase;
        break;
    case 2:
        // Moduli are not negative, so squaring the limits keeps their order: 2..5 becomes 4..25.
        minimum = complexRange.minimumModulus * complexRange.minimumModulus;
        maximum = complexRange.maximumModulus * complexRange.maximumModulus;
        break;
    case 3:
        minimum = complexRange.minimumReal;
        maximum = complexRange.maximumReal;
        break;
    case 4:
        minimum = complexRange.minimumImaginary;
        maximum = complexRange.maximumImaginary;
        break;
    default:
        minimum = complexRange.minimumModulus;
        maximum = complexRange.maximumModulus;
        break;
    }
}

// Turns the percentages into voxel values on the current range. With a range of -50..150, black 10
// and white 90 give -30 and 130.
void VolumeTextureEngine::updateLevelValues()
{
    blackAt = minimum + (maximum - minimum) * black / 100;
    whiteAt = minimum + (maximum - minimum) * white / 100;
}

// Builds at most count slices from start and returns the slice to continue from, which equals the
// depth once the level is complete. The idle build stores that value as its progress.
int VolumeTextureEngine::buildTexture(TextureLevel level, int start, int count)
{
    const TextureSize& size = sizes[index(level)];
    const int end = std::min(size.depth, start + count);
    // The range follows the complex mode and the levels follow the range at
    // every build, so a texture always reflects the current settings.
    updateValueRange();
    updateLevelValues();
    if (array && !size.isEmpty() && start < end)
        fillTextureSlices(*array, mode, size, blackAt, whiteAt, start, end, textures[index(level)].data());
    ++buildCount;
    return end;
}

// Only selects the level. It neither builds the texture nor asks whether it is ready, so the
// caller has to know that its contents are complete.
bool VolumeTextureEngine::showLevel(TextureLevel level)
{
    if (sizes[index(level)].isEmpty())
        return false;
    shown = level;
    shownValid = true;
    return true;
}

// Redoes all slices at once, for use after a change of level or complex mode. The idle progress is
// not touched.
void VolumeTextureEngine::rebuildShownLevel()
{
    if (shownValid)
        buildTexture(shown, 0, sizes[index(shown)].depth);
}

// Does one small piece of work per call and is meant to be called until finished is set. High
// waits until medium is ready or found empty. A level is marked ready in a call of its own after
// its last slices: a medium depth of 48, started at 0, takes 24 building calls and is reported by
// the 25th.
VolumeTextureEngine::IdleStep VolumeTextureEngine::idleStep()
{
    static constexpr TextureLevel kLevels[2] = {TextureLevel::Medium, TextureLevel::High};
    static constexpr int kSlicesPerStep[2] = {2, 1};
    IdleStep step;
    for (int k = 0; k < 2; ++k) {
        const int l = index(kLevels[k]);
        if (ready[l])
            continue;
        // A level that cannot be shown never becomes ready; the build goes on
        // with the next one.
        if (sizes[l].isEmpty())
            continue;
        if (progress[l] == sizes[l].depth) {
            ready[l] = true;
            step.levelBecameReady = true;
            step.level = kLevels[k];
        } else {
            progress[l] = buildTexture(kLevels[k], progress[l], kSlicesPerStep[k]);
        }
        break;
    }
    const int high = index(TextureLevel::High);
    const int medium = index(TextureLevel::Medium);
    // Evaluated after the work, so the call that marks the last level ready also reports the end.
    // Empty levels count as done; otherwise a thin volume would keep the idle build running for
    // ever.
    step.finished = (ready[high] || sizes[high].isEmpty()) && (ready[medium] || sizes[medium].isEmpty());
    return step;
}

QString VolumeTextureEngine::readyLabel(TextureLevel level) const
{
    const TextureSize& s = sizes[index(level)];
    const QString format = level == TextureLevel::High     ? QStringLiteral("High (%1x%2x%3)")
                           : level == TextureLevel::Medium ? QStringLiteral("Medium (%1x%2x%3)")
                                                           : QStringLiteral("Low (%1x%2x%3)");
    return format.arg(s.width).arg(s.height).arg(s.depth);
}

// Black must stay strictly below white, or the level range would become flat or reversed; a
// refused value changes nothing. The texture keeps its old indices until it is built again.
bool VolumeTextureEngine::setBlackLevel(int percent)
{
    if (percent >= white)
        return false;
    black = percent;
    blackAt = minimum + (maximum - minimum) * percent / 100;
    return true;
}

bool VolumeTextureEngine::setWhiteLevel(int percent)
{
    if (percent <= black)
        return false;
    white = percent;
    whiteAt = minimum + (maximum - minimum) * percent / 100;
    return true;
}

// The inverse of updateLevelValues, rounded to whole percent. On a range of -50..150 the value 0
// gives 25; values outside are held to 0 or 100, and a flat range gives 0.
int VolumeTextureEngine::percentOfValue(double value) const
{
    const double range = maximum - minimum;
    if (!(range > 0.0) || std::isnan(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp((value - minimum) * 100.0 / range, 0.0, 100.0)));
}

// False means that nothing changed and no rebuild is needed. After true, the minimum, maximum and
// levels still belong to the old mode until the next buildTexture recomputes them.
bool VolumeTextureEngine::setComplexMode(int newMode)
{
    if (newMode == mode || newMode < 0 || newMode > 4)
        return false;
    mode = newMode;
    return true;
}

void VolumeTextureEngine::setBrightnessValue(int v)
{
    bright = v / 100.0;
    buildLookupTable();
}

void VolumeTextureEngine::setContrastValue(int v)
{
    // The slider maps to a slope: 50 gives almost exactly 1, and 100 gives about 100000,
    // practically a step. The extra 0.001 keeps the divisor above zero at 100.
    const double c = v / (100.001 - v);
    // The sign of the contrast carries the inversion, so a new slope takes over the sign already
    // set.
    contr = contr < 0 ? -c : c;
    buildLookupTable();
}

void VolumeTextureEngine::invertLUT()
{
    contr = -contr;
    buildLookupTable();
}

// Restores the parameters of the identity mapping, but map keeps its entries until
// buildLookupTable runs.
void VolumeTextureEngine::resetLUT()
{
    bright = 0.5;
    contr = 1.0;
}

void VolumeTextureEngine::buildLookupTable()
{
    const double c = contr, b = bright;
    for (int i = 0; i < 256; ++i) {
        if (c == 0) {
            map[i] = 255;
            continue;
        }
        // A line of slope c, shifted by the brightness. Contrast 1 and brightness 0.5 give v = i;
        // contrast 3 gives 3 * i - 255, which spreads 85..170 over the full range. A negative
        // contrast yields the mirror image: -1 at brightness 0.5 gives 255 - i.
        const double v = c > 0 ? ((c + 1) * b - c) * 255 + i * c : b * 255 * (1 - c) + i * c;
        float f = static_cast<float>(v);
        // Clamping comes before rounding because map entries serve as table positions in
        // updateColorTable and must stay within 0..255.
        f = f > 0.0f ? (f < 255.0f ? f : 255.0f) : 0.0f; // NaN lands on 0
        map[i] = roundToInt(f);
    }
}

void VolumeTextureEngine::applyDisplayRange()
{
    // Indices 0 and 255 collect all voxels beyond the black and white levels, so making just these
    // two transparent hides everything outside the level range.
    lowestOpaque = transparent ? 1 : 0;
    highestOpaque = transparent ? 254 : 255;
    // Only the table of the current kind is refreshed, so this has to run again after the kind
    // changes. The output table follows with the next updateColorTable.
    QList<QRgb>& table = inputTables[static_cast<int>(inputKind) - 1];
    for (int i = 0; i < 256; ++i)
        table[i] = colorTableEntry(inputKind, i, i >= lowestOpaque && i <= highestOpaque ? 255 : 0);
}

void VolumeTextureEngine::updateColorTable(const QList<QRgb>& displayed)
{
    const QList<QRgb>& input = inputTable();
    for (int i = 0; i < 256; ++i) {
        const int k = map[i];
        const QRgb colour = k < displayed.size() ? displayed[k] : qRgb(k, k, k);
        // Colour is looked up through map, but alpha is taken at the voxel's own index. Contrast,
        // brightness and inversion therefore never change which voxels are transparent.
        output[i] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), qAlpha(input[i]));
    }
}

int VolumeTextureEngine::adjustSlice(VolumeAxis axis, int sliderValue)
{
    const int a = static_cast<int>(axis);
    const int extent = a == 0 ? shownSize().width : a == 1 ? shownSize().height : shownSize().depth;
    if (!shownValid || extent <= 0)
        return slices[a];
    // The slider counts volume voxels; the texture samples every step-th.
    const int divisor = std::max(1, dims[a] / extent);
    // With 100 voxels and an extent of 24 the divisor is 4: slider 50 gives slice 12, and 99 gives
    // 24, held to 23. The result counts slices of the shown level, and showLevel does not convert
    // it when the level changes.
    slices[a] = std::clamp(sliderValue / divisor, 0, extent - 1);
    return slices[a];
}

// --- slice extraction ---------------------------------------------------------------------------------

std::unique_ptr<TImage> extractVolumeSlice(const TImage3D& image, VolumeAxis axis, int index, int complexMode)
{
    const TArray3D* volume = image.volume;
    if (!volume || !volume->data)
        return nullptr;
    const int nx = volume->nx, ny = volume->ny, nz = volume->nz;
    const int n = axis == VolumeAxis::X ? nx : axis == VolumeAxis::Y ? ny : nz;
    if (index < 0 || index >= n)
        return nullptr;
    const int width = axis == VolumeAxis::X ? nz : nx;
    // An X slice has z across and y down, a Y slice has x across and z down, and a Z slice has x
    // across and y down. A volume of 100 x 80 x 60 gives images of 60 x 80, 100 x 60 and 100 x 80.
    const int height = axis == VolumeAxis::Z ? ny : axis == VolumeAxis::X ? ny : nz;
    // Sides beyond 32767 are refused with a null result, like a missing volume or an index out of
    // range, so callers have to test for null.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int16_t>::max() ||
        height > std::numeric_limits<std::int16_t>::max())
        return nullptr;

    auto value = [&](int x, int y, int z) {
        const float* v = volume->voxelAt(x, y, z);
        return volume->isComplex ? complexVoxelValue(v[0], v[1], complexMode) : v[0];
    };
    std::vector<float> pixels(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            float v = 0;
            switch (axis) {
            case VolumeAxis::X: v = value(index, row, column); break;
            case VolumeAxis::Y: v = value(column, index, row); break;
            case VolumeAxis::Z: v = value(column, row, index); break;
            }
            pixels[static_cast<std::size_t>(row) * width + column] = v;
        }
    auto slice = std::make_unique<TImage>(width, height, pixels.data(), 90.0f, kPixelFloat);
    if (axis == VolumeAxis::Y)
        slice->flipRows(); // z runs upward

    static const char* const kModeNames[5] = {"Modulus", "Phase", "Modulus Square", "Real", "Imaginary"};
    static const char kAxisNames[3] = {'X', 'Y', 'Z'};
    QString prefix = QStringLiteral("Image");
    // Only complex volumes name the mode, giving titles such as "Image Phase: Slice at X = 12";
    // the index is counted from 0.
    if (volume->isComplex && complexMode >= 0 && complexMode < 5)
        prefix += QLatin1Char(' ') + QLatin1String(kModeNames[complexMode]);
    slice->setTitle(QStringLiteral("%1: Slice at %2 = %3")
                        .arg(prefix)
                        .arg(QLatin1Char(kAxisNames[static_cast<int>(axis)]))
                        .arg(index));
    return slice;
}
