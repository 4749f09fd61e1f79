/*
 * Builds, copies, crops and refills a raster image, computes its statistics, and gives file
 * readers a byte swapper and a pattern search. The constructors set the defaults, then hand a new
 * store to setStore, then install the grey palette. The image owns its store, while data and
 * isComplex only mirror it, so whatever replaces or refills the store must go through setStore
 * again. computeStatistics reads the store directly and leaves its results both in the image and
 * in the store's cache.
 */
#include "model/image/image.h"

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/image/vector_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The largest value the 16-bit width and height can hold.
constexpr int kMaximumImageSide = 32767;

// Clamps before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536, and
// negative sides become 0.
std::int16_t clampSide(int n)
{
    return static_cast<std::int16_t>(std::clamp(n, 0, kMaximumImageSide));
}

int displayKindFor(int height, bool complex)
{
    if (height == 1)
        return complex ? kDisplayComplexCurve : kDisplayRealCurve;
    return kDisplayImage;
}

} // namespace

IntRect imageRectOf(int width, int height, float angle)
{
    // These are the exact values for a right angle, kept for angles close to 90 so that no
    // rounding residue of the cosine widens the rectangle.
    float c = 0.0f, s = 1.0f;
    if (std::fabs(angle - 90.0f) >= 0.01f) {
        // Obtuse angles are mirrored to keep the cosine from going negative. A 100 x 50 grid at
        // 120 degrees is treated as 60: the right edge is 100 + 50 x 0.5 = 125 and the bottom 43.
        double a = angle > 90.0f ? 180.0 - angle : angle;
        degreesToRadians(a);
        c = std::cos(static_cast<float>(a));
        s = std::sin(static_cast<float>(a));
    }
    IntRect r;
    r.right = roundToInt(width + height * c);
    r.bottom = roundToInt(height * s);
    return r;
}

// --- construction ----------------------------------------------------------------

void TImage::initDefaults()
{
    setName("Image");
    kind = kObjectKindImage;
}

void TImage::setImageRect()
{
    const IntRect r = imageRectOf(width, height, angle);
    setQRect(bounds, 0, 0, static_cast<short>(r.right), static_cast<short>(r.bottom));
}

// Takes ownership of newStore and frees the previous one. Passing the current store is allowed and
// frees nothing; it just refreshes data and isComplex after the store's contents changed. Null
// clears both.
void TImage::setStore(TArray2D* newStore)
{
    if (newStore != store)
        delete store;
    store = newStore;
    data = store ? store->data : nullptr;
    isComplex = store && store->isComplex;
}

// The calibrated size starts from the clamped members width and height, not from the arguments;
// this works because those members are declared, and so initialised, first.
TImage::TImage(int w, int h, const void* pixels, float a, PixelType type)
    : width(clampSide(w)), height(clampSide(h)), angle(a), calibratedWidth(width), calibratedHeight(height)
{
    initDefaults();
    setImageRect();
    const bool complex = isComplexPixelType(type);
    setStore(new TArray2D(width, height, complex ? 2 : 1, nullptr));
    displayKind = displayKindFor(height, complex);
    setGrayScalePalette();
    if (pixels) {
        // A type outside this range leaves the store zero-filled, and the statistics are then
        // those of zeros.
        if (type >= kPixelInt8 && type <= kPixelComplexDouble)
            store->setData(pixels, type, false);
        computeStatistics();
    }
}

// Statistics are marked as not computed because those of the real part say nothing about the
// complex modulus. Both images must have a store, as both are dereferenced.
TImage::TImage(const TImage& re, const TImage& im)
    : width(re.width), height(re.height), angle(re.angle), calibratedWidth(re.calibratedWidth),
      calibratedHeight(re.calibratedHeight), pixelSizeX(re.pixelSizeX), pixelSizeY(re.pixelSizeY),
      unitCode(re.unitCode), mean(kStatisticNotComputed), standardDeviation(kStatisticNotComputed),
      xOrigin(re.xOrigin)
{
    initDefaults();
    std::memcpy(unitX, re.unitX, sizeof unitX);
    std::memcpy(unitY, re.unitY, sizeof unitY);
    setImageRect();
    setStore(new TArray2D(*re.store, *im.store));
    displayKind = kDisplayImage;
    setGrayScalePalette();
}

// Display range and statistics are taken from the source for a crop too, so they describe the
// whole source until they are computed again.
TImage::TImage(const TImage& source, const IntRect* rect)
    : TObject(source), complexDisplayMode(source.complexDisplayMode), pixelSizeX(source.pixelSizeX),
      pixelSizeY(source.pixelSizeY), unitCode(source.unitCode), isLogScaled(source.isLogScaled),
      dataMinimum(source.dataMinimum), displayLow(source.displayLow), displayHigh(source.displayHigh),
      dataMaximum(source.dataMaximum), contrast(source.contrast), brightness(source.brightness),
      crossRangeLow(source.crossRangeLow), crossRangeHigh(source.crossRangeHigh),
      overallRangeLow(source.overallRangeLow), overallRangeHigh(source.overallRangeHigh), mean(source.mean),
      standardDeviation(source.standardDeviation), isRealSpace(source.isRealSpace), xOrigin(source.xOrigin)
{
    initDefaults();
    std::memcpy(unitX, source.unitX, sizeof unitX);
    std::memcpy(unitY, source.unitY, sizeof unitY);

    if (!rect) {
        width = source.width;
        height = source.height;
        angle = source.angle;
        calibratedWidth = source.calibratedWidth;
        calibratedHeight = source.calibratedHeight;
        mapPlacement = source.mapPlacement;
        sourceMrcHeader = source.sourceMrcHeader;
        sourceMrcExtendedHeader = source.sourceMrcExtendedHeader;
        displayKind = source.displayKind;
        isDisplayRangeLocked = source.isDisplayRangeLocked;
        // A source without a store yields a blank real one, so the copy has a store in either
        // case.
        setStore(source.store ? new TArray2D(*source.store, nullptr) : new TArray2D(width, height, 1, nullptr));
    } else {
        // Selections can be dragged beyond the image: only the part inside
        // is read. For a store in transform order the rectangle lies in the
        // centred picture, whose extent is the same 0..width, 0..height.
        IntRect r = *rect;
        // Example for a source 100 wide: -10..30 becomes 0..30. For 120..150 the right edge drops
        // to 100, left of the left edge, and the test below raises it to 120, giving width 0
        // instead of a negative one.
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, static_cast<int>(source.width));
        r.bottom = std::min(r.bottom, static_cast<int>(source.height));
        if (r.right < r.left)
            r.right = r.left;
        if (r.bottom < r.top)
            r.bottom = r.top;
        width = clampSide(r.right - r.left);
        height = clampSide(r.bottom - r.top);
        setQRect(bounds, 0, 0, width, height);
        angle = 90.0f;
        // Scales the calibrated size by the share of pixels kept: 256 of 1024 pixels across 20
        // units gives 5. An empty source gives 0 rather than a division by zero.
        calibratedWidth = source.width ? width * source.calibratedWidth / source.width : 0.0f;
        calibratedHeight = source.height ? height * source.calibratedHeight / source.height : 0.0f;
        const TArray2D* s = source.store;
        auto* crop = new TArray2D(width, height, s && s->isComplex ? 2 : 1, nullptr);
        if (s && width > 0 && height > 0) {
            const std::size_t ps = crop->isComplex ? 2 : 1;
            const int sw = s->width, sh = s->height;
            for (int j = 0; j < height; ++j) {
                // In ordinary order a row of the crop is contiguous in the source, so it is copied
                // in one piece.
                if (!s->isWrapped) {
                    std::memcpy(crop->pixelAt(0, j), s->pixelAt(r.left, r.top + j), width * ps * sizeof(float));
                    continue;
                }
                // In transform order a row of the centred picture may cross the store's edge, so
                // pixels are copied singly. Taking off half the size maps the picture's centre to
                // index (0, 0): in a store 64 wide, picture column 10 is index -22. This relies on
                // pixelAt taking negative indexes for a wrapped store.
                for (int i = 0; i < width; ++i)
                    std::memcpy(crop->pixelAt(i, j), s->pixelAt(r.left - sw / 2 + i, r.top - sh / 2 + j),
                                ps * sizeof(float));
            }
            if (s->isWrapped)
                isRealSpace = true;
        }
        setStore(crop);
        displayKind = displayKindFor(height, crop->isComplex);
        // Not the sections it describes any more: carried so that an MRC
        // file written from the crop can say it was left out.
        sourceMrcExtendedHeader = source.sourceMrcExtendedHeader;
    }
    setGrayScalePalette();
}

TImage::TImage(const TArray2D* source, float a)
    : width(clampSide(source->width)), height(clampSide(source->height)), angle(a), calibratedWidth(width),
      calibratedHeight(height)
{
    initDefaults();
    setImageRect();
    // Copies the samples, so the source stays with the caller.
    setStore(new TArray2D(*source, nullptr));
    displayKind = displayKindFor(height, isComplex);
    setGrayScalePalette();
}

TImage::~TImage()
{
    // displayStore is owned only while ownsDisplayStore is set, so it is not deleted directly like
    // the others; data points into store and needs no release of its own.
    releaseDisplayStore();
    delete palette;
    delete store;
    delete lineTrace;
    delete displayImage;
}

TObject* TImage::clone()
{
    return new TImage(*this, nullptr);
}

void TImage::assign(const TImage& other)
{
    if (&other == this)
        return;
    // The rendered picture and the line trace belong to the old pixels. The pointers are cleared
    // at once so that neither can be used or freed again.
    delete displayImage;
    displayImage = nullptr;
    delete lineTrace;
    lineTrace = nullptr;
    width = other.width;
    height = other.height;
    angle = other.angle;
    bounds = other.bounds;
    kind = other.kind;
    unitCode = other.unitCode;
    complexDisplayMode = other.complexDisplayMode;
    displayKind = other.displayKind;
    paletteKind = other.paletteKind;
    calibratedWidth = other.calibratedWidth;
    calibratedHeight = other.calibratedHeight;
    pixelSizeX = other.pixelSizeX;
    pixelSizeY = other.pixelSizeY;
    std::memcpy(unitX, other.unitX, sizeof unitX);
    std::memcpy(unitY, other.unitY, sizeof unitY);
    dataMinimum = other.dataMinimum;
    displayLow = other.displayLow;
    displayHigh = other.displayHigh;
    dataMaximum = other.dataMaximum;
    contrast = other.contrast;
    brightness = other.brightness;
    std::memcpy(levelHistogram, other.levelHistogram, sizeof levelHistogram);
    isRealSpace = other.isRealSpace;
    isDisplayRangeLocked = other.isDisplayRangeLocked;
    isLogScaled = other.isLogScaled;
    mean = other.mean;
    standardDeviation = other.standardDeviation;
    xOrigin = other.xOrigin;
    // Selection and visibility belong to this object and are reset, not taken from other.
    setSelected(false);
    setName("Image");
    isShown = false;
    isModified = true;

    // other must have a store, as both branches dereference it.
    if (store)
        store->assign(*other.store);
    else
        store = new TArray2D(*other.store, nullptr);
    // Needed in both branches: after the assignment data and isComplex may be out of date, and a
    // store created just above has not been mirrored at all.
    setStore(store);
}

// --- loading and statistics ------------------------------------------------------

void TImage::setPixelData(const void* buffer, PixelType type, bool columnMajor)
{
    store->setData(buffer, type, columnMajor);
    // The type may have switched the store between real and complex, so the mirrored pointer and
    // flag are refreshed.
    setStore(store);
    computeStatistics();
    isModified = true;
}

void TImage::computeStatistics()
{
    mean = 0.0;
    standardDeviation = 0.0;
    // Start values beyond ordinary data; the extremes are carried from block to block through
    // these two members. An image without pixels keeps them, so its minimum then lies above its
    // maximum.
    dataMinimum = 1e30f;
    dataMaximum = -1e30f;
    if (!store || !store->data)
        return;
    const long n = store->count;
    const double pixels = static_cast<double>(width) * height;
    if (store->isComplex) {
        // The moduli are formed block by block, so both passes run over
        // contiguous floats without a copy of the whole image.
        constexpr long kBlock = 2048;
        // A fixed buffer of 2048 floats takes 8 KB of stack whatever the image size. 5000 pixels
        // are handled as blocks of 2048, 2048 and 904; the source offset is 2 * i because each
        // pixel is two floats.
        float moduli[kBlock];
        double sum = 0.0;
        for (long i = 0; i < n; i += kBlock) {
            const long m = std::min(kBlock, n - i);
            vectorModulus(store->data + 2 * i, m, moduli);
            sum += vectorExtremesAndSum(moduli, m, dataMinimum, dataMaximum);
        }
        mean = sum / pixels;
        // Deviations need the finished mean, so the moduli are formed a second time instead of
        // being stored.
        double squares = 0.0;
        for (long i = 0; i < n; i += kBlock) {
            const long m = std::min(kBlock, n - i);
            vectorModulus(store->data + 2 * i, m, moduli);
            squares += vectorSquaredDeviations(moduli, m, mean);
        }
        standardDeviation = std::sqrt(squares / pixels);
    } else {
        mean = vectorExtremesAndSum(store->data, n, dataMinimum, dataMaximum) / pixels;
        standardDeviation = std::sqrt(vectorSquaredDeviations(store->data, n, mean) / pixels);
    }
    store->cachedMinimum = dataMinimum;
    store->cachedMaximum = dataMaximum;
    store->cachedMean = mean;
    store->cachedStandardDeviation = standardDeviation;
}

// --- reader helpers ----------------------------------------------------------------

void swapPixelBytes(void* data, int count, PixelType type)
{
    if (!data || count <= 0)
        return;
    int size = 0;
    long values = count;
    switch (type) {
    case kPixelInt16:
    case kPixelUInt16: size = 2; break;
    case kPixelInt32:
    case kPixelUInt32:
    case kPixelFloat:
    case kPixelRGBA: size = 4; break;
    case kPixelDouble: size = 8; break;
    // The two parts are swapped as separate values. Reversing all 8 bytes of a pair at once would
    // also exchange the real and imaginary part.
    case kPixelComplexFloat: size = 4, values = 2L * count; break;
    case kPixelComplexDouble: size = 8, values = 2L * count; break;
    default: return;
    }
    auto* p = static_cast<unsigned char*>(data);
    for (long i = 0; i < values; ++i)
        reverseBytes(p + i * size, static_cast<std::int16_t>(size));
}

const char* findPattern(const char* data, const char* pattern, const char* end)
{
    if (!data || !pattern || !end)
        return nullptr;
    const std::size_t n = std::strlen(pattern);
    // Also turns away an empty range, so an empty pattern is matched at data only when there is at
    // least one byte.
    if (end - data <= static_cast<std::ptrdiff_t>(n))
        return nullptr;
    // Candidates start before end - n: a match ending exactly at end is not
    // one.
    if (n == 0)
        return data;
    // memchr runs through the bytes many times faster than a general
    // substring search; the rest of the pattern is compared at each hit.
    const char* last = end - n; // candidates stop before it
    // With 10 bytes and a pattern of 4, candidates are offsets 0 to 5. Since p stays below end -
    // n, the comparison of the remaining n - 1 bytes never reads past end.
    for (const char* p = data; p < last;) {
        p = static_cast<const char*>(std::memchr(p, pattern[0], static_cast<std::size_t>(last - p)));
        if (!p)
            return nullptr;
        if (std::memcmp(p + 1, pattern + 1, n - 1) == 0)
            return p;
        // Advances by one byte only, so overlapping starts are still tried: looking for "aab" in
        // "aaab" followed by more bytes fails at offset 0 and succeeds at 1.
        ++p;
    }
    return nullptr;
}
