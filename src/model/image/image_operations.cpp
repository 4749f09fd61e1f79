// Operations on an image as a whole: complex to real views, logarithm,
// negation and offsets, resampling, tiling, row flips and Fourier
// transforms.

#include "model/image/image.h"

#include "core/system_memory.h"

#include "model/annotations/selection.h"
#include "model/annotations/selection_geometry.h"
#include "core/log.h"
#include "core/numeric.h"
#include "model/image/vector_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Width and height are stored as 16-bit integers, so 32767 is the largest side that resize and
// tile accept.
constexpr int kMaximumImageSide = std::numeric_limits<std::int16_t>::max();

} // namespace

// Only writes the log line; the scaling itself is done elsewhere. The UTF-8 bytes are a temporary
// that lives until logLine has returned.
void logScaledToRange(const TImage& image, int top)
{
    logLine(QStringLiteral("The values of %1 are not whole numbers from 0 to %2: they were scaled into that range")
                .arg(image.name.isEmpty() ? QStringLiteral("the image") : image.name)
                .arg(top)
                .toUtf8()
                .constData());
}

// After the store became a real view or its logarithm: the statistics and
// the display levels start afresh, and a shown image is rendered again.
void TImage::afterRepresentationChange()
{
    isModified = true;
    // The same store is set again because the conversion may have changed what it holds, for
    // example from complex to real values.
    setStore(store);
    store->resetStatistics();
    // These are the default levels. Unlocking the range matters as much: a range fixed for moduli
    // up to 100 would be meaningless for squares up to 10000, and the renderer keeps a locked
    // range.
    contrast = 1.0f;
    brightness = 0.5f;
    isDisplayRangeLocked = false;
    if (isShown)
        pixelsChanged(true);
}

void TImage::toModulus()
{
    store->toModulus();
    complexDisplayMode = kDisplayModulus;
    afterRepresentationChange();
}

void TImage::toModulusSquare()
{
    // The mode becomes plain modulus although the values are squares: the squaring is now in the
    // store, which is real, and must not be asked of the display again.
    store->toModulusSquare();
    complexDisplayMode = kDisplayModulus;
    afterRepresentationChange();
}

void TImage::toLogScale()
{
    // The stored values themselves become logarithms. isLogScaled is left alone, since it makes
    // the renderer take a logarithm of its view.
    store->toLogScale();
    afterRepresentationChange();
}

void TImage::invert()
{
    // A complex image is negated as a whole (both parts of every pixel).
    const float minusOne = -1.0f;
    if (store->data)
        vectorMultiplyScalar(store->data, 1, &minusOne, store->data, 1, static_cast<int>(store->floatCount()));
    // Negation swaps and negates the extremes, so a range of 2 to 7 becomes -7 to -2 and the old
    // figures no longer hold. The picture is not rendered again here.
    store->resetStatistics();
    isModified = true;
}

void TImage::addConstant(float value)
{
    // Adding zero returns early so that the image is not marked as modified.
    if (value == 0.0f)
        return;
    store->addScalar(value);
    store->resetStatistics();
    isModified = true;
}

bool TImage::resize(int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return true;
    // Sizes are 16-bit; an image keeps at least one pixel each way.
    if (newWidth < 1 || newHeight < 1 || newWidth > kMaximumImageSide || newHeight > kMaximumImageSide)
        return false;
    // Nothing in the image has been altered up to this point, so a refusal leaves its size and
    // calibration as they were.
    if (!store->resize(newWidth, newHeight))
        return false;
    // Must run while width and height still hold the old size. The physical extent is kept: 100
    // pixels of size 2 resized to 50 get a pixel size of 4. Uncalibrated images keep theirs.
    if (unitCode != kUnitPixels) {
        pixelSizeX = static_cast<float>(width) / static_cast<float>(newWidth) * pixelSizeX;
        pixelSizeY = static_cast<float>(height) / static_cast<float>(newHeight) * pixelSizeY;
    }
    width = static_cast<std::int16_t>(newWidth);
    height = static_cast<std::int16_t>(newHeight);
    setStore(store);
    setImageRect();
    sizeChanged = true;
    isModified = true;
    return true;
}

bool TImage::resample(float factor)
{
    if (factor == 1.0f)
        return true;
    if (!resize(roundToInt(width * factor), roundToInt(height * factor)))
        return false;
    // Divides by the width actually reached, not by the factor, so that rounding does not distort
    // the calibration: 101 pixels spanning 202 units at a factor of 0.3 become 30 pixels of 6.73
    // units, where 2 / 0.3 would give 6.67.
    pixelSizeX = calibratedWidth / width;
    pixelSizeY = calibratedHeight / height;
    return true;
}

bool TImage::tile(int timesX, int timesY)
{
    if (timesX == 1 && timesY == 1)
        return true;
    if (timesX < 1 || timesY < 1)
        return false;
    // The products are formed in 64 bits and compared with the limit before they are narrowed to
    // the 16-bit fields.
    const long long newWidth = static_cast<long long>(width) * timesX;
    const long long newHeight = static_cast<long long>(height) * timesY;
    if (newWidth > kMaximumImageSide || newHeight > kMaximumImageSide)
        return false;
    // The tiles are built in a separate store, so running out of memory leaves the image untouched
    // and costs no more than the message.
    std::unique_ptr<TArray2D> tiled;
    try {
        tiled = std::make_unique<TArray2D>(static_cast<int>(newWidth), static_cast<int>(newHeight),
                                           store->isComplex ? 2 : 1, nullptr);
    } catch (const std::bad_alloc&) {
        const qint64 bytes = newWidth * newHeight * (store->isComplex ? 2 : 1) * qint64(sizeof(float));
        showMessage(notEnoughMemoryText(
            OutOfMemory(QStringLiteral("the tiled image of %1 x %2 pixels").arg(newWidth).arg(newHeight), bytes),
            QString()));
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (store->isComplex ? 2 : 1) * sizeof(float);
    for (int y = 0; y < newHeight; ++y) {
        // Source rows repeat with the old height: for a height of 100, row 230 is filled from row
        // 30. Width and height may therefore change only after this loop.
        const float* from = store->pixelAt(0, y % height);
        for (int copy = 0; copy < timesX; ++copy)
            std::memcpy(tiled->pixelAt(copy * width, y), from, rowBytes);
    }
    width = static_cast<std::int16_t>(newWidth);
    height = static_cast<std::int16_t>(newHeight);
    // The calibrated extents grow with the number of tiles while the size of a pixel stays the
    // same.
    calibratedWidth *= timesX;
    calibratedHeight *= timesY;
    // Releasing the pointer hands the new store over to the image; otherwise it would be deleted
    // on return.
    setStore(tiled.release());
    resizeAboutCenter(width, height);
    setImageRect();
    sizeChanged = true;
    isModified = true;
    return true;
}

void TImage::flipRows()
{
    const std::size_t rowFloats = static_cast<std::size_t>(width) * (store->isComplex ? 2 : 1);
    std::unique_ptr<float[]> spare(new float[rowFloats]);
    // Swaps rows in pairs from the outside inwards. With 5 rows, 0 and 4 then 1 and 3 are
    // exchanged, and the middle row stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        float* a = store->pixelAt(0, top);
        float* b = store->pixelAt(0, bottom);
        std::memcpy(spare.get(), a, rowFloats * sizeof(float));
        std::memcpy(a, b, rowFloats * sizeof(float));
        std::memcpy(b, spare.get(), rowFloats * sizeof(float));
    }
    // Mirroring turns the angle between the axes into its supplement: 60 becomes 120, and 90 is
    // unchanged. The statistics stay valid because the values are merely rearranged.
    angle = 180.0f - angle;
    isModified = true;
}

void TImage::fourierTransform()
{
    // Together with isLogScaled below, this shows the transform as the logarithm of its squared
    // modulus, while the store keeps the complex values.
    complexDisplayMode = kDisplayModulusSquare;
    store->forwardFFT();
    angle = static_cast<float>(180.0 - angle);
    // Tells rendering and pixel reading that the origin is now at element (0, 0) and has to be
    // shown in the centre.
    isRealSpace = false;
    setStore(store);
    isLogScaled = true;
    store->resetStatistics();
    contrast = 1.0f;
    brightness = 0.5f;
    isDisplayRangeLocked = false;
    toggleReciprocalUnits();
    isModified = true;
}

// For an image that was cut out at the selection: the selection's upper left corner is taken as
// the place of this image's pixel (0, 0). Normalising first makes that hold for a rectangle
// dragged in any direction.
void TImage::clearOutsideSelection(TSelection* selection)
{
    if (!selection)
        return;
    const DoubleRect r = selection_geometry::normalised(selection->modelRect);
    clearOutsideSelection(selection, saturatingCast<int>(r.left), saturatingCast<int>(r.top));
}

void TImage::clearOutsideSelection(TSelection* selection, int left, int top)
{
    if (!selection || !store || !store->data)
        return;
    // Held well inside int so that adding a pixel position cannot overflow.
    isModified = true;
    left = std::clamp(left, -(1 << 30), 1 << 30);
    top = std::clamp(top, -(1 << 30), 1 << 30);
    // Both parts of a complex pixel are cleared; all-zero bytes are the float 0.
    const std::size_t bytes = (store->isComplex ? 2 : 1) * sizeof(float);
    const int hw = width / 2, hh = height / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A transform keeps its origin at (0, 0); its pixel (u, v) shows
            // at (u + w/2, v + h/2) of the centred picture the crop was cut from.
            const int u = isRealSpace ? x : x - hw, v = isRealSpace ? y : y - hh;
            // The test is made in the coordinates of the picture the selection was drawn on, hence
            // the added offset.
            if (!selection->containsPixel(QPoint(left + x, top + y), false))
                std::memset(store->pixelAt(u, v), 0, bytes);
        }
}

const float* TImage::shownPixelAt(int x, int y) const
{
    if (!store || !store->data || x < 0 || y < 0 || x >= store->width || y >= store->height)
        return nullptr;
    // The rendering shows a reciprocal-space store with its origin in the
    // centre; reading it the same way keeps a trace on the picture.
    if (isRealSpace)
        return store->pixelAt(x, y);
    // In a store 256 wide, x = 128 reads column 0 and x = 0 reads column -128, which pixelAt
    // resolves in transform order.
    return store->pixelAt(x - store->width / 2, y - store->height / 2);
}

float TImage::magnitudeAt(int x, int y) const
{
    const float* p = shownPixelAt(x, y);
    if (!p)
        return 0.0f;
    // A complex pixel (3, 4) gives 5, but a real value is returned with its sign. The 0 for a
    // position outside cannot be told from a stored 0.
    return store->isComplex ? std::sqrt(p[0] * p[0] + p[1] * p[1]) : p[0];
}

// Returns the new index, or -1 when the key is not an arrow or there is nothing to step through.
// The current index must lie in 0 to count - 1.
int arrowKeyStep(int key, int current, int count)
{
    if (count <= 0)
        return -1;
    switch (key) {
    case Qt::Key_Left:
    // The count is added because the remainder of a negative number is negative in C++: from 0 of
    // 5 the step gives (0 - 1 + 5) % 5 = 4.
    case Qt::Key_Down: return (current - 1 + count) % count;
    case Qt::Key_Up:
    case Qt::Key_Right: return (current + 1) % count;
    default: return -1;
    }
}

// The caller owns the image returned. Null means that the selection's box left no pixels; the
// origin is then (0, 0).
TImage* copyOfSelection(const TImage& image, const TSelection* selection, QPoint* origin)
{
    if (origin)
        *origin = QPoint(0, 0);
    if (!selection)
        return new TImage(image, nullptr);
    IntRect r;
    intRectFromDoubleRect(r, selection->modelRect);
    auto* copy = new TImage(image, &r);
    if (copy->width <= 0 || copy->height <= 0) {
        delete copy;
        return nullptr;
    }
    // The copy starts at the image's edge when the box begins outside it: a left of -5 gives an
    // origin of 0. With this origin a position in the copy can be traced back to the source.
    if (origin)
        *origin = QPoint(std::max(r.left, 0), std::max(r.top, 0));
    return copy;
}

TImage* powerSpectrum(const TImage& image)
{
    auto* spectrum = new TImage(image, nullptr);
    TArray2D* s = spectrum->store;
    s->toPowerSpectrum();
    // The image keeps its own data pointer and complex flag beside the store's; both are brought
    // into line after the conversion, before the statistics are computed.
    spectrum->data = s->data;
    spectrum->isComplex = false;
    spectrum->isLogScaled = true;
    // The copied figures described the source's pixels.
    spectrum->computeStatistics();
    spectrum->toggleReciprocalUnits();
    return spectrum;
}
