#pragma once

// The raster behind every image, graph curve and line-trace profile: one
// block of single-precision floats, real or interleaved complex (re, im),
// rows one after another. Pixel (x, y) is element y x width + x (a pair when
// complex).
//
// Whole-store maximum, mean and standard deviation are cached; the cached
// values read -99999.0 while not computed. The store never resets them
// itself: whoever changes the pixels calls resetStatistics. The minimum is
// always recomputed, and region statistics are never cached.
//
// Transform order (isWrapped = 1) keeps the origin (zero frequency) at pixel
// (0, 0), negative coordinates counting back from the far edge. The store
// includes no widget header and is used without windows.

#include "core/geometry.h"
#include "model/image/pixel_type.h"

#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr double kStatisticNotComputed = -99999.0;

class TArray2D
{
public:
    // kind 2 makes a complex store, any other kind a real one. values (null
    // allowed: zeros) gives count or 2 x count floats.
    TArray2D(int width, int height, int kind, const float* values);
    // Converts a row-major buffer of PixelType codes 1 to 11; codes 9 and 10
    // make a complex store.
    TArray2D(int width, int height, const void* buffer, PixelType type);
    // A complex store pairing two real stores of the same count; it takes
    // the real part's size and order.
    TArray2D(const TArray2D& realPart, const TArray2D& imaginaryPart);
    // Without a rectangle a full copy (order and cached statistics
    // included). With one, the crop of columns left to right - 1 and rows top
    // to bottom - 1, which must lie inside the source: unwrapped, statistics
    // not computed.
    TArray2D(const TArray2D& source, const IntRect* rect);
    TArray2D(const TArray2D& other) : TArray2D(other, nullptr) {}
    TArray2D& operator=(const TArray2D& other)
    {
        assign(other);
        return *this;
    }
    ~TArray2D();

    // Copies pixels, representation, order and cached statistics of a store
    // of the same pixel count (its shape may differ: this store keeps its
    // own). Stores of another count are refused with a message.
    void assign(const TArray2D& other);

    // Pixel (x, y); a negative x or y counts back from the far edge once, so
    // a wrapped store can be read with centred coordinates.
    float* pixelAt(int x, int y) const
    {
        if (x < 0)
            x += width;
        if (y < 0)
            y += height;
        return data + (static_cast<std::ptrdiff_t>(y) * width + x) * (isComplex ? 2 : 1);
    }
    // The same for a store known to be real.
    float* realPixelAt(int x, int y) const
    {
        if (x < 0)
            x += width;
        if (y < 0)
            y += height;
        return data + static_cast<std::ptrdiff_t>(y) * width + x;
    }
    // Floats held: count, or 2 x count when complex.
    std::size_t floatCount() const { return static_cast<std::size_t>(count) * (isComplex ? 2 : 1); }

    // Whole-store edits; none touches the cached statistics.
    void fill(float value);
    void fillComplex(const float value[2]);
    // Adds to the real part of every pixel; 0 does nothing.
    void addScalar(float value);
    void subtractScalar(float value);

    // Representation changes.
    void makeComplex();
    void toRealPart();
    void toImaginaryPart();
    void toModulus();
    void toModulusSquare();
    // Phases in -pi to pi; positive folds them into 0 to 2 pi (or clears the
    // negative ones when no phase reaches 3.0).
    void toPhase(bool positive);
    // Real: shifted so the minimum is at least 1, then ln. Complex: the
    // complex logarithm (ln |z|, arg z).
    void toLogScale();

    // Transform order to centred order and back; each is the exact inverse
    // of the other.
    void centreOrigin();
    void wrapOrigin();
    // In-place FFTs (1-D when the store is one row high). Forward leaves the
    // result in transform order, unscaled.
    void forwardFFT();
    void inverseFFT(bool keepComplex, bool normalise);
    // The centred power spectrum: forwardFFT, centreOrigin and
    // toModulusSquare, value for value, without storing the full complex
    // transform of a real store.
    void toPowerSpectrum();

    // Bilinear resampling with periodic edges; false (store unchanged) when
    // the new pixels cannot be allocated.
    bool resize(int newWidth, int newHeight);
    // Refills the store (of its current size) from a buffer; row-major, or
    // column-major with pixel (x, y) at element y + x x height.
    void setData(const void* buffer, PixelType type, bool columnMajor);

    // Statistics of the whole store (region null) or of a region of
    // fractions; a complex store's statistics are those of the modulus.
    float maximum(const DoubleRect* region = nullptr);
    float minimum(const DoubleRect* region = nullptr);
    double mean(const DoubleRect* region = nullptr);
    double standardDeviation(const DoubleRect* region = nullptr);
    void resetStatistics();

    float* data = nullptr; // owned, allocated for SIMD alignment; null when empty
    double cachedMean = kStatisticNotComputed;
    float cachedMinimum = static_cast<float>(kStatisticNotComputed);
    float cachedMaximum = static_cast<float>(kStatisticNotComputed);
    double cachedStandardDeviation = kStatisticNotComputed;
    bool isComplex = false;
    std::int32_t count = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t isWrapped = 0;
    // False while data is memory lent by another object (a section of a
    // volume): it is then never freed here, and the first change of
    // representation or size gives the store memory of its own.
    bool ownsData = true;

    // Frees the own data (never lent memory) and takes fresh, owned data.
    void replaceData(float* fresh);
    // Frees the own data and shows memory owned elsewhere.
    void borrowData(float* memory);

private:
    void reallocate(bool complex);
    void transform(int sign);
    void shiftOrigin(int dx, int dy);
};

// Converts width x height elements of a typed buffer (PixelType 1 to 11;
// pairs for 9 and 10) into floats (pairs for 9 and 10): row-major, or
// column-major with element (x, y) at y + x x height. Buffers need no
// alignment. Unknown types convert nothing.
void convertPixels(const void* buffer, PixelType type, int width, int height, bool columnMajor, float* dst);

// Float buffers for pixel stores: aligned for the FFT library's SIMD code.
// allocatePixelFloats throws OutOfMemory (a std::bad_alloc naming the values
// and their bytes) when memory runs out; the nothrow form returns null. Zero
// floats give null.
float* allocatePixelFloats(std::size_t n);
float* tryAllocatePixelFloats(std::size_t n);
void freePixelFloats(float* p);

// Runs plan(), which calls the FFT library's planner (not thread-safe), under
// the lock every plan of the program is made under, with the library's
// threads set up to run on the program's pool.
void runFftwPlanner(const std::function<void()>& plan);
